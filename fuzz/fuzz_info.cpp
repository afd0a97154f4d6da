// fuzz_info.cpp -- the input is an image: d88info reports it as text (-v)
// or as JSON, with or without the chains, the map of its clusters and the
// map drawn as SVG, coloured or not, as the input's last byte chooses (every
// combination in turn). Then the files library answers for every disk as
// the report found it, from the file and from the same bytes in memory, and
// the two must agree: the chains, the cluster map, the layout verdict and
// the files.
//
// Under libFuzzer what one input may cost is bounded, so that the fuzzer
// explores rather than prints: inputs are at most kMostInput bytes (its
// -max_len, unless the command line gives one), and an image of more than
// kMostDisks disks, or whose tracks hold more than kMostRecords records in
// all, is passed over. Unbounded, a 1 MB input of tracks that overlap lists
// some 7 million records, a report of 17 to 41 MB, and takes seconds.
// The replay (replay_main.cpp) takes every file whole, within the bounds or
// not; fuzz-reader and fuzz-index read images of any size and shape.

#include "d88/d88image.h"
#include "d88/files.h"
#include "d88info/info.h"
#include "scratch_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace d88;

namespace {

// What one input may be: bytes (seven standard tracks and more), disks, and
// the records their tracks hold in all (seven standard tracks hold 112).
constexpr size_t kMostInput = 32768;
constexpr int32_t kMostDisks = 8;
constexpr int32_t kMostRecords = 1024;

// Whether the bounds hold: under libFuzzer, which calls LLVMFuzzerInitialize.
bool bounded = false;

// Whether the image in bytes has at most kMostDisks disks whose tracks hold
// at most kMostRecords records in all, as a report lists them. Each track's
// listing stops at what is left of the bound, so that this costs little
// whatever the image.
bool withinBounds(const uint8_t* bytes, size_t size)
{
    D88Image image;
    image.openView(bytes, size);
    if (image.diskCount() > kMostDisks)
        return false;
    std::vector<uint8_t> ids(static_cast<size_t>(kMostRecords + 1) * 4);
    int32_t records = 0;
    for (int32_t disk = 0; disk < image.diskCount(); ++disk) {
        if (!image.selectDisk(disk))
            continue;
        for (int32_t track = 0; track < kTrackCount; ++track) {
            const int32_t room = (kMostRecords + 1 - records) * 4;
            records += image.readSectorIds(track, ids.data(), room) / 4;
            if (records > kMostRecords)
                return false;
        }
    }
    return true;
}

bool sameLayout(const Layout& a, const Layout& b)
{
    return a.fit == b.fit && a.singleSided == b.singleSided && a.gap.kind == b.gap.kind &&
           a.gap.records == b.gap.records && a.gap.sizeCode == b.gap.sizeCode &&
           a.gap.lowestR == b.gap.lowestR && a.gap.highestR == b.gap.highestR && a.gap.absent == b.gap.absent &&
           a.gap.partial == b.gap.partial;
}

// Whether disk reads alike in both readers.
bool sameDisk(D88Image& file, D88Image& memory, int32_t disk)
{
    const DiskChains a = mapChains(file, disk);
    const DiskChains b = mapChains(memory, disk);
    if (a.haveDisk != b.haveDisk || !(a.files == b.files) || a.reachedBy != b.reachedBy)
        return false;
    const DiskMap mapA = mapClusters(file, disk, a);
    const DiskMap mapB = mapClusters(memory, disk, b);
    for (size_t i = 0; i < mapA.clusters.size(); ++i)
        if (mapA.clusters[i].state != mapB.clusters[i].state || mapA.clusters[i].link != mapB.clusters[i].link)
            return false;
    TrackReader readerA(file);
    TrackReader readerB(memory);
    if (!sameLayout(judgeLayout(file, disk, readerA), judgeLayout(memory, disk, readerB)))
        return false;
    const std::vector<DiskFile> filesA = extractFiles(file, disk);
    const std::vector<DiskFile> filesB = extractFiles(memory, disk);
    if (filesA.size() != filesB.size())
        return false;
    for (size_t i = 0; i < filesA.size(); ++i)
        if (!(filesA[i].chain == filesB[i].chain) || filesA[i].bytes != filesB[i].bytes)
            return false;
    return true;
}

}  // namespace

// The bounds hold from now on; unless the command line gives a -max_len,
// inputs are at most kMostInput bytes.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    bounded = true;
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0)
            return 0;
    static std::vector<char*> arguments;
    static std::string maxLen = "-max_len=" + std::to_string(kMostInput);
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, maxLen.data());
    arguments.push_back(nullptr);
    *argc += 1;
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (bounded && !withinBounds(data, size))
        return 0;
    fuzzing::silenceStandardOutput();
    const std::string path = (fuzzing::scratchDirectory() / "image.d88").string();
    if (!fuzzing::writeInput(path, data, size))
        return 0;
    // The last byte chooses what the report holds, every combination in turn.
    const uint8_t choice = size > 0 ? data[size - 1] : 0;
    std::vector<std::string> words = {"d88info", path, (choice & 1) != 0 ? "--json" : "-v"};
    if ((choice & 2) != 0)
        words.push_back("--chains");
    if ((choice & 4) != 0)
        words.push_back("--map");
    if ((choice & 8) != 0)
        words.push_back("--svg=" + (fuzzing::scratchDirectory() / "map.svg").string());
    words.push_back((choice & 16) != 0 ? "--color=always" : "--color=never");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    d88infoMain(static_cast<int>(argv.size() - 1), argv.data());

    D88Image file;
    D88Image memory;
    if (!file.open(path.c_str()))
        return 0;
    memory.openBytes(std::vector<uint8_t>(data, data + size));
    for (int32_t disk = 0; disk < file.diskCount(); ++disk)
        if (!sameDisk(file, memory, disk))
            std::abort();  // the memory open answers otherwise than the file
    return 0;
}
