// d88info -- shows what a D88 image holds: its disks, their tracks and sector
// IDs, and with --chains the cluster chains of disk 0 as d88extract follows
// them.
//
//     d88info IMAGE [-v] [--chains] [--json]

#include "chain.h"
#include "d88/d88image.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace {

const char kUsage[] =
    "usage: d88info IMAGE [-v] [--chains] [--json]\n"
    "  -v        list every sector ID of every track\n"
    "  --chains  show the cluster chains of disk 0 as d88extract follows them\n"
    "  --json    write everything as one JSON document\n"
    "  -h, --help  show this help\n";

// ---- What the image holds ----

struct TrackInfo {
    int32_t index = 0;
    int64_t position = 0;                     // in the file
    std::vector<uint8_t> headers;             // 16 bytes per record, in stored order
    bool chMismatch = false;                  // some C/H differ from the track index
    bool duplicateIds = false;
    bool mixedSizes = false;
    bool cutShort = false;                    // the file ends inside the listing

    int32_t records() const { return static_cast<int32_t>(headers.size() / kSectorHeaderSize); }
    const uint8_t* record(int32_t i) const { return headers.data() + i * kSectorHeaderSize; }
};

struct DiskInfo {
    int32_t index = 0;
    bool readable = false;
    int32_t start = 0;
    uint32_t size = 0;
    std::string name;
    int32_t mediaType = -1;
    std::vector<TrackInfo> tracks;
};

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

void examineTrack(TrackInfo& track, uint64_t fileSize)
{
    std::set<uint32_t> ids;
    std::set<uint8_t> sizes;
    int64_t end = track.position;
    const int32_t records = track.records();
    for (int32_t i = 0; i < records; ++i) {
        const uint8_t* r = track.record(i);
        if (r[kSectorCOffset] != track.index / 2 || r[kSectorHOffset] != track.index % 2)
            track.chMismatch = true;
        if (!ids.insert(readLe32(r)).second)
            track.duplicateIds = true;
        sizes.insert(r[kSectorNOffset]);
        end += kSectorHeaderSize + readLe16(r + kSectorDataSizeOffset);
    }
    track.mixedSizes = sizes.size() > 1;
    // A listing ends at the record whose count field says it is the last;
    // one that ends elsewhere ran into the end of the file.
    const int32_t lastCount = readLe16(track.record(records - 1) + kSectorCountOffset);
    track.cutShort = lastCount != records || static_cast<uint64_t>(end) > fileSize;
}

DiskInfo examineDisk(D88Image& image, int32_t index, uint64_t fileSize)
{
    DiskInfo disk;
    disk.index = index;
    disk.readable = image.selectDisk(index);
    if (!disk.readable)
        return disk;
    disk.start = image.diskOffset();
    disk.size = image.diskSize();
    disk.name = image.diskName();
    disk.mediaType = image.mediaType();
    // A count field holds at most 65,535, so a listing has at most 65,536 records.
    std::vector<uint8_t> headers(static_cast<size_t>(kSectorHeaderSize) * 65536);
    for (int32_t t = 0; t < kTrackCount; ++t) {
        const int32_t listed =
            image.readSectorHeaders(t, headers.data(), static_cast<int32_t>(headers.size()));
        if (listed == 0)
            continue;
        TrackInfo track;
        track.index = t;
        track.position = int64_t{disk.start} + image.trackOffset(t);
        track.headers.assign(headers.begin(), headers.begin() + listed);
        examineTrack(track, fileSize);
        disk.tracks.push_back(std::move(track));
    }
    return disk;
}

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

// ---- Text ----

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

// R numbers in stored order, runs of consecutive ones as "1-16"; a long list
// is cut after about kMaxRangesText characters.
constexpr size_t kMaxRangesText = 48;
std::string sectorRanges(const TrackInfo& track)
{
    std::string out;
    const int32_t records = track.records();
    for (int32_t i = 0; i < records;) {
        const int first = track.record(i)[kSectorROffset];
        int32_t j = i;
        while (j + 1 < records && track.record(j + 1)[kSectorROffset] == track.record(j)[kSectorROffset] + 1)
            ++j;
        if (!out.empty())
            out += ',';
        out += std::to_string(first);
        if (j > i)
            out += "-" + std::to_string(track.record(j)[kSectorROffset]);
        i = j + 1;
        if (out.size() > kMaxRangesText && i < records)
            return out + ",...";  // -v lists them all
    }
    return out;
}

