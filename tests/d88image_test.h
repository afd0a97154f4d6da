// d88image_test.h -- what the unit tests of the D88Image reader share: an
// image file of each test's own, a disk of one sector, and the first byte of
// a sector read.

#ifndef D88_TESTS_D88IMAGE_TEST_H
#define D88_TESTS_D88IMAGE_TEST_H

#include "d88/d88image.h"
#include "image_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace readertest {

using namespace d88;

using imagebuilder::Bytes;
using imagebuilder::Disk;
using imagebuilder::Sector;
using imagebuilder::sector;

// Every test writes its image to a file of its own in the working directory.
inline std::string imagePath()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".d88";
    for (char& ch : name)
        if (ch == '/')
            ch = '_';
    return name;
}

inline std::string writeImage(const Bytes& bytes)
{
    const std::string path = imagePath();
    EXPECT_TRUE(imagebuilder::writeFile(path, bytes));
    return path;
}

inline Disk namedDisk(const std::string& name, uint8_t mediaType)
{
    Disk disk;
    disk.name = name;
    disk.mediaType = mediaType;
    disk.tracks[0] = {sector(0, 0, 1, 1, 1, 256, 0x11)};
    return disk;
}

// The first byte of sector (c, h, r, 1) on track t of the current disk, or -1.
inline int firstByte(D88Image& image, int32_t t, int32_t c, int32_t h, int32_t r)
{
    uint8_t data[256];
    if (image.readSector(t, c, h, r, 1, data, 256) != 256)
        return -1;
    return data[0];
}

}  // namespace readertest

#endif
