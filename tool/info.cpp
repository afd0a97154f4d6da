// info.cpp -- the run of d88info: the report of what a D88 image holds, its
// disks, their tracks and sector IDs, whether each has the layout d88extract
// reads, and with --chains the cluster chains of each disk as d88extract
// follows them, as text or JSON, and with --map or --svg the map of each
// cluster's owner and state. What it reports is found in findings.cpp; the
// map is drawn by map.cpp.

#include "info.h"

#include "arguments.h"
#include "d88/d88image.h"
#include "d88/files.h"
#include "map.h"
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace d88;

namespace {

const char kUsage[] =
    "usage: d88info IMAGE [-v] [--chains] [--map] [--json] [--disk=N] [--svg=FILE]\n"
    "               [--color=WHEN]\n"
    "  -v        list every sector ID of every track\n"
    "  --chains  show the cluster chains of each disk as d88extract follows them\n"
    "  --map     show which file owns each cluster, and what is free, shared or broken\n"
    "  --json    write everything as one JSON document\n"
    "  --disk=N  report disk N only\n"
    "  --svg=FILE  draw the map of disk N (0 without --disk) into FILE (-: stdout)\n"
    "  --color=WHEN  colour the map: auto (on a terminal), always, never\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n";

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
    const unsigned last = static_cast<unsigned>(file.end.cluster);
    const unsigned link = file.end.link;
    switch (file.end.kind) {
    case LinkKind::EndMark:
        std::snprintf(text, sizeof text, "end mark %02X", link);
        return json ? "end_mark" : text;
    case LinkKind::OutOfRange:
        std::snprintf(text, sizeof text, "invalid link %02X -> %02X", last, link);
        return json ? "invalid_link" : text;
    case LinkKind::Loop:
        std::snprintf(text, sizeof text, "loop %02X -> %02X", last, link);
        return json ? "loop" : text;
    case LinkKind::Empty:
        std::snprintf(text, sizeof text, "empty cluster %02X", last);
        return json ? "empty_cluster" : text;
    case LinkKind::Next:
        break;
    }
    return "?";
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

// R numbers in stored order, runs of consecutive ones as "1-16"; a long list
// is cut after about kMaxRangesText characters (-v lists them all).
constexpr size_t kMaxRangesText = 48;

std::string rangesText(const TrackSummary& s)
{
    std::string text;
    for (size_t i = 0; i < s.runs.size(); ++i) {
        const auto [from, to] = s.runs[i];
        if (!text.empty())
            text += ',';
        text += std::to_string(from);
        if (to != from)
            text += "-" + std::to_string(to);
        if (text.size() > kMaxRangesText && (i + 1 < s.runs.size() || s.moreRuns)) {
            text += ",...";
            break;
        }
    }
    return text;
}

// N in order of first appearance, "1" or "1,2".
std::string sizeCodesText(const TrackSummary& s)
{
    std::string text;
    for (int32_t n : s.sizeCodes)
        text += (text.empty() ? "" : ",") + std::to_string(n);
    return text;
}

// Numbers as "10-11, 14".
std::string runs(const std::vector<int32_t>& numbers)
{
    std::string text;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        text += (text.empty() ? "" : ", ") + std::to_string(numbers[i]);
        if (j > i)
            text += "-" + std::to_string(numbers[j]);
        i = j + 1;
    }
    return text;
}

// What is missing of the layout (Partly) or why the disk doesn't have it
// (No), as the report says it; "" when it fits. A long list of what is
// missing is cut after about kMaxReasonText characters.
constexpr size_t kMaxReasonText = 120;

std::string layoutReason(const LayoutGap& gap)
{
    switch (gap.kind) {
    case GapKind::None: return "";
    case GapKind::NoDataTracks: return "tracks 2 to 79 are missing";
    case GapKind::SingleSided: return "the disk is single-sided";
    case GapKind::MixedSizes: return "tracks mix sector sizes";
    case GapKind::SectorSize: {
        std::string reason = "tracks hold " + std::to_string(gap.records) + " sector" +
                             (gap.records == 1 ? "" : "s") + " of " +
                             withCommas(uint64_t{128} << std::min(gap.sizeCode, 30)) + " bytes";
        const std::string media = mediaName(gap.mediaType);
        return media == "unknown" ? reason : reason + " (" + media + ")";
    }
    case GapKind::SectorCount:
        return std::to_string(gap.records) + (gap.records == 1 ? " sector" : " sectors") + " per track";
    case GapKind::Numbering:
        return "sectors are numbered " + std::to_string(gap.lowestR) + " to " + std::to_string(gap.highestR);
    case GapKind::OtherSide: return "sector IDs name another cylinder or side than their track";
    case GapKind::NothingWhole: return "no sector of tracks 2 to 79 is found whole";
    case GapKind::Missing: break;
    }
    std::vector<std::string> parts;
    if (!gap.absent.empty())
        parts.push_back((gap.absent.size() == 1 ? "track " : "tracks ") + runs(gap.absent) + " not found");
    for (const auto& [track, lacking] : gap.partial)
        parts.push_back("track " + std::to_string(track) + " lacks R " + runs(lacking));
    std::string reason;
    for (const std::string& part : parts) {
        if (reason.size() + part.size() > kMaxReasonText) {
            reason += "; ...";
            break;
        }
        reason += (reason.empty() ? "" : "; ") + part;
    }
    return reason;
}