// The size codes in order of first appearance: "1" or "1,2".
std::string sizeCodes(const TrackInfo& track)
{
    std::string out;
    std::set<int> seen;
    for (int32_t i = 0; i < track.records(); ++i) {
        const int n = track.record(i)[kSectorNOffset];
        if (seen.insert(n).second)
            out += (out.empty() ? "" : ",") + std::to_string(n);
    }
    return out;
}

std::vector<std::string> trackFlags(const TrackInfo& track, bool json)
{
    std::vector<std::string> flags;
    if (track.chMismatch)
        flags.push_back(json ? "ch_mismatch" : "C/H differ from the track");
    if (track.duplicateIds)
        flags.push_back(json ? "duplicate_ids" : "duplicate IDs");
    if (track.mixedSizes)
        flags.push_back(json ? "mixed_size_codes" : "mixed size codes");
    if (track.cutShort)
        flags.push_back(json ? "cut_short" : "cut short by the end of the file");
    return flags;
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

void printText(const std::vector<DiskInfo>& disks, uint64_t fileSize, bool verbose,
               const ChainMap* chains)
{
    std::printf("%" PRIu64 " bytes, %zu disk%s\n", fileSize, disks.size(),
                disks.size() == 1 ? "" : "s");
    for (const DiskInfo& disk : disks) {
        std::printf("\ndisk %d: ", static_cast<int>(disk.index));
        if (!disk.readable) {
            std::printf("its header can't be read\n");
            continue;
        }
        std::printf("\"%s\"\n", escapedName(disk.name).c_str());
        std::printf("  start %d (0x%08X), size %u (0x%08X), media type 0x%02X (%s), %zu track%s\n",
                    static_cast<int>(disk.start), static_cast<unsigned>(disk.start), disk.size,
                    disk.size, static_cast<unsigned>(disk.mediaType), mediaName(disk.mediaType),
                    disk.tracks.size(), disk.tracks.size() == 1 ? "" : "s");
        if (disk.tracks.empty())
            continue;
        std::printf("  track  offset      records  R          N\n");
        for (const TrackInfo& track : disk.tracks) {
            std::printf("  %5d  0x%08" PRIX64 "  %7d  %-9s  %s", static_cast<int>(track.index),
                        static_cast<uint64_t>(track.position), static_cast<int>(track.records()),
                        sectorRanges(track).c_str(), sizeCodes(track).c_str());
            const std::vector<std::string> flags = trackFlags(track, false);
            for (size_t i = 0; i < flags.size(); ++i)
                std::printf("%s%s", i == 0 ? "  ! " : ", ", flags[i].c_str());
            std::printf("\n");
            if (!verbose)
                continue;
            for (int32_t i = 0; i < track.records(); ++i) {
                const uint8_t* r = track.record(i);
                std::printf("%s%02X/%02X/%02X/%02X", i % 8 == 0 ? "         C/H/R/N " : " ",
                            r[0], r[1], r[2], r[3]);
                if (i % 8 == 7 || i + 1 == track.records())
                    std::printf("\n");
            }
        }
    }
    if (chains == nullptr)
        return;
    std::printf("\nchains of disk 0, as d88extract follows them:\n");
    if (!chains->haveDisk) {
        std::printf("  no disk\n");
        return;
    }
    if (chains->files.empty())
        std::printf("  no file\n");
    else
        std::printf("  file  length  end                    clusters\n");
    for (const FileChain& file : chains->files) {
        std::printf("    %02X  %6" PRId64 "  %-21s ", static_cast<unsigned>(file.number),
                    file.length, chainEnd(file, false).c_str());
        for (int32_t cluster : file.clusters)
            std::printf(" %02X", static_cast<unsigned>(cluster));
        std::printf("\n");
    }
    const auto shared = sharedClusters(*chains);
    std::printf("clusters reached by more than one file:%s\n", shared.empty() ? " none" : "");
    for (const auto& [cluster, files] : shared) {
        std::printf("  %02X: files", static_cast<unsigned>(cluster));
        for (int32_t number : files)
            std::printf(" %02X", static_cast<unsigned>(number));
        std::printf("\n");
    }
}

// ---- JSON ----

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

void printJson(const std::vector<DiskInfo>& disks, uint64_t fileSize, const ChainMap* chains)
{
    std::printf("{\n  \"size\": %" PRIu64 ",\n  \"disks\": [", fileSize);
    for (size_t d = 0; d < disks.size(); ++d) {
        const DiskInfo& disk = disks[d];
        std::printf("%s\n    {\"index\": %d, \"readable\": %s", d == 0 ? "" : ",",
                    static_cast<int>(disk.index), disk.readable ? "true" : "false");
        if (disk.readable) {
            std::printf(", \"start\": %d, \"size\": %u, \"name_bytes\": \"",
                        static_cast<int>(disk.start), disk.size);
            for (char ch : disk.name)
                std::printf("%02x", static_cast<unsigned>(static_cast<unsigned char>(ch)));
            std::printf("\", \"media_type\": %d, \"media\": \"%s\",\n     \"tracks\": [",
                        static_cast<int>(disk.mediaType), mediaName(disk.mediaType));
            for (size_t t = 0; t < disk.tracks.size(); ++t) {
                const TrackInfo& track = disk.tracks[t];
                std::printf("%s\n      {\"index\": %d, \"offset\": %" PRId64 ", \"flags\": ",
                            t == 0 ? "" : ",", static_cast<int>(track.index), track.position);
                printArray(trackFlags(track, true),
                           [](const std::string& f) { std::printf("\"%s\"", f.c_str()); });
                std::printf(",\n       \"sectors\": [");
                for (int32_t i = 0; i < track.records(); ++i) {
                    const uint8_t* r = track.record(i);
                    std::printf("%s{\"c\": %u, \"h\": %u, \"r\": %u, \"n\": %u}", i == 0 ? "" : ", ",
                                r[0], r[1], r[2], r[3]);
                }
                std::printf("]}");
            }
            std::printf("%s]", disk.tracks.empty() ? "" : "\n     ");
        }
        std::printf("}");
    }
    std::printf("%s]", disks.empty() ? "" : "\n  ");
    if (chains != nullptr) {
        std::printf(",\n  \"files\": [");
        for (size_t i = 0; i < chains->files.size(); ++i) {
            const FileChain& file = chains->files[i];
            std::printf("%s\n    {\"number\": %d, \"clusters\": ", i == 0 ? "" : ",",
                        static_cast<int>(file.number));
            printArray(file.clusters, [](int32_t c) { std::printf("%d", static_cast<int>(c)); });
            std::printf(", \"length\": %" PRId64 ", \"end\": \"%s\", \"link\": %u}", file.length,
                        chainEnd(file, true).c_str(), static_cast<unsigned>(file.link));
        }
        std::printf("%s],\n  \"shared_clusters\": ", chains->files.empty() ? "" : "\n  ");
        printArray(sharedClusters(*chains), [](const auto& entry) {
            std::printf("{\"cluster\": %d, \"files\": ", static_cast<int>(entry.first));
            printArray(entry.second, [](int32_t n) { std::printf("%d", static_cast<int>(n)); });
            std::printf("}");
        });
    }
    std::printf("\n}\n");
}

}  // namespace

int main(int argc, char** argv)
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
            std::fprintf(stderr, "d88info: unknown option '%s'\n%s", argv[i], kUsage);
            return 2;
        } else if (path != nullptr) {
            std::fprintf(stderr, "d88info: more than one image given\n%s", kUsage);
            return 2;
        } else {
            path = argv[i];
        }
    }
    if (path == nullptr) {
        std::fprintf(stderr, "d88info: no image given\n%s", kUsage);
        return 1;
    }
    static D88Image image;
    if (!image.open(path)) {
        std::fprintf(stderr, "d88info: can't open '%s': %s\n", path, std::strerror(errno));
        return 1;
    }
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    const uint64_t fileSize = error ? 0 : static_cast<uint64_t>(size);

    std::vector<DiskInfo> disks;
    for (int32_t d = 0; d < image.diskCount(); ++d)
        disks.push_back(examineDisk(image, d, fileSize));
    ChainMap map;
    if (chains)
        map = mapChains(image);
    if (json)
        printJson(disks, fileSize, chains ? &map : nullptr);
    else
        printText(disks, fileSize, verbose, chains ? &map : nullptr);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "d88info: can't write the output\n");
        return 1;
    }
    return 0;
}
