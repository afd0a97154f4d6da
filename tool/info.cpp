// info.cpp -- the run of d88info: what a D88 image holds, its disks, their
// tracks and sector IDs, and with --chains the cluster chains of disk 0 as
// d88extract follows them.

#include "info.h"

#include "chain.h"
#include "d88/d88image.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: d88info IMAGE [-v] [--chains] [--json]\n"
    "  -v        list every sector ID of every track\n"
    "  --chains  show the cluster chains of disk 0 as d88extract follows them\n"
    "  --json    write everything as one JSON document\n"
    "  -h, --help  show this help\n";

// ---- The chains of disk 0 ----

struct FileChain {
    int32_t number = 0;
    std::vector<int32_t> clusters;
    int64_t length = 0;                       // bytes of the output file
    LinkKind end = LinkKind::Empty;
    uint8_t link = 0;                         // the link byte that ended the chain
};

struct ChainMap {
    bool haveDisk = false;
    std::vector<FileChain> files;
    std::map<int32_t, std::vector<int32_t>> reachedBy;  // cluster -> file numbers
};

// Records the chains as the extraction follows them, writing nothing.
struct ChainRecorder {
    ChainMap& map;
    FileChain current;

    bool beginFile(int32_t number)
    {
        current = FileChain();
        current.number = number;
        return true;
    }

    bool cluster(const ClusterStep& step)
    {
        current.clusters.push_back(step.cluster);
        current.length += step.dataLength;
        current.end = step.kind;
        current.link = step.link;
        std::vector<int32_t>& files = map.reachedBy[step.cluster];
        if (files.empty() || files.back() != current.number)
            files.push_back(current.number);
        return true;
    }

    void endFile(int32_t) { map.files.push_back(current); }
};

ChainMap mapChains(D88Image& image)
{
    ChainMap map;
    map.haveDisk = image.selectDisk(0);
    if (!map.haveDisk)
        return map;
    image.setSectorRange(1, 16);
    static uint8_t buffer[kClusterBufferSize];
    ChainWalk walk(image, buffer);
    ChainRecorder recorder{map, FileChain()};
    for (int32_t n = kFirstFileNumber; n <= kLastFileNumber; ++n)
        followChain(walk, n, recorder);
    return map;
}

// ---- Tracks ----

// What a track's listing shows that depends only on where the track lies in
// the file. Many tracks, even many disks, may share one run of records: the
// summary of each run is made once.
struct TrackSummary {
    int32_t records = 0;
    std::string ranges;        // R numbers in stored order, "1-16"
    std::string sizeCodes;     // N in order of first appearance, "1" or "1,2"
    bool duplicateIds = false;
    bool mixedSizes = false;
    bool cutShort = false;     // the file ends inside the listing
};

// R numbers in stored order, runs of consecutive ones as "1-16"; a long list
// is cut after about kMaxRangesText characters (-v lists them all).
constexpr size_t kMaxRangesText = 48;

class TrackReader {
public:
    TrackReader(D88Image& image, uint64_t fileSize)
        // A count field holds at most 65,535, so a listing has at most 65,536 records.
        : image_(image), fileSize_(fileSize), headers_(static_cast<size_t>(kSectorHeaderSize) * 65536)
    {
    }

    // Lists track of the current disk; returns its number of records (0: the
    // track is not present).
    int32_t list(int32_t track)
    {
        records_ = image_.readSectorHeaders(track, headers_.data(),
                                            static_cast<int32_t>(headers_.size())) /
                   kSectorHeaderSize;
        return records_;
    }

    const uint8_t* record(int32_t i) const { return headers_.data() + i * kSectorHeaderSize; }

    // Whether some ID of the listed track has a C/H other than track implies.
    bool chMismatch(int32_t track) const
    {
        for (int32_t i = 0; i < records_; ++i)
            if (record(i)[kSectorCOffset] != track / 2 || record(i)[kSectorHOffset] != track % 2)
                return true;
        return false;
    }

