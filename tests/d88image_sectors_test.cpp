// Unit tests of the D88Image reader: readSectors, the runs of sectors across
// sides and cylinders; readSectorIds; the queries of the disk table and the
// sector headers for tools that show an image.

#include "d88image_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace readertest;

// ---- readSectors ----

namespace {

// A disk of standard tracks whose every sector is filled with its track index
// in byte 0 and R in byte 1.
D88Image* openStandardDisk(D88Image& image, int tracks, const std::string& path)
{
    Disk disk = imagebuilder::formattedDisk(tracks);
    for (auto& [t, sectors] : disk.tracks)
        for (Sector& s : sectors) {
            s.data[0] = static_cast<uint8_t>(t);
            s.data[1] = s.r;
        }
    // Each failing step ends in nullptr, so one ASSERT_NE covers the write, the open and the
    // selection. On success the caller gets back the address of its own image, and no ownership
    // passes.
    if (!imagebuilder::writeFile(path, disk.bytes()) || !image.open(path.c_str()) ||
        !image.selectDisk(0))
        return nullptr;
    return &image;
}

// The (track, R) of every 256-byte sector read into data.
std::vector<std::pair<int, int>> sectorsRead(const uint8_t* data, int32_t bytes)
{
    std::vector<std::pair<int, int>> out;
    // Only whole 256-byte chunks give a pair: 300 bytes give one, since a second would need 512.
    for (int32_t i = 0; i + 256 <= bytes; i += 256)
        out.emplace_back(data[i], data[i + 1]);
    return out;
}

}  // namespace

TEST(ReadSectors, WalksAcrossTracksSidesAndCylinders)
{
    D88Image image;
    ASSERT_NE(openStandardDisk(image, 8, imagePath()), nullptr);
    using Run = std::vector<std::pair<int, int>>;
    // track picks the entry of the track table, while c, h and r are the ID looked for on it. In
    // the rows that find data, track is 2 * c + h.
    struct Case {
        const char* what;
        int32_t track, c, h, r, wanted;
        int32_t expected;
        Run sectors;
    };
    // A run goes on by R and, after R 16, at R 1 of the next track index. From track 3, R 15, 1024
    // bytes are four sectors: R 15 and 16, then R 1 and 2 of track 4. Track 7 is the last of
    // eight, so the run from its R 16 ends after 256 of the 512 bytes wanted.
    const Case cases[] = {
        {"one cluster", 2, 1, 0, 1, 2048, 2048,
         {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8}}},
        {"side 1 to the next cylinder", 3, 1, 1, 15, 1024, 1024, {{3, 15}, {3, 16}, {4, 1}, {4, 2}}},
        {"side 0 to side 1", 2, 1, 0, 16, 512, 512, {{2, 16}, {3, 1}}},
        {"past the last track", 7, 3, 1, 16, 512, 256, {{7, 16}}},
        {"a missing first sector", 2, 1, 0, 17, 512, 0, {}},
        {"wrong side asked", 2, 1, 1, 1, 512, 0, {}},
        {"nothing wanted", 2, 1, 0, 1, 0, 0, {}},
        {"negative wanted", 2, 1, 0, 1, -256, 0, {}},
        {"a short last chunk counts", 2, 1, 0, 1, 300, 300, {{2, 1}}},
    };
    for (const Case& c : cases) {
        uint8_t data[4096] = {};
        const int32_t got = image.readSectors(c.track, c.c, c.h, c.r, 1, data, c.wanted);
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(sectorsRead(data, got), c.sectors) << c.what;
    }
}

TEST(ReadSectors, SectorRangeDecidesWhereATrackEnds)
{
    D88Image image;
    ASSERT_NE(openStandardDisk(image, 8, imagePath()), nullptr);
    uint8_t data[4096] = {};

    // The second value is the R after which a run leaves its track, the first the R at which it
    // enters the next. The end is met only by reaching exactly that R, so a run starting at 7
    // passes on to 16: ten sectors, 2560 bytes.
    image.setSectorRange(1, 5);
    // Starting above the last sector never wraps: R 7 to 16 of the same track.
    ASSERT_EQ(image.readSectors(4, 2, 0, 7, 1, data, 2560), 2560);
    EXPECT_EQ(sectorsRead(data, 2560).back(), std::make_pair(4, 16));
    // At R 5 it goes on at R 1 of the next track.
    ASSERT_EQ(image.readSectors(4, 2, 0, 4, 1, data, 768), 768);
    EXPECT_EQ(sectorsRead(data, 768),
              (std::vector<std::pair<int, int>>{{4, 4}, {4, 5}, {5, 1}}));

    // The next track is entered at the first R of the range, here 9, although its R 1 to 8 exist
    // too.
    image.setSectorRange(9, 16);
    ASSERT_EQ(image.readSectors(4, 2, 0, 16, 1, data, 512), 512);
    EXPECT_EQ(sectorsRead(data, 512), (std::vector<std::pair<int, int>>{{4, 16}, {5, 9}}));
}

