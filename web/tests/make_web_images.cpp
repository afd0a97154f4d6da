// make_web_images -- the images the browser suite opens, made by the image
// builder: a full disk (38 files over every cluster, names and text in
// Shift_JIS), a disk with broken chains, a set of three disks, the damaged
// sample (chains that meet, a cluster that can't be read) and a set of disks
// of other layouts.
//
//   make_web_images DIRECTORY

#include "image_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using imagebuilder::Bytes;
using imagebuilder::Disk;

namespace {

// 38 files, file n on cluster n and then its share of 0x27 to 0x9C, so that
// every cluster of the disk belongs to a file.
Disk fullDisk()
{
    Disk disk = imagebuilder::formattedDisk(80);
    disk.name = "\x83\x74\x83\x8b";  // フル
    const char line[] = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67 text\r\n";  // 日本語のテキスト
    int next = 0x27;
    for (int n = 1; n <= 0x26; ++n) {
        std::vector<int> clusters{n};
        const int extra = n <= 4 ? 4 : 3;  // 4 * 4 + 34 * 3 = 118 clusters, 0x27 to 0x9C
        for (int i = 0; i < extra && next <= 0x9C; ++i)
            clusters.push_back(next++);
        Bytes content;
        // File 002 fills three sectors of its last cluster and ends in 500
        // zero bytes; the others end in the image builder's 0x1A padding.
        const size_t before = (clusters.size() - 1) * 2046;
        const size_t length = n == 2 ? before + 3 * 256 - 2 : before + static_cast<size_t>(n * 37 % 1800) + 1;
        while (content.size() < length)
            content.insert(content.end(), line, line + sizeof line - 1);
        content.resize(length);
        if (n == 2)
            std::fill(content.end() - 500, content.end(), uint8_t{0});
        imagebuilder::placeFile(disk, clusters, content);
    }
    return disk;
}

// Chains that end without an end mark: an invalid link, a loop, an empty
// cluster after the first.
Disk brokenDisk()
{
    Disk disk = imagebuilder::formattedDisk(80);
    disk.name = "BROKEN";
    imagebuilder::setCluster(disk, 1, imagebuilder::clusterBytes(0x30, 1));
    imagebuilder::setCluster(disk, 0x30, imagebuilder::clusterBytes(0xF4, 2));
    imagebuilder::setCluster(disk, 2, imagebuilder::clusterBytes(0xA0, 3));
    imagebuilder::setCluster(disk, 3, imagebuilder::clusterBytes(0x31, 4));
    imagebuilder::setCluster(disk, 0x31, imagebuilder::clusterBytes(0x03, 5));
    imagebuilder::setCluster(disk, 5, imagebuilder::clusterBytes(0x32, 6));
    return disk;
}

// One disk of each layout the extraction doesn't read, with the one it
// reads but missing a track.
Bytes layoutSet()
{
    std::vector<Bytes> disks;
    for (const imagebuilder::NamedDisk& other : imagebuilder::otherLayouts())
        disks.push_back(other.disk.bytes());
    disks.push_back(imagebuilder::formattedDisk(60).bytes());
    return imagebuilder::concat(disks);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_web_images DIRECTORY\n");
        return 2;
    }
    const Disk second = brokenDisk();
    Disk third = imagebuilder::sampleDisk();
    third.name = "THIRD";
    const std::vector<std::pair<std::string, Bytes>> images{
        {"full.d88", fullDisk().bytes()},
        {"broken.d88", second.bytes()},
        {"set.d88", imagebuilder::concat({imagebuilder::sampleDisk().bytes(), second.bytes(), third.bytes()})},
        {"sample.d88", imagebuilder::sampleDisk().bytes()},
        {"damaged.d88", imagebuilder::damagedDisk().bytes()},
        {"layouts.d88", layoutSet()},
    };
    for (const auto& [name, bytes] : images) {
        const std::string path = std::string(argv[1]) + "/" + name;
        if (!imagebuilder::writeFile(path, bytes)) {
            std::fprintf(stderr, "make_web_images: can't write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