    // The summary of the listed track, which starts at position in the file.
    const TrackSummary& summary(int64_t position)
    {
        auto found = summaries_.find(position);
        if (found == summaries_.end())
            found = summaries_.emplace(position, summarize(position)).first;
        return found->second;
    }

private:
    TrackSummary summarize(int64_t position) const
    {
        TrackSummary s;
        s.records = records_;
        std::vector<uint32_t> ids;
        std::vector<bool> sizeSeen(256, false);
        int64_t end = position;
        for (int32_t i = 0; i < records_; ++i) {
            const uint8_t* r = record(i);
            ids.push_back(readLe32(r));
            const uint8_t n = r[kSectorNOffset];
            if (!sizeSeen[n]) {
                s.sizeCodes += (s.sizeCodes.empty() ? "" : ",") + std::to_string(n);
                sizeSeen[n] = true;
            }
            end += kSectorHeaderSize + readLe16(r + kSectorDataSizeOffset);
        }
        s.mixedSizes = s.sizeCodes.find(',') != std::string::npos;
        std::sort(ids.begin(), ids.end());
        s.duplicateIds = std::adjacent_find(ids.begin(), ids.end()) != ids.end();
        // A listing ends at the record whose count field says it is the last;
        // one that ends elsewhere ran into the end of the file.
        const int32_t lastCount = readLe16(record(records_ - 1) + kSectorCountOffset);
        s.cutShort = lastCount != records_ || static_cast<uint64_t>(end) > fileSize_;
        for (int32_t i = 0; i < records_;) {
            int32_t j = i;
            while (j + 1 < records_ && record(j + 1)[kSectorROffset] == record(j)[kSectorROffset] + 1)
                ++j;
            if (!s.ranges.empty())
                s.ranges += ',';
            s.ranges += std::to_string(record(i)[kSectorROffset]);
            if (j > i)
                s.ranges += "-" + std::to_string(record(j)[kSectorROffset]);
            i = j + 1;
            if (s.ranges.size() > kMaxRangesText && i < records_) {
                s.ranges += ",...";
                break;
            }
        }
        return s;
    }

    D88Image& image_;
    uint64_t fileSize_;
    std::vector<uint8_t> headers_;
    int32_t records_ = 0;
    std::map<int64_t, TrackSummary> summaries_;
};

std::vector<std::string> trackFlags(const TrackSummary& s, bool chMismatch, bool json)
{
    std::vector<std::string> flags;
    if (chMismatch)
        flags.push_back(json ? "ch_mismatch" : "C/H differ from the track");
    if (s.duplicateIds)
        flags.push_back(json ? "duplicate_ids" : "duplicate IDs");
    if (s.mixedSizes)
        flags.push_back(json ? "mixed_size_codes" : "mixed size codes");
    if (s.cutShort)
        flags.push_back(json ? "cut_short" : "cut short by the end of the file");
    return flags;
}

const char* mediaName(int32_t mediaType)
{
    switch (mediaType) {
    case 0x00: return "2D";
    case 0x10: return "2DD";
    case 0x20: return "2HD";
    case 0x30: return "1D";
    case 0x40: return "1DD";
    default: return "unknown";
    }
}

// The name's bytes as stored, with control bytes, '\' and '"' escaped.
std::string escapedName(const std::string& name)
{
    std::string out;
    for (char ch : name) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            if (ch == '\\' || ch == '"')
                out += '\\';
            out += ch;
        }
    }
    return out;
}

std::string chainEnd(const FileChain& file, bool json)
{
    char text[64];
    const unsigned last = static_cast<unsigned>(file.clusters.back());
    switch (file.end) {
    case LinkKind::EndMark:
        std::snprintf(text, sizeof text, "end mark %02X", static_cast<unsigned>(file.link));
        return json ? "end_mark" : text;
    case LinkKind::OutOfRange:
        std::snprintf(text, sizeof text, "invalid link %02X -> %02X", last,
                      static_cast<unsigned>(file.link));
        return json ? "invalid_link" : text;
    case LinkKind::Loop:
        std::snprintf(text, sizeof text, "loop %02X -> %02X", last, static_cast<unsigned>(file.link));
        return json ? "loop" : text;
    case LinkKind::Empty:
        std::snprintf(text, sizeof text, "empty cluster %02X", last);
        return json ? "empty_cluster" : text;
    case LinkKind::Next:
        break;
    }
    return "?";
}

std::vector<std::pair<int32_t, std::vector<int32_t>>> sharedClusters(const ChainMap& map)
{
    std::vector<std::pair<int32_t, std::vector<int32_t>>> shared;
    for (const auto& [cluster, files] : map.reachedBy)
        if (files.size() > 1)
            shared.emplace_back(cluster, files);
    return shared;
}

template <typename T, typename Print>
void printArray(const std::vector<T>& items, Print print)
{
    std::printf("[");
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            std::printf(", ");
        print(items[i]);
    }
    std::printf("]");
}

// ---- The report, as text or JSON, written as the image is read ----

class Report {
public:
    Report(bool json, bool verbose) : json_(json), verbose_(verbose) {}

    void begin(uint64_t fileSize, int32_t disks)
    {
        if (json_)
            std::printf("{\n  \"size\": %" PRIu64 ",\n  \"disks\": [", fileSize);
        else
            std::printf("%" PRIu64 " bytes, %d disk%s\n", fileSize, static_cast<int>(disks),
                        disks == 1 ? "" : "s");
        disks_ = disks;
    }

