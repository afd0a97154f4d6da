// files_test.h -- what the table-driven tests of the files library share:
// small disks of given link bytes, the same disks with sectors taken away or
// cut short, and the bytes a chain of them yields.

#ifndef D88_TESTS_FILES_TEST_H
#define D88_TESTS_FILES_TEST_H

#include "d88/d88image.h"
#include "d88/files.h"
#include "image_builder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace filestest {

using namespace d88;
using imagebuilder::Bytes;
using imagebuilder::Disk;

// The link byte of a cluster.
struct Link {
    int cluster;
    uint8_t link;
};

// The 2,048 bytes linkedDisk puts into a cluster.
inline Bytes clusterOf(const Link& l)
{
    return imagebuilder::clusterBytes(l.link, static_cast<uint8_t>(l.cluster));
}

// A disk of 80 standard tracks, all zeros but the clusters given: each has
// its link byte and data of its own.
inline Disk linkedDisk(const std::vector<Link>& links)
{
    Disk disk = imagebuilder::formattedDisk(80);
    for (const Link& l : links)
        imagebuilder::setCluster(disk, l.cluster, clusterOf(l));
    return disk;
}

// The bytes a chain of these clusters of a linkedDisk yields when its last
// cluster ends it with end mark F0 | k (k 0 for a chain that breaks there).
inline Bytes chainBytes(const std::vector<Link>& chain, int k)
{
    std::vector<Bytes> clusters;
    for (const Link& l : chain)
        clusters.push_back(clusterOf(l));
    return imagebuilder::chainData(clusters, k);
}

// The disk without track t.
inline Disk withoutTrack(Disk disk, int track)
{
    disk.tracks.erase(track);
    return disk;
}

// The disk without sectors `from` to `to` (1 to 8, counted in the cluster) of
// cluster a.
inline Disk withoutSectors(Disk disk, int cluster, int from, int to)
{
    std::vector<imagebuilder::Sector>& sectors = disk.tracks[imagebuilder::clusterTrack(cluster)];
    const int first = imagebuilder::clusterFirstSector(cluster) + from - 1;
    const int last = imagebuilder::clusterFirstSector(cluster) + to - 1;
    for (size_t i = sectors.size(); i-- > 0;)
        if (sectors[i].r >= first && sectors[i].r <= last)
            sectors.erase(sectors.begin() + static_cast<std::ptrdiff_t>(i));
    return disk;
}

// The disk with sector `sector` (1 to 8, counted in the cluster) of cluster a
// holding only `bytes` bytes of data, as its size field says.
inline Disk withShortSector(Disk disk, int cluster, int sector, size_t bytes)
{
    imagebuilder::Sector* s = imagebuilder::findSector(disk, imagebuilder::clusterTrack(cluster),
                                                       imagebuilder::clusterFirstSector(cluster) + sector - 1);
    if (s != nullptr)
        s->data.resize(bytes);
    return disk;
}

// The chain of file number in a map of chains, or nullptr.
inline const FileChain* chainOf(const DiskChains& chains, int32_t number)
{
    for (const FileChain& chain : chains.files)
        if (chain.number == number)
            return &chain;
    return nullptr;
}

// The file numbers of files, in order.
inline std::vector<int32_t> numbersOf(const std::vector<DiskFile>& files)
{
    std::vector<int32_t> numbers;
    for (const DiskFile& file : files)
        numbers.push_back(file.chain.number);
    return numbers;
}

// The bytes of file number on disk 0 of image, or an empty vector.
inline Bytes bytesOf(D88Image& image, int32_t number)
{
    for (DiskFile& file : extractFiles(image, 0))
        if (file.chain.number == number)
            return file.bytes;
    return {};
}

// Bytes whose every byte is not 0: seed + i * 13 + (i >> 7), 0 made 1.
inline Bytes pattern(size_t length, uint8_t seed)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 7));
        if (bytes[i] == 0)
            bytes[i] = 1;
    }
    return bytes;
}

// content followed by `zeros` zero bytes.
inline Bytes withZeros(Bytes content, size_t zeros)
{
    content.resize(content.size() + zeros, 0);
    return content;
}

}  // namespace filestest

#endif
