// make_corpus -- writes the seed inputs of the fuzz targets: the sample, several
// disks end to end, and one image of each malformed kind.
//
//     make_corpus DIRECTORY

#include "image_builder.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using imagebuilder::Bytes;
using imagebuilder::Disk;

namespace {

// A small formatted disk: enough tracks for clusters up to 0x2E.
Disk smallDisk()
{
    return imagebuilder::formattedDisk(24);
}

void link(Disk& disk, int cluster, uint8_t next)
{
    imagebuilder::setCluster(disk, cluster,
                             imagebuilder::clusterBytes(next, static_cast<uint8_t>(cluster)));
}

Bytes cut(Bytes bytes, size_t length)
{
    bytes.resize(length < bytes.size() ? length : bytes.size());
    return bytes;
}

std::vector<std::pair<std::string, Bytes>> seeds()
{
    std::vector<std::pair<std::string, Bytes>> out;
    const Bytes sample = imagebuilder::sampleDisk().bytes();
    out.emplace_back("sample", sample);

    Disk chains = smallDisk();
    link(chains, 1, 0x27);
    link(chains, 0x27, 0xF3);  // a chain of two
    link(chains, 2, 0xA0);     // invalid link
    link(chains, 3, 0x28);
    link(chains, 0x28, 0x03);  // a loop
    link(chains, 4, 0xF0);     // an end mark with no sectors
    link(chains, 5, 0x29);     // into an empty cluster
    link(chains, 6, 0xFF);
    link(chains, 7, 0x30);     // to a cluster on a missing track
    out.emplace_back("chains", chains.bytes());

    Disk second = smallDisk();
    second.name = "SECOND";
    second.mediaType = 0x10;
    out.emplace_back("three-disks", imagebuilder::concat({chains.bytes(), second.bytes(), sample}));

    Disk zeroSize = chains;
    zeroSize.sizeField = 0;
    out.emplace_back("size-zero", zeroSize.bytes());
    Disk pastEnd = chains;
    pastEnd.sizeField = 0x7FFFFFF0;
    out.emplace_back("size-past-end", imagebuilder::concat({pastEnd.bytes(), second.bytes()}));

    Disk missing = chains;
    missing.tracks.erase(2);
    missing.tracks[3].resize(5);
    out.emplace_back("missing-tracks-and-sectors", missing.bytes());

    Disk sizes = chains;
    for (auto& sector : sizes.tracks[2])
        sector.n = 2;
    sizes.tracks[3][0].data.resize(128);
    sizes.tracks[3][1].sizeField = 65535;
    out.emplace_back("wrong-sizes-and-short-data", sizes.bytes());

    Disk counts = chains;
    for (auto& sector : counts.tracks[2])
        sector.count = 0;
    counts.tracks[3][4].count = 1;
    counts.tracks[4][0].count = 65535;
    out.emplace_back("counts", counts.bytes());

    // The same ID twice in a track, with other data; tracks sharing records.
    Disk repeats = chains;
    for (size_t i = 8; i < 16; ++i) {
        repeats.tracks[2][i] = repeats.tracks[2][i - 8];
        repeats.tracks[2][i].data.assign(256, static_cast<uint8_t>(i));
    }
    repeats.trackOffsets[5] = 688;
    repeats.trackOffsets[6] = 688 + 16 + 256;
    out.emplace_back("repeated-ids-and-shared-tracks", repeats.bytes());

    Disk offsets = chains;
    offsets.trackOffsets[2] = 0xFFFFFFFF;
    offsets.trackOffsets[3] = static_cast<uint32_t>(chains.bytes().size());
    offsets.trackOffsets[4] = 100;
    offsets.trackOffsets[163] = 688;
    out.emplace_back("offsets", offsets.bytes());

    out.emplace_back("cut-in-header", cut(chains.bytes(), 700));
    out.emplace_back("cut-in-data", cut(chains.bytes(), 688 + 2 * 16 * 272 + 100));
    out.emplace_back("header-only", cut(chains.bytes(), 688));
    out.emplace_back("short", Bytes(100, 0x41));
    out.emplace_back("empty", Bytes());
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus DIRECTORY\n");
        return 2;
    }
    for (const auto& [name, bytes] : seeds()) {
        const std::string path = std::string(argv[1]) + "/" + name + ".d88";
        if (!imagebuilder::writeFile(path, bytes)) {
            std::fprintf(stderr, "make_corpus: can't write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