TEST(ReadSectors, ShortSectorIsCopiedButNotCounted)
{
    Disk disk;
    // The middle sector's ID has size code 1, meaning 256 bytes, but only 128 are stored.
    disk.tracks[0] = {sector(0, 0, 1, 1, 3, 256, 0x01), sector(0, 0, 2, 1, 3, 128, 0x02),
                      sector(0, 0, 3, 1, 3, 256, 0x03)};
    D88Image image;
    ASSERT_TRUE(image.open(writeImage(disk.bytes()).c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    uint8_t data[768] = {};
    // The count stops at the first sector, and the 128 bytes of the second still land behind it.
    // The byte after them stays 0, so neither padding nor sector 3 was written there.
    EXPECT_EQ(image.readSectors(0, 0, 0, 1, 1, data, 768), 256);
    EXPECT_EQ(data[255], 0x01);
    EXPECT_EQ(data[256 + 127], 0x02);
    EXPECT_EQ(data[256 + 128], 0x00);
}

TEST(ReadSectors, SizeCodes)
{
    Disk disk;
    disk.tracks[0] = {sector(0, 0, 1, 0, 2, 128, 0x01), sector(0, 0, 2, 0, 2, 128, 0x02)};
    D88Image image;
    ASSERT_TRUE(image.open(writeImage(disk.bytes()).c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    uint8_t data[256] = {};
    EXPECT_EQ(image.readSectors(0, 0, 0, 1, 0, data, 256), 256);  // chunks of 128
    EXPECT_EQ(data[128], 0x02);
    // A chunk is 128 << n bytes. For n = 24 that is 2^31, one more than an int32_t holds, so such
    // codes must be refused before the size is worked out.
    for (int32_t n : {-1, 24, 255, INT32_MAX})
        EXPECT_EQ(image.readSectors(0, 0, 0, 1, n, data, 256), 0) << n;
    // IDs no record can carry find nothing, whatever the sector range.
    image.setSectorRange(INT32_MIN, INT32_MAX);
    // Track and R are both at INT32_MAX, and R is also the end of the range, so a step to the next
    // sector or track would overflow. The run has to end at the first lookup.
    EXPECT_EQ(image.readSectors(INT32_MAX, INT32_MAX, 1, INT32_MAX, 1, data, 256), 0);
}

// ---- readSectorIds ----

TEST(ReadSectorIds, ListsIdsInStoredOrder)
{
    D88Image image;
    ASSERT_NE(openStandardDisk(image, 4, imagePath()), nullptr);
    // Sixteen IDs of four bytes take 64 bytes. The 16 spare ones let a later call offer more room
    // than the track has IDs.
    uint8_t ids[80];
    ASSERT_EQ(image.readSectorIds(3, ids, 64), 64);
    // Each ID is stored as C, H, R, N. Track 3 is cylinder 1, side 1, and its sectors were laid
    // down with R 1 to 16 in order.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(ids[4 * i + 0], 1);
        EXPECT_EQ(ids[4 * i + 1], 1);
        EXPECT_EQ(ids[4 * i + 2], i + 1);
        EXPECT_EQ(ids[4 * i + 3], 1);
    }
    EXPECT_EQ(image.readSectorIds(3, ids, 80), 64);  // the track's count ends it
    EXPECT_EQ(image.readSectorIds(3, ids, 32), 32);  // the first eight IDs
    EXPECT_EQ(ids[4 * 7 + 2], 8);
    EXPECT_EQ(image.readSectorIds(3, ids, 0), 0);
    EXPECT_EQ(image.readSectorIds(4, ids, 64), 0);   // no such track
    EXPECT_EQ(image.readSectorIds(-1, ids, 64), 0);
}

TEST(ReadSectorIds, StoresOnlyWholeIdsThatFit)
{
    D88Image image;
    ASSERT_NE(openStandardDisk(image, 1, imagePath()), nullptr);
    uint8_t ids[12];
    // The filler differs from the C of track 0, which is 0, so a second ID begun in the two bytes
    // left over would show at ids[4].
    std::memset(ids, 0xEE, sizeof ids);
    EXPECT_EQ(image.readSectorIds(0, ids, 6), 4);
    EXPECT_EQ(ids[4], 0xEE);
    EXPECT_EQ(image.readSectorIds(0, ids, -4), 0);
}

TEST(ReadSectorIds, CountZeroRunsOnToTheEndOfTheFile)
{
    Disk disk;
    // The fifth argument is the sector count each header carries. With 0 there the track gives no
    // end of its own, and the listing goes from header to header until the buffer or the file
    // stops it.
    disk.tracks[0] = {sector(0, 0, 1, 1, 0, 256, 0), sector(0, 0, 2, 1, 0, 256, 0),
                      sector(0, 0, 3, 1, 0, 256, 0)};
    const Bytes whole = disk.bytes();
    struct Case {
        const char* what;
        size_t cut;
        int32_t capacity, expected;
    };
    // A record is a 16-byte header and 256 bytes of data. Cutting 266 bytes takes the third
    // record's data and 10 bytes of its header; the 6 left are no whole header, so two IDs, 8
    // bytes, remain.
    const Case cases[] = {
        {"capacity ends it", 0, 8, 8},
        {"the end of the file ends it", 0, 400, 12},
        {"a cut-off header is not listed", 256 + 10, 400, 8},
    };
    for (const Case& c : cases) {
        D88Image image;
        ASSERT_TRUE(image.open(
            writeImage(Bytes(whole.begin(), whole.end() - static_cast<long>(c.cut))).c_str()));
        ASSERT_TRUE(image.selectDisk(0));
        uint8_t ids[400];
        EXPECT_EQ(image.readSectorIds(0, ids, c.capacity), c.expected) << c.what;
    }
}

// ---- Queries for tools that show an image ----

TEST(Queries, CurrentDiskStartSizeAndTrackTable)
{
    Disk second = namedDisk("B", 0x10);
    // This offset lies far outside the 960-byte disk. trackOffset is expected to hand it out as
    // stored, so that a tool can show a damaged table.
    second.trackOffsets[9] = 5000;
    const Bytes file = imagebuilder::concat({namedDisk("A", 0).bytes(), second.bytes()});
    D88Image image;
    // Before any open the offset is 0, unlike the -1 that a refused selectDisk leaves at the end
    // of this test.
    EXPECT_EQ(image.diskOffset(), 0);
    ASSERT_TRUE(image.open(writeImage(file).c_str()));
    ASSERT_TRUE(image.selectDisk(1));
    // The first disk takes 688 bytes of header, 16 of sector header and 256 of data, so the second
    // starts at 960. Its track offsets count from that start, not from the start of the file.
    EXPECT_EQ(image.diskOffset(), 960);
    EXPECT_EQ(image.diskSize(), 960u);
    EXPECT_EQ(image.trackOffset(0), 688u);
    EXPECT_EQ(image.trackOffset(9), 5000u);
    EXPECT_EQ(image.trackOffset(1), 0u);
    // The table has 164 entries, 0 to 163. An index outside it gives 0, the same as an unused
    // entry.
    EXPECT_EQ(image.trackOffset(164), 0u);
    EXPECT_EQ(image.trackOffset(-1), 0u);
    EXPECT_FALSE(image.selectDisk(2));
    EXPECT_EQ(image.diskOffset(), -1);
    EXPECT_EQ(image.diskSize(), 0u);
}

TEST(Queries, SectorHeadersAreListedWhole)
{
    Disk disk;
    disk.tracks[0] = {sector(0, 0, 1, 1, 2, 256, 0), sector(0, 0, 2, 2, 2, 100, 0)};
    disk.tracks[0][1].sizeField = 512;  // the size field says more than there is
    D88Image image;
    ASSERT_TRUE(image.open(writeImage(disk.bytes()).c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    uint8_t headers[48];
    // Two headers of 16 bytes. The size field of the last one reaches past the stored data, which
    // must not keep its header from being listed.
    ASSERT_EQ(image.readSectorHeaders(0, headers, sizeof headers), 32);
    EXPECT_EQ(headers[2], 1);
    // Within a header, the 16-bit field at 4 is the track's sector count and the one at 14 the
    // data size.
    EXPECT_EQ(readLe16(headers + 4), 2);
    EXPECT_EQ(readLe16(headers + 14), 256);
    EXPECT_EQ(headers[16 + 3], 2);
    EXPECT_EQ(readLe16(headers + 16 + 14), 512);
    EXPECT_EQ(image.readSectorHeaders(0, headers, 31), 16);  // whole headers only
    EXPECT_EQ(image.readSectorHeaders(1, headers, 48), 0);
}
