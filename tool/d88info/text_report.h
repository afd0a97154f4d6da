// text_report.h -- d88info's report as text for people: a block per disk,
// its tracks as a table, and with --chains and --map its chains and the map
// of its clusters (map.h). A report of report.h.

#ifndef D88_TOOL_D88INFO_TEXT_REPORT_H
#define D88_TOOL_D88INFO_TEXT_REPORT_H

#include "d88/words.h"
#include "d88info/report.h"

namespace info {

class TextReport {
public:
    // verbose: every sector ID of every track (-v); colour: the map in
    // colour; decodeNames: a disk's name decoded from Shift_JIS (shownName),
    // else its bytes as stored, control bytes, '\' and '"' escaped.
    TextReport(const d88::Words& words, bool verbose, bool colour, bool decodeNames = false)
        : words_(words), verbose_(verbose), colour_(colour), decodeNames_(decodeNames)
    {
    }

    void begin(int64_t size, int32_t disks);
    void unreadableDisk(int32_t index);
    void beginDisk(const DiskHeader& disk);
    void track(const TrackLine& track);
    void endDisk(const DiskHeader& disk, const d88::DiskChains* chains, const d88::DiskMap* map);
    void end(int32_t disk, const d88::DiskChains* chains);

private:
    void chains(int32_t disk, const d88::DiskChains& chains);

    d88::Words words_;
    bool verbose_;
    bool colour_;
    bool decodeNames_;
};

}  // namespace info

#endif
