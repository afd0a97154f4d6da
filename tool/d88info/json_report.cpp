// json_report.cpp -- see json_report.h.

#include "d88info/json_report.h"

#include <cinttypes>
#include <cstdio>
#include <string>

using namespace d88;

namespace info {

// Prints the JSON report to standard output piece by piece as the callbacks arrive, holding none
// of it back. The text is well formed only if begin comes first, then for each disk either
// unreadableDisk alone or beginDisk, its track calls and endDisk, and end comes last. begin and
// beginDisk leave an array open that a later call closes. No call knows whether another element
// follows, so a comma goes before an element, never after it. Two counters decide on that comma:
// disksWritten_ runs through the whole document, while tracksInDisk_ starts again with each disk.
std::string jsonText(const std::string& text)
{
    std::string out;
    for (char ch : text) {
        // Plain char may be signed, and a UTF-8 byte such as 0xE3 would then be negative and pass
        // the test for control characters below.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(byte));
            out += escape;
        } else {
            if (ch == '"' || ch == '\\')
                out += '\\';
            out += ch;
        }
    }
    return out;
}

namespace {

// print writes one item without a separator; an empty vector gives "[]".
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

void printNumbers(const std::vector<int32_t>& numbers)
{
    printArray(numbers, [](int32_t n) { std::printf("%d", static_cast<int>(n)); });
}

// "[files], \"shared_clusters\": [...]", each file on a line of its own.
void printChains(const DiskChains& chains, const char* indent, const char* close)
{
    // The caller has written the key of this array and closes the object around it. indent and
    // close both begin with a line break, which lets the same code serve a disk's chains and the
    // less deeply nested list in end().
    std::printf("[");
    for (size_t i = 0; i < chains.files.size(); ++i) {
        const FileChain& file = chains.files[i];
        std::printf("%s%s{\"number\": %d, \"clusters\": ", i == 0 ? "" : ",", indent, static_cast<int>(file.number));
        printNumbers(file.clusters);
        std::printf(", \"length\": %" PRId64 ", \"end\": \"%s\", \"link\": %u}", file.length, name(file.end.kind),
                    static_cast<unsigned>(file.end.link));
    }
    // With no files the first close is left out, so the array stays "[]" on one line; the second
    // always puts shared_clusters on a line of its own.
    std::printf("%s],%s\"shared_clusters\": ", chains.files.empty() ? "" : close, close);
    printArray(sharedClusters(chains), [](const auto& entry) {
        std::printf("{\"cluster\": %d, \"files\": ", static_cast<int>(entry.first));
        printNumbers(entry.second);
        std::printf("}");
    });
}

// ",\n     \"map\": [...]", a cluster on each line.
void printMap(const DiskMap& map)
{
    std::printf(",\n     \"map\": [");
    for (size_t i = 0; i < map.clusters.size(); ++i) {
        const ClusterFacts& c = map.clusters[i];
        // A cluster spans eight sectors, so a first sector of 9 is written as "9-16".
        std::printf("%s\n       {\"cluster\": %d, \"track\": %d, \"sectors\": \"%d-%d\", \"files\": ",
                    i == 0 ? "" : ",", static_cast<int>(c.cluster), static_cast<int>(c.track),
                    static_cast<int>(c.firstSector), static_cast<int>(c.firstSector + 7));
        printNumbers(c.files);
        std::printf(", \"link\": %u, \"state\": \"%s\"}", static_cast<unsigned>(c.link), name(c.state));
    }
    std::printf("\n     ]");
}

}  // namespace

void notImageJson(int64_t size, const ImageLook& look)
{
    std::printf("{\n  \"size\": %" PRId64 ",\n  \"not_image\": \"%s\",\n  \"reason\": \"%s\"\n}\n", size,
                name(look.kind), Words(Language::English).notImageReason(look).c_str());
}

// The disk count goes unused because nextDisk() places the commas as disks come.
void JsonReport::begin(int64_t size, int32_t)
{
    std::printf("{\n  \"size\": %" PRId64 ",\n  \"disks\": [", size);
}

void JsonReport::unreadableDisk(int32_t index)
{
    // This entry is complete in itself, so no endDisk may follow. nextDisk() also counts the disk,
    // so it must be called once per entry.
    std::printf("%s\n    {\"index\": %d, \"readable\": false}", nextDisk(), static_cast<int>(index));
}

void JsonReport::beginDisk(const DiskHeader& disk)
{
    std::printf("%s\n    {\"index\": %d, \"readable\": true, \"start\": %u, \"size\": %u, \"name_bytes\": \"",
                nextDisk(), static_cast<int>(disk.index), disk.start, disk.size);
    // The cast to unsigned char keeps two digits per byte: 0x83 gives "83", where a negative char
    // would be widened to "ffffff83".
    for (char c : disk.name)
        std::printf("%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    std::printf("\", \"name\": \"%s\"", jsonText(cp932ToUtf8(disk.name)).c_str());
    std::printf(", \"media_type\": %d, \"media\": \"%s\",\n     \"tracks\": [", static_cast<int>(disk.mediaType),
                mediaName(disk.mediaType));
    // Must be zero before the first track, or that track would get a leading comma.
    tracksInDisk_ = 0;
}

void JsonReport::track(const TrackLine& track)
{
    std::printf("%s\n      {\"index\": %d, \"offset\": %" PRId64 ", \"flags\": ", tracksInDisk_ == 0 ? "" : ",",
                static_cast<int>(track.index), track.position);
    printArray(track.flags, [](TrackFlag flag) { std::printf("\"%s\"", name(flag)); });
    std::printf(",\n       \"sectors\": [");
    // Without a listing the sectors array is empty. The listing belongs to a reader that
    // reportImage reuses for the next track, so its records are printed here and no pointer is
    // kept.
    for (int32_t i = 0; track.listing != nullptr && i < track.summary->records; ++i) {
        const uint8_t* r = track.listing->record(i);
        std::printf("%s{\"c\": %u, \"h\": %u, \"r\": %u, \"n\": %u}", i == 0 ? "" : ", ", r[0], r[1], r[2], r[3]);
    }
    std::printf("]}");
    ++tracksInDisk_;
}

void JsonReport::endDisk(const DiskHeader& disk, const DiskChains* chains, const DiskMap* map)
{
    // Closes the tracks array that beginDisk opened; a disk without tracks gets "[]" with no line
    // break inside.
    std::printf("%s],\n     \"layout\": {\"verdict\": \"%s\", \"reason\": \"%s\", \"single_sided\": %s}",
                tracksInDisk_ == 0 ? "" : "\n     ", name(disk.layout.fit),
                english_.layoutReason(disk.layout.gap).c_str(), disk.layout.singleSided ? "true" : "false");
    if (chains != nullptr) {
        std::printf(",\n     \"chains\": {\"files\": ");
        printChains(*chains, "\n       ", "\n     ");
        std::printf("}");
    }
    if (map != nullptr)
        printMap(*map);
    std::printf("}");
}

// chains belong to the one chosen disk, whose number is not written.
void JsonReport::end(int32_t, const DiskChains* chains)
{
    std::printf("%s]", disksWritten_ == 0 ? "" : "\n  ");
    if (chains != nullptr) {
        std::printf(",\n  \"files\": ");
        printChains(*chains, "\n    ", "\n  ");
    }
    std::printf("\n}\n");
}

}  // namespace info
