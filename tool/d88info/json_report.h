// json_report.h -- d88info's report as one JSON document (--json), written
// as the image is read. Its keys stay as they are; keys may be added. The
// kinds are the libraries' names (name() in d88/files.h and d88/d88image.h),
// the layout's reason is in English whatever the language of the run, and a
// disk's name is its bytes in hex (name_bytes) and decoded from Shift_JIS
// (name). A report of report.h.

#ifndef D88_TOOL_D88INFO_JSON_REPORT_H
#define D88_TOOL_D88INFO_JSON_REPORT_H

#include "d88/words.h"
#include "d88info/report.h"

#include <string>

namespace info {

std::string jsonText(const std::string& text);
/*
     UTF-8 text as a JSON string's contents: '"' and '\' escaped, control
   characters as \u00XX.
*/

void notImageJson(int64_t size, const d88::ImageLook& look);
/*
     The whole document for a file that is no D88 image: its size, the
   library's name of what it is instead (name(ImageKind)) and the reason in
   English:

     {
       "size": 213124,
       "not_image": "png",
       "reason": "a PNG picture"
     }
*/

class JsonReport {
public:
    void begin(int64_t size, int32_t disks);
    void unreadableDisk(int32_t index);
    void beginDisk(const DiskHeader& disk);
    void track(const TrackLine& track);
    void endDisk(const DiskHeader& disk, const d88::DiskChains* chains, const d88::DiskMap* map);
    void end(int32_t disk, const d88::DiskChains* chains);

private:
    const char* nextDisk() { return disksWritten_++ == 0 ? "" : ","; }

    d88::Words english_{d88::Language::English};
    int32_t disksWritten_ = 0;
    int32_t tracksInDisk_ = 0;
};

}  // namespace info

#endif