// ---- The report, as text or JSON, written as the image is read ----

const char* fitName(Fit fit, bool json)
{
    switch (fit) {
    case Fit::Fits: return "fits";
    case Fit::Partly: return json ? "partly" : "fits partly";
    case Fit::No: return json ? "no" : "does not fit";
    }
    return "?";
}

class Report {
public:
    Report(bool json, bool verbose, bool colour) : json_(json), verbose_(verbose), colour_(colour) {}

    void begin(uint64_t fileSize, int32_t disks)
    {
        if (json_)
            std::printf("{\n  \"size\": %" PRIu64 ",\n  \"disks\": [", fileSize);
        else
            std::printf("%" PRIu64 " bytes, %d disk%s\n", fileSize, static_cast<int>(disks),
                        disks == 1 ? "" : "s");
    }

    // A disk whose header can't be read.
    void unreadableDisk(int32_t index)
    {
        if (json_)
            std::printf("%s\n    {\"index\": %d, \"readable\": false}", nextDisk(),
                        static_cast<int>(index));
        else
            std::printf("\ndisk %d: its header can't be read\n", static_cast<int>(index));
    }

    void beginDisk(int32_t index, const D88Image& disk, int32_t tracks, const Layout& layout)
    {
        const auto start = static_cast<unsigned>(disk.diskOffset());
        if (json_) {
            std::printf("%s\n    {\"index\": %d, \"readable\": true, \"start\": %u, \"size\": %u, "
                        "\"name_bytes\": \"",
                        nextDisk(), static_cast<int>(index), start, disk.diskSize());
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
            const std::string reason = layoutReason(layout.gap);
            std::printf("  layout: %s%s%s\n", fitName(layout.fit, false), reason.empty() ? "" : ": ",
                        reason.c_str());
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
                        rangesText(s).c_str(), sizeCodesText(s).c_str());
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

    // The end of a readable disk: its layout, its chains if wanted, and the
    // map of its clusters if made.
    void endDisk(int32_t index, const Layout& layout, const DiskChains* map, const DiskMap* clusters)
    {
        if (!json_) {
            if (map != nullptr)
                textChains(index, *map);
            if (clusters != nullptr)
                std::fputs(mapText(*clusters, index, colour_).c_str(), stdout);
            return;
        }
        std::printf("%s],\n     \"layout\": {\"verdict\": \"%s\", \"reason\": \"%s\", "
                    "\"single_sided\": %s}",
                    tracksInDisk_ == 0 ? "" : "\n     ", fitName(layout.fit, true),
                    layoutReason(layout.gap).c_str(), layout.singleSided ? "true" : "false");
        if (map != nullptr) {
            std::printf(",\n     \"chains\": {\"files\": ");
            jsonChains(*map, "\n       ", "\n     ");
            std::printf("}");
        }
        if (clusters != nullptr)
            jsonMap(*clusters);
        std::printf("}");
    }

    // The end of the report. With --chains, map is the chains of the disk
    // d88extract reads with the same --disk (disk 0 without it), which the
    // top-level "files" and "shared_clusters" of the JSON hold; nullptr
    // without --chains.
    void end(int32_t disk, const DiskChains* map)
    {
        if (!json_) {
            if (map != nullptr && !map->haveDisk)
                textChains(disk, *map);
            return;
        }
        std::printf("%s]", disksWritten_ == 0 ? "" : "\n  ");
        if (map != nullptr) {
            std::printf(",\n  \"files\": ");
            jsonChains(*map, "\n    ", "\n  ");
        }
        std::printf("\n}\n");
    }

private:
    const char* nextDisk() { return disksWritten_++ == 0 ? "" : ","; }

    // "[files], \"shared_clusters\": [...]", each file on a line of its own.
    static void jsonChains(const DiskChains& map, const char* indent, const char* close)
    {
        std::printf("[");
        for (size_t i = 0; i < map.files.size(); ++i) {
            const FileChain& file = map.files[i];
            std::printf("%s%s{\"number\": %d, \"clusters\": ", i == 0 ? "" : ",", indent,
                        static_cast<int>(file.number));
            printArray(file.clusters, [](int32_t c) { std::printf("%d", static_cast<int>(c)); });
            std::printf(", \"length\": %" PRId64 ", \"end\": \"%s\", \"link\": %u}", file.length,
                        chainEnd(file, true).c_str(), static_cast<unsigned>(file.end.link));
        }
        std::printf("%s],%s\"shared_clusters\": ", map.files.empty() ? "" : close, close);
        printArray(sharedClusters(map), [](const auto& entry) {
            std::printf("{\"cluster\": %d, \"files\": ", static_cast<int>(entry.first));
            printArray(entry.second, [](int32_t n) { std::printf("%d", static_cast<int>(n)); });
            std::printf("}");
        });
    }

    static void textChains(int32_t disk, const DiskChains& map)
    {
        if (disk == 0)
            std::printf("\nchains of disk 0, as d88extract follows them:\n");
        else
            std::printf("\nchains of disk %d, as d88extract --disk=%d follows them:\n",
                        static_cast<int>(disk), static_cast<int>(disk));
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

    // ",\n     \"map\": [...]", a cluster on each line.
    static void jsonMap(const DiskMap& clusters)
    {
        std::printf(",\n     \"map\": [");
        for (size_t i = 0; i < clusters.clusters.size(); ++i) {
            const ClusterFacts& c = clusters.clusters[i];
            std::printf("%s\n       {\"cluster\": %d, \"track\": %d, \"sectors\": \"%d-%d\", \"files\": ",
                        i == 0 ? "" : ",", static_cast<int>(c.cluster), static_cast<int>(c.track),
                        static_cast<int>(c.firstSector), static_cast<int>(c.firstSector + 7));
            printArray(c.files, [](int32_t n) { std::printf("%d", static_cast<int>(n)); });
            std::printf(", \"link\": %u, \"state\": \"%s\"}", static_cast<unsigned>(c.link),
                        stateName(c.state));
        }
        std::printf("\n     ]");
    }

    bool json_;
    bool verbose_;
    bool colour_;
    int32_t disksWritten_ = 0;
    int32_t tracksInDisk_ = 0;
};

// Reports the disks of the image (every one, or only disk `only`), track by
// track: only one track's listing is held at a time, whatever the image.
// With chains, each readable disk's chains follow it, and the report ends
// with those of disk `only` (disk 0 when every disk is reported); with
// clusters, the map of its clusters, from the same walk. listIds: the report
// shows every sector ID (-v, --json), so each track is listed.
void reportDisks(D88Image& image, uint64_t fileSize, Report& report, bool chains, bool clusters,
                 int32_t only, bool listIds)
{
    TrackReader reader(image);
    const int32_t chosen = only < 0 ? 0 : only;
    DiskChains chosenMap;
    report.begin(fileSize, image.diskCount());
    for (int32_t d = 0; d < image.diskCount(); ++d) {
        if (only >= 0 && d != only)
            continue;
        if (!image.selectDisk(d)) {
            report.unreadableDisk(d);
            continue;
        }
        const Layout layout = judgeLayout(image, d, reader);
        int32_t present = 0;
        for (int32_t t = 0; t < kTrackCount; ++t)
            present += reader.summary(t) != nullptr ? 1 : 0;
        report.beginDisk(d, image, present, layout);
        for (int32_t t = 0; t < kTrackCount; ++t) {
            const TrackSummary* summary = reader.summary(t);
            if (summary == nullptr)
                continue;
            if (listIds)
                reader.list(t);
            const int64_t position = int64_t{image.diskOffset()} + image.trackOffset(t);
            // A track is flagged unless its IDs follow the disk's rule.
            const SideRule rule = sideRule(*summary, t);
            const bool mismatch = layout.singleSided ? rule == SideRule::Other : rule != SideRule::TwoSided;
            report.track(t, position, *summary, mismatch, reader);
        }
        if (chains || clusters) {
            const DiskChains map = mapChains(image, d);
            const DiskMap facts = clusters ? mapClusters(image, d, map) : DiskMap();
            report.endDisk(d, layout, chains ? &map : nullptr, clusters ? &facts : nullptr);
            if (d == chosen)
                chosenMap = map;
        } else {
            report.endDisk(d, layout, nullptr, nullptr);
        }
    }
    report.end(chosen, chains ? &chosenMap : nullptr);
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

enum class ColourMode { Auto, Always, Never };

// Whether the map on standard output is coloured: always, never, or (auto)
// when it is a terminal that shows colour, NO_COLOR is unset or empty and
// TERM is not "dumb".
bool colourWanted(ColourMode mode)
{
    if (mode == ColourMode::Always) {
        colourTerminal(stdout);  // on a Windows console, turns the escapes on
        return true;
    }
    if (mode == ColourMode::Never)
        return false;
    const char* noColour = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    if ((noColour != nullptr && *noColour != '\0') || (term != nullptr && std::strcmp(term, "dumb") == 0))
        return false;
    return colourTerminal(stdout);
}

// Draws the map of disk `disk` as SVG into svgPath ("-": standard output).
// Returns false after saying what went wrong.
bool drawPicture(D88Image& image, const char* imagePath, int32_t disk, const char* svgPath)
{
    if (!image.selectDisk(disk)) {
        std::fflush(stdout);
        std::fprintf(stderr, "d88info: disk %d of '%s' can't be read: no picture is drawn\n",
                     static_cast<int>(disk), imagePath);
        return false;
    }
    const DiskChains chains = mapChains(image, disk);
    const std::string svg = mapSvg(mapClusters(image, disk, chains), imagePath, disk, image.diskName());
    if (std::strcmp(svgPath, "-") == 0) {
        binaryStream(stdout);  // the same bytes as in a file, on Windows too
        return std::fwrite(svg.data(), 1, svg.size(), stdout) == svg.size();  // checked at the end
    }
    const std::filesystem::path path = argumentPath(svgPath);
    errno = 0;
    FILE* file = openFile(path, "wb");
    if (file == nullptr) {
        complain("d88info: can't create '%s': %s\n", svgPath, std::strerror(errno != 0 ? errno : EIO));
        return false;
    }
    const bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
    const int writeError = errno;
    if (std::fclose(file) != 0 || !written) {
        complain("d88info: can't write '%s': %s\n", svgPath,
                 std::strerror(!written && writeError != 0 ? writeError : errno != 0 ? errno : EIO));
        std::error_code ignored;
        if (std::filesystem::is_regular_file(path, ignored))
            std::filesystem::remove(path, ignored);  // no half a picture
        return false;
    }
    return true;
}

}  // namespace

int d88infoMain(int argc, char** argv)
{
#ifdef SIGPIPE
    // A closed pipe then makes a write fail, which is reported, instead of
    // killing the process part-way through the report.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const char* path = nullptr;
    bool verbose = false;
    bool chains = false;
    bool json = false;
    bool clusters = false;
    ColourMode colour = ColourMode::Auto;
    const char* svgPath = nullptr;
    const char* diskOption = nullptr;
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
        if (options && arg == "--version") {
            std::fputs("d88info " D88_VERSION "\n", stdout);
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
        } else if (options && arg.compare(0, 7, "--disk=") == 0) {
            diskOption = argv[i] + 7;
        } else if (options && arg == "--map") {
            clusters = true;
        } else if (options && arg.compare(0, 6, "--svg=") == 0 && arg.size() > 6) {
            svgPath = argv[i] + 6;
        } else if (options && (arg == "--color" || arg.compare(0, 8, "--color=") == 0)) {
            const std::string when = arg.size() > 8 ? arg.substr(8) : "always";
            if (when != "auto" && when != "always" && when != "never") {
                complain("d88info: --color takes auto, always or never, not '%s'\n%s",
                         argv[i] + 8, kUsage);
                return 2;
            }
            colour = when == "auto" ? ColourMode::Auto : when == "never" ? ColourMode::Never : ColourMode::Always;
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
    int32_t only = -1;
    if (diskOption != nullptr) {
        switch (diskArgument(diskOption, image.diskCount(), &only)) {
        case DiskArgument::Disk:
            break;
        case DiskArgument::NotANumber:
            complain("d88info: --disk takes a disk number, not '%s'\n%s", diskOption, kUsage);
            return 2;
        case DiskArgument::NoSuchDisk:
            std::fflush(stdout);
            std::fprintf(stderr, "d88info: '%s' has no disk %s (it has %d)\n", path, diskOption,
                         static_cast<int>(image.diskCount()));
            return 1;
        }
    }
    // The picture is never written into the image, whatever path leads to it
    // (a FIFO too): the file the image was opened from is compared.
    if (svgPath != nullptr) {
        if (fileIdentity(argumentPath(svgPath)) == fileIdentity(argumentPath(path))) {
            complain("d88info: '%s' is the image itself: it is never written\n", svgPath);
            return 1;
        }
    }
    const uint64_t fileSize = image.imageSize() < 0 ? 0 : static_cast<uint64_t>(image.imageSize());

    int status = 0;
    // The picture on standard output is all that goes there.
    if (svgPath == nullptr || std::strcmp(svgPath, "-") != 0) {
        Report report(json, verbose, colourWanted(colour));
        reportDisks(image, fileSize, report, chains, clusters, only, verbose || json);
    }
    if (svgPath != nullptr && !drawPicture(image, path, only < 0 ? 0 : only, svgPath))
        status = 1;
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