    // A disk whose header can't be read.
    void unreadableDisk(int32_t index)
    {
        if (json_)
            std::printf("%s\n    {\"index\": %d, \"readable\": false}", index == 0 ? "" : ",",
                        static_cast<int>(index));
        else
            std::printf("\ndisk %d: its header can't be read\n", static_cast<int>(index));
    }

    void beginDisk(int32_t index, const D88Image& disk, int32_t tracks)
    {
        const auto start = static_cast<unsigned>(disk.diskOffset());
        if (json_) {
            std::printf("%s\n    {\"index\": %d, \"readable\": true, \"start\": %u, \"size\": %u, "
                        "\"name_bytes\": \"",
                        index == 0 ? "" : ",", static_cast<int>(index), start, disk.diskSize());
            for (const char* c = disk.diskName(); *c != 0; ++c)
                std::printf("%02x", static_cast<unsigned>(static_cast<unsigned char>(*c)));
            std::printf("\", \"media_type\": %d, \"media\": \"%s\",\n     \"tracks\": [",
                        static_cast<int>(disk.mediaType()), mediaName(disk.mediaType()));
        } else {
            std::printf("\ndisk %d: \"%s\"\n", static_cast<int>(index), escapedName(disk.diskName()).c_str());
            std::printf("  start %u (0x%08X), size %u (0x%08X), media type 0x%02X (%s), %d track%s\n",
                        start, start, disk.diskSize(), disk.diskSize(),
                        static_cast<unsigned>(disk.mediaType()), mediaName(disk.mediaType()),
                        static_cast<int>(tracks), tracks == 1 ? "" : "s");
            if (tracks > 0)
                std::printf("  track  offset      records  R          N\n");
        }
        tracksInDisk_ = 0;
    }

    void track(int32_t index, int64_t position, const TrackSummary& s, bool chMismatch,
               const TrackReader& listing)
    {
        const std::vector<std::string> flags = trackFlags(s, chMismatch, json_);
        if (json_) {
            std::printf("%s\n      {\"index\": %d, \"offset\": %" PRId64 ", \"flags\": ",
                        tracksInDisk_ == 0 ? "" : ",", static_cast<int>(index), position);
            printArray(flags, [](const std::string& f) { std::printf("\"%s\"", f.c_str()); });
            std::printf(",\n       \"sectors\": [");
            for (int32_t i = 0; i < s.records; ++i) {
                const uint8_t* r = listing.record(i);
                std::printf("%s{\"c\": %u, \"h\": %u, \"r\": %u, \"n\": %u}", i == 0 ? "" : ", ",
                            r[0], r[1], r[2], r[3]);
            }
            std::printf("]}");
        } else {
            std::printf("  %5d  0x%08" PRIX64 "  %7d  %-9s  %s", static_cast<int>(index),
                        static_cast<uint64_t>(position), static_cast<int>(s.records),
                        s.ranges.c_str(), s.sizeCodes.c_str());
            for (size_t i = 0; i < flags.size(); ++i)
                std::printf("%s%s", i == 0 ? "  ! " : ", ", flags[i].c_str());
            std::printf("\n");
            for (int32_t i = 0; verbose_ && i < s.records; ++i) {
                const uint8_t* r = listing.record(i);
                std::printf("%s%02X/%02X/%02X/%02X", i % 8 == 0 ? "         C/H/R/N " : " ", r[0],
                            r[1], r[2], r[3]);
                if (i % 8 == 7 || i + 1 == s.records)
                    std::printf("\n");
            }
        }
        ++tracksInDisk_;
    }

    void endDisk()
    {
        if (json_)
            std::printf("%s]}", tracksInDisk_ == 0 ? "" : "\n     ");
    }

