// report.h -- what d88info reports of an image, found by one walk over its
// disks and tracks (reportImage) and handed to a report, which writes it as
// it comes: text (text_report.h) or JSON (json_report.h). Only one track's
// listing is held at a time, whatever the image.
//
// A report is a type with these members (no base class needed):
//
//   void begin(int64_t size, int32_t disks)   the image: its size, its disks
//   void unreadableDisk(int32_t index)        a disk whose header can't be read
//   void beginDisk(const DiskHeader&)         a readable disk, before its tracks
//   void track(const TrackLine&)              each track present, in order
//   void endDisk(const DiskHeader&, const d88::DiskChains* chains,
//                const d88::DiskMap* map)     after its tracks: its chains
//                                             (--chains) and its map (--map),
//                                             nullptr when not asked for
//   void end(int32_t disk, const d88::DiskChains* chains)
//                                             the end: with --chains, the
//                                             chains of the disk d88extract
//                                             reads with the same --disk=

#ifndef D88_TOOL_D88INFO_REPORT_H
#define D88_TOOL_D88INFO_REPORT_H

#include "d88/d88image.h"
#include "d88/files.h"

#include <cstdint>
#include <string>
#include <vector>

namespace info {

// What the command line asks the report to hold.
struct ReportRequest {
    bool chains = false;   // --chains
    bool map = false;      // --map
    int32_t only = -1;     // --disk=N: only disk N; -1: every disk
    bool listIds = false;  // every sector ID of every track is shown (-v, --json)
};

struct DiskHeader {
    int32_t index = 0;
    uint32_t start = 0;       // the file position of its header
    uint32_t size = 0;        // its size field
    std::string name;         // the name's bytes, up to the first NUL
    int32_t mediaType = 0;
    int32_t tracks = 0;       // tracks present
    d88::Layout layout;
};

struct TrackLine {
    int32_t index = 0;
    int64_t position = 0;                   // the file position of its first record
    const d88::TrackSummary* summary = nullptr;
    std::vector<d88::TrackFlag> flags;
    const d88::TrackReader* listing = nullptr;  // its records, when ReportRequest::listIds
};

std::string shownName(const std::string& bytes, bool quoted);
/*
     A disk's name for people: its Shift_JIS bytes decoded (d88::cp932At)
   as UTF-8 text, each byte that is no character and each control
   character as \xNN; with quoted, '\' and '"' escaped with a backslash
   too.
*/

template <typename Report>
void reportImage(d88::D88Image& image, const ReportRequest& request, Report& report)
{
    d88::TrackReader reader(image);
    const int32_t chosen = request.only < 0 ? 0 : request.only;
    d88::DiskChains chosenChains;
    report.begin(image.imageSize() < 0 ? 0 : image.imageSize(), image.diskCount());
    for (int32_t d = 0; d < image.diskCount(); ++d) {
        if (request.only >= 0 && d != request.only)
            continue;
        if (!image.selectDisk(d)) {
            report.unreadableDisk(d);
            continue;
        }
        DiskHeader disk;
        disk.index = d;
        disk.layout = d88::judgeLayout(image, d, reader);
        disk.start = static_cast<uint32_t>(image.diskOffset());
        disk.size = image.diskSize();
        disk.name = image.diskName();
        disk.mediaType = image.mediaType();
        for (int32_t t = 0; t < d88::kTrackCount; ++t)
            disk.tracks += reader.summary(t) != nullptr ? 1 : 0;
        report.beginDisk(disk);
        for (int32_t t = 0; t < d88::kTrackCount; ++t) {
            TrackLine line;
            line.summary = reader.summary(t);
            if (line.summary == nullptr)
                continue;
            if (request.listIds) {
                reader.list(t);
                line.listing = &reader;
            }
            line.index = t;
            line.position = int64_t{image.diskOffset()} + image.trackOffset(t);
            line.flags = d88::trackFlags(*line.summary, t, disk.layout.singleSided);
            report.track(line);
        }
        if (request.chains || request.map) {
            const d88::DiskChains chains = d88::mapChains(image, d);
            const d88::DiskMap map = request.map ? d88::mapClusters(image, d, chains) : d88::DiskMap();
            report.endDisk(disk, request.chains ? &chains : nullptr, request.map ? &map : nullptr);
            if (d == chosen)
                chosenChains = chains;
        } else {
            report.endDisk(disk, nullptr, nullptr);
        }
    }
    report.end(chosen, request.chains ? &chosenChains : nullptr);
}

}  // namespace info

#endif
