// fuzz_info.cpp -- the input is an image: d88info reports it, with the chains
// and the map of its clusters (coloured), as text (-v) or as JSON, chosen by
// the input's last byte, and draws the map as SVG. Then the files library
// answers for every disk as the report found it, from the file and from the
// same bytes in memory, and the two must agree: the chains, the cluster
// map, the layout verdict and the files.

#include "d88/d88image.h"
#include "d88/files.h"
#include "d88info/info.h"
#include "scratch_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace d88;

namespace {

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::silenceStandardOutput();
    const std::string path = (fuzzing::scratchDirectory() / "image.d88").string();
    if (!fuzzing::writeInput(path, data, size))
        return 0;
    std::string program = "d88info";
    std::string image = path;
    std::string chains = "--chains";
    std::string format = size > 0 && (data[size - 1] & 1) != 0 ? "--json" : "-v";
    std::string map = "--map";
    std::string colour = "--color=always";
    std::string svg = "--svg=" + (fuzzing::scratchDirectory() / "map.svg").string();
    char* argv[] = {program.data(), image.data(), chains.data(), format.data(),
                    map.data(),     colour.data(), svg.data(),   nullptr};
    d88infoMain(7, argv);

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