    void chains(const ChainMap& map)
    {
        if (json_) {
            std::printf("%s],\n  \"files\": [", disks_ == 0 ? "" : "\n  ");
            for (size_t i = 0; i < map.files.size(); ++i) {
                const FileChain& file = map.files[i];
                std::printf("%s\n    {\"number\": %d, \"clusters\": ", i == 0 ? "" : ",",
                            static_cast<int>(file.number));
                printArray(file.clusters, [](int32_t c) { std::printf("%d", static_cast<int>(c)); });
                std::printf(", \"length\": %" PRId64 ", \"end\": \"%s\", \"link\": %u}", file.length,
                            chainEnd(file, true).c_str(), static_cast<unsigned>(file.link));
            }
            std::printf("%s],\n  \"shared_clusters\": ", map.files.empty() ? "" : "\n  ");
            printArray(sharedClusters(map), [](const auto& entry) {
                std::printf("{\"cluster\": %d, \"files\": ", static_cast<int>(entry.first));
                printArray(entry.second, [](int32_t n) { std::printf("%d", static_cast<int>(n)); });
                std::printf("}");
            });
            std::printf("\n}\n");
            return;
        }
        std::printf("\nchains of disk 0, as d88extract follows them:\n");
        if (!map.haveDisk) {
            std::printf("  no disk\n");
            return;
        }
        if (map.files.empty())
            std::printf("  no file\n");
        else
            std::printf("  file  length  end                    clusters\n");
        for (const FileChain& file : map.files) {
            std::printf("    %02X  %6" PRId64 "  %-21s ", static_cast<unsigned>(file.number),
                        file.length, chainEnd(file, false).c_str());
            for (int32_t cluster : file.clusters)
                std::printf(" %02X", static_cast<unsigned>(cluster));
            std::printf("\n");
        }
        const auto shared = sharedClusters(map);
        std::printf("clusters reached by more than one file:%s\n", shared.empty() ? " none" : "");
        for (const auto& [cluster, files] : shared) {
            std::printf("  %02X: files", static_cast<unsigned>(cluster));
            for (int32_t number : files)
                std::printf(" %02X", static_cast<unsigned>(number));
            std::printf("\n");
        }
    }

    // Without --chains.
    void end()
    {
        if (json_)
            std::printf("%s]\n}\n", disks_ == 0 ? "" : "\n  ");
    }

private:
    bool json_;
    bool verbose_;
    int32_t disks_ = 0;
    int32_t tracksInDisk_ = 0;
};

// Reports every disk of the image, track by track: only one track's listing
// is held at a time, whatever the image.
void reportDisks(D88Image& image, uint64_t fileSize, Report& report)
{
    TrackReader reader(image, fileSize);
    report.begin(fileSize, image.diskCount());
    for (int32_t d = 0; d < image.diskCount(); ++d) {
        if (!image.selectDisk(d)) {
            report.unreadableDisk(d);
            continue;
        }
        int32_t present = 0;
        uint8_t id[4];
        for (int32_t t = 0; t < kTrackCount; ++t)
            if (image.readSectorIds(t, id, sizeof id) > 0)
                ++present;
        report.beginDisk(d, image, present);
        for (int32_t t = 0; t < kTrackCount; ++t) {
            if (reader.list(t) == 0)
                continue;
            const int64_t position = int64_t{image.diskOffset()} + image.trackOffset(t);
            report.track(t, position, reader.summary(position), reader.chMismatch(t), reader);
        }
        report.endDisk();
    }
}

// Whether everything written to standard output so far reached it.
bool outputWritten()
{
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// An error message; what standard output shows comes first.
void complain(const char* format, const char* path = "", const char* reason = "")
{
    std::fflush(stdout);
    std::fprintf(stderr, format, path, reason);
}

}  // namespace

int d88infoMain(int argc, char** argv)
{
    const char* path = nullptr;
    bool verbose = false;
    bool chains = false;
    bool json = false;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && (arg == "-h" || arg == "--help")) {
            std::fputs(kUsage, stdout);
            if (!outputWritten()) {
                complain("d88info: can't write the output\n");
                return 1;
            }
            return 0;
        }
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "-v") {
            verbose = true;
        } else if (options && arg == "--chains") {
            chains = true;
        } else if (options && arg == "--json") {
            json = true;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            complain("d88info: unknown option '%s'\n%s", argv[i], kUsage);
            return 2;
        } else if (path != nullptr) {
            complain("d88info: more than one image given\n%s", kUsage);
            return 2;
        } else {
            path = argv[i];
        }
    }
    if (path == nullptr) {
        complain("d88info: no image given\n%s", kUsage);
        return 1;
    }
    D88Image image;
    errno = 0;
    if (!image.open(path)) {
        if (image.readError() != 0)
            complain("d88info: can't read '%s': %s\n", path, std::strerror(image.readError()));
        else
            complain("d88info: can't open '%s': %s\n", path, std::strerror(errno != 0 ? errno : ENOENT));
        return 1;
    }
    const uint64_t fileSize = image.imageSize() < 0 ? 0 : static_cast<uint64_t>(image.imageSize());

    Report report(json, verbose);
    reportDisks(image, fileSize, report);
    if (chains)
        report.chains(mapChains(image));
    else
        report.end();
    int status = 0;
    // A read that failed counted as the end of the file: the report shows the
    // image as far as it could be read, and says so.
    if (image.readError() != 0) {
        complain("d88info: can't read '%s': %s\n", path, std::strerror(image.readError()));
        status = 1;
    }
    if (!outputWritten()) {
        complain("d88info: can't write the output\n");
        status = 1;
    }
    return status;
}
