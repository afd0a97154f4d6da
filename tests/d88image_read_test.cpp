// Unit tests of the D88Image reader: whether a track can be read, and
// readSector, the lookup of one sector by its ID.

#include "d88image_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace readertest;

// ---- The track check ----

TEST(TrackCheck, DecidesWhetherATrackCanBeRead)
{
    // Track 5 of this disk has the sector; the table is then bent per case.
    struct Case {
        const char* what;
        int32_t track;
        // Optional because 0 is itself an offset to try; nullopt leaves the table as the disk
        // wrote it.
        std::optional<uint32_t> offsetOfTrack;  // replaces the offset of `track`
        bool readable;
    };
    const Case cases[] = {
        {"track 163 is in the table", 163, std::nullopt, true},
        {"track 0 with its offset", 0, std::nullopt, true},
        {"offset 0 means no track", 7, 0, false},
        {"offset past the disk size", 7, 100000, false},
        {"index 164 is outside the table", 164, std::nullopt, false},
        {"negative index", -1, std::nullopt, false},
        {"lowest index", INT32_MIN, std::nullopt, false},
    };
    for (const Case& c : cases) {
        Disk disk;
        // An index outside the table has no place in the disk, so the sector goes on track 5
        // instead. The disk then still holds a sector with the ID asked for, and the -1 has to
        // come from the index.
        const int32_t stored = c.track >= 0 && c.track < 164 ? c.track : 5;
        disk.tracks[stored] = {sector(0, 0, 1, 1, 1, 256, 0x42)};
        if (c.offsetOfTrack)
            disk.trackOffsets[stored] = *c.offsetOfTrack;
        D88Image image;
        ASSERT_TRUE(image.open(writeImage(disk.bytes()).c_str()));
        ASSERT_TRUE(image.selectDisk(0));
        EXPECT_EQ(firstByte(image, c.track, 0, 0, 1), c.readable ? 0x42 : -1) << c.what;
    }
}

TEST(TrackCheck, OffsetEqualToTheDiskSizeIsAccepted)
{
    // The disk's size ends where its track begins: the track lies just behind it.
    Disk disk;
    disk.tracks[0] = {sector(0, 0, 1, 1, 1, 256, 0x42)};
    // The size field and the track's offset are both 688, which pins the bound as offset <= size.
    // A strict comparison would lose this track.
    disk.sizeField = 688;
    D88Image image;
    ASSERT_TRUE(image.open(writeImage(disk.bytes()).c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), 0x42);
}

TEST(TrackCheck, TrackBeyondTwoGibibytesFails)
{
    // A sparse file: disk 1 starts just below 2^31 and its track lies past it.
    // Where long has 32 bits, the track is reached by a seek from there.
    const int64_t start = (int64_t{1} << 31) - 2048;
    Disk first;
    first.sizeField = static_cast<uint32_t>(start);
    Disk second;
    second.tracks[0] = {sector(0, 0, 1, 1, 1, 256, 0x42)};
    // Track 0 then lies at 2^31 - 2048 + 4096 = 2^31 + 2048. The offset is within the disk's size
    // field of 8192, so the size check lets it pass and the 2 GiB limit is what must refuse it.
    second.trackOffsets[0] = 4096;
    second.trackOffsets[1] = 688;  // the track as stored, still below the bound
    second.sizeField = 8192;
    const Bytes head = first.bytes();
    Bytes tail = second.bytes();
    const std::string path = imagePath();
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // The chain writes disk 0's header, jumps to disk 1 and writes its 960 bytes, then moves on
    // 4096 - 960 = 3136 bytes to repeat the 272-byte record at track 0's offset. The record is
    // really there, so the -1 expected below is not due to the end of the file.
    bool ok = std::fwrite(head.data(), 1, 688, file) == 688 &&
              std::fseek(file, static_cast<long>(start), SEEK_SET) == 0 &&
              std::fwrite(tail.data(), 1, tail.size(), file) == tail.size() &&
              std::fseek(file, 4096 - static_cast<long>(tail.size()), SEEK_CUR) == 0 &&
              std::fwrite(tail.data() + 688, 1, 272, file) == 272;
    // fclose comes first so that the file is closed even after a failed write, and its result
    // counts because buffered bytes may reach the disk only here.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        // GTEST_SKIP leaves the test at once, so the partial file has to go before it.
        std::remove(path.c_str());
        GTEST_SKIP() << "no room for a sparse file of 2 GiB here";
    }
    D88Image image;
    ASSERT_TRUE(image.open(path.c_str()));
    ASSERT_EQ(image.diskCount(), 2);
    ASSERT_TRUE(image.selectDisk(1));
    // Track 1 ends below 2^31 and shows that disk 1 itself was found, so the -1 for track 0 is the
    // limit's doing.
    EXPECT_EQ(firstByte(image, 1, 0, 0, 1), 0x42);
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), -1);
    std::remove(path.c_str());
}

// ---- readSector ----

TEST(ReadSector, FindsTheRecordWithAllFourIdValues)
{
    Disk disk;
    disk.tracks[4] = {
        sector(2, 0, 1, 1, 5, 256, 0xA1), sector(2, 0, 2, 2, 5, 512, 0xA2),
        sector(2, 0, 3, 1, 5, 256, 0xA3), sector(2, 0, 3, 1, 5, 256, 0xB3),  // duplicate ID
        sector(2, 0, 200, 1, 5, 256, 0xA5),
    };
    D88Image image;
    ASSERT_TRUE(image.open(writeImage(disk.bytes()).c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    struct Case {
        const char* what;
        int32_t c, h, r, n;
        int32_t expectedLength;
        int expectedByte;
    };
    // Expected length 0 means not found, and expected byte -1 that there is no byte to check. 200
    // - 256 is -56, which is the byte 200 read as signed, so that case catches a comparison that
    // is signed or cuts the argument to eight bits.
    const Case cases[] = {
        {"first record", 2, 0, 1, 1, 256, 0xA1},
        {"size code 2 record", 2, 0, 2, 2, 512, 0xA2},
        {"same C H R, size code differs", 2, 0, 2, 1, 0, -1},
        {"first of two equal IDs wins", 2, 0, 3, 1, 256, 0xA3},
        {"R above 127 compares unsigned", 2, 0, 200, 1, 256, 0xA5},
        {"negative R never matches", 2, 0, 200 - 256, 1, 0, -1},
        {"other cylinder", 3, 0, 1, 1, 0, -1},
        {"other head", 2, 1, 1, 1, 0, -1},
        {"missing R", 2, 0, 9, 1, 0, -1},
    };
    for (const Case& c : cases) {
        uint8_t data[1024] = {};
        EXPECT_EQ(image.readSector(4, c.c, c.h, c.r, c.n, data, sizeof data), c.expectedLength)
            << c.what;
        if (c.expectedByte >= 0) {
            EXPECT_EQ(data[0], c.expectedByte) << c.what;
        }
    }
}

TEST(ReadSector, LongTrackFindsTheFirstRecordOfEveryId)
{
    // 3,000 records in a scrambled order, IDs that differ in each of their
    // four bytes, every ID stored twice: the first copy holds the ID's number,
    // the second its complement.
    std::vector<Sector> records;
    for (uint32_t i = 0; i < 1500; ++i) {
        // 977 has no factor in common with 1500, so k takes every value from 0 to 1499 once: 0,
        // 977, 454 and so on. R and the size code together rebuild k. For 977 the ID is 4, 2, 209,
        // 3 and the data 0xD1 0x03.
        const uint32_t k = (i * 977) % 1500;
        const auto c = static_cast<uint8_t>(k % 7), h = static_cast<uint8_t>(k % 5),
                   r = static_cast<uint8_t>(k % 256), n = static_cast<uint8_t>(k / 256);
        records.push_back(sector(c, h, r, n, 3000, 2, 0));
        records.back().data = {static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8)};
    }
    for (uint32_t i = 0; i < 1500; ++i) {
        records.push_back(records[i]);
        // The complement differs from the first copy in the low byte for every k, as 0x2E against
        // 0xD1 for 977, so an answer from the second copy cannot pass.
        records.back().data = {static_cast<uint8_t>(~records[i].data[0]), 0};
    }
    Disk disk;
    disk.tracks[6] = records;
    disk.trackOffsets[7] = 688;  // shares track 6's records
    D88Image image;
    ASSERT_TRUE(image.open(writeImage(disk.bytes()).c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    for (int32_t track : {6, 7}) {
        for (uint32_t k = 0; k < 1500; ++k) {
            uint8_t data[2] = {};
            ASSERT_EQ(image.readSector(track, static_cast<int32_t>(k % 7), static_cast<int32_t>(k % 5),
                                       static_cast<int32_t>(k % 256), static_cast<int32_t>(k / 256),
                                       data, 2),
                      2)
                << k;
            ASSERT_EQ(data[0] | data[1] << 8, static_cast<int>(k)) << k;
        }
    }
    uint8_t data[2];
    // k stays below 1500, so the size codes end at 5. C, H and R of 0 do exist with size code 0,
    // and only the fourth value fails here.
    EXPECT_EQ(image.readSector(6, 0, 0, 0, 6, data, 2), 0);  // no such size code
}

TEST(ReadSector, LookupsFollowTheImageAndDiskNowCurrent)
{
    // Two images with their records at the same positions but different data,
    // and an image of two disks: what was looked up before never answers for
    // the image or the disk now current.
    Disk a;
    a.tracks[2] = {sector(1, 0, 1, 1, 1, 256, 0xAA)};
    Disk b = a;
    b.tracks[2][0].data.assign(256, 0xBB);
    Disk c = a;
    c.tracks[2][0].r = 2;
    D88Image image;
    const std::string first = writeImage(imagebuilder::concat({a.bytes(), c.bytes()}));
    const std::string second = imagePath() + ".second";
    ASSERT_TRUE(imagebuilder::writeFile(second, b.bytes()));
    ASSERT_TRUE(image.open(first.c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_EQ(firstByte(image, 2, 1, 0, 1), 0xAA);
    // Disk 1 has its record at the same offset from its start, but with R 2. An answer left over
    // from disk 0 would show as 0xAA for R 1.
    ASSERT_TRUE(image.selectDisk(1));
    EXPECT_EQ(firstByte(image, 2, 1, 0, 1), -1);
    EXPECT_EQ(firstByte(image, 2, 1, 0, 2), 0xAA);
    // Opened without closing the first image. The record lies at the same file position in both
    // files, so 0xBB shows that the data was read anew.
    ASSERT_TRUE(image.open(second.c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_EQ(firstByte(image, 2, 1, 0, 1), 0xBB);
    std::remove(second.c_str());
}

TEST(ReadSector, LocateSectorTellsWhereReadSectorReads)
{
    // The first matching record's data: where it starts and its size field.
    Disk disk;
    disk.tracks[2] = {sector(1, 0, 1, 1, 3, 256, 0xA1), sector(1, 0, 2, 1, 3, 300, 0xA2),
                      sector(1, 0, 2, 1, 3, 256, 0xB2)};
    const Bytes file = disk.bytes();
    D88Image image;
    ASSERT_TRUE(image.open(writeImage(file).c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    int64_t position = -1;
    int32_t length = -1;
    ASSERT_TRUE(image.locateSector(2, 1, 0, 2, 1, &position, &length));
    // The disk's header, the whole first record (16 + 256) and the second record's header add up
    // to 976. The length is the record's size field of 300, not the 256 bytes that its size code 1
    // stands for.
    EXPECT_EQ(position, 688 + 272 + 16);
    EXPECT_EQ(length, 300);
    EXPECT_EQ(file[static_cast<size_t>(position)], 0xA2);
    EXPECT_FALSE(image.locateSector(2, 1, 0, 3, 1, &position, &length));
    EXPECT_FALSE(image.locateSector(3, 1, 0, 1, 1, &position, &length));
    EXPECT_EQ(position, 688 + 272 + 16);  // unchanged by a sector not found
}

TEST(ReadSector, CopiesTheSmallerOfDataSizeAndCapacity)
{
    Disk disk;
    disk.tracks[0] = {sector(0, 0, 1, 1, 2, 128, 0x5A), sector(0, 0, 2, 1, 2, 256, 0x6B)};
    D88Image image;
    ASSERT_TRUE(image.open(writeImage(disk.bytes()).c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    struct Case {
        int32_t r, capacity, expected;
    };
    for (const Case& c : {Case{1, 256, 128}, Case{2, 100, 100}, Case{2, 256, 256},
                          Case{2, 0, 0}, Case{2, -5, 0}}) {
        uint8_t data[300];
        // 0xEE is neither record's fill, so a byte written past the returned count shows up.
        std::memset(data, 0xEE, sizeof data);
        EXPECT_EQ(image.readSector(0, 0, 0, c.r, 1, data, c.capacity), c.expected);
        const int32_t copied = c.expected;
        for (int32_t i = 0; i < 300; ++i)
            ASSERT_EQ(data[i], i < copied ? (c.r == 1 ? 0x5A : 0x6B) : 0xEE) << i;
    }
}

TEST(ReadSector, CountFieldsEndTheScan)
{
    struct Case {
        const char* what;
        std::vector<uint16_t> counts;  // count field of records R 1, 2, 3
        int32_t r;
        bool found;
    };
    // Each record's count decides whether the scan goes on from there. With {2, 9, 9} the first
    // count admits record 2, whose 9 then admits record 3; with {9, 1, 9} the 1 in record 2 ends
    // the scan before record 3.
    const Case cases[] = {
        {"count 3 reaches the third record", {3, 3, 3}, 3, true},
        {"count 2 stops before the third record", {2, 2, 2}, 3, false},
        {"a record with count 0 ends the scan", {3, 0, 3}, 3, false},
        {"count 0 ends the scan even at the ID asked for", {0, 3, 3}, 1, false},
        {"the count is read anew from every record", {9, 1, 9}, 3, false},
        {"a later count can extend the scan", {2, 9, 9}, 3, true},
    };
    for (const Case& c : cases) {
        Disk disk;
        for (uint8_t r = 1; r <= 3; ++r)
            disk.tracks[0].push_back(sector(0, 0, r, 1, c.counts[r - 1u], 256, r));
        D88Image image;
        ASSERT_TRUE(image.open(writeImage(disk.bytes()).c_str()));
        ASSERT_TRUE(image.selectDisk(0));
        EXPECT_EQ(firstByte(image, 0, 0, 0, c.r), c.found ? c.r : -1) << c.what;
    }
}

TEST(ReadSector, EndOfFileEndsTheScan)
{
    Disk disk;
    // A count of 9 promises more records than the two present, so that the file's end and not the
    // count stops the scan.
    disk.tracks[0] = {sector(0, 0, 1, 1, 9, 256, 0x01), sector(0, 0, 2, 1, 9, 256, 0x02)};
    const Bytes whole = disk.bytes();
    struct Case {
        const char* what;
        size_t cut;  // bytes removed from the end
        int32_t r;
        int32_t expected;
    };
    // Each record is 272 bytes. Cutting 56 leaves 200 of the second's 256 data bytes, and that
    // shorter length is returned. Cutting 264 leaves 8 bytes of its header: the four ID bytes are
    // there, but an incomplete header is no record.
    const Case cases[] = {
        {"data cut short: the bytes that arrived", 56, 2, 200},
        {"header cut short: not found", 256 + 8, 2, 0},
        {"past the last record: not found", 0, 3, 0},
    };
    for (const Case& c : cases) {
        D88Image image;
        ASSERT_TRUE(image.open(
            writeImage(Bytes(whole.begin(), whole.end() - static_cast<long>(c.cut))).c_str()));
        ASSERT_TRUE(image.selectDisk(0));
        uint8_t data[256];
        EXPECT_EQ(image.readSector(0, 0, 0, c.r, 1, data, 256), c.expected) << c.what;
    }
}

TEST(ReadSector, TrackLargerThanTheReadBuffer)
{
    // 70 records of almost 64 KiB make a track of 4.4 MiB, more than the
    // reader holds at once: lookups cross its buffer in headers and in data.
    Disk disk;
    for (int r = 1; r <= 70; ++r) {
        Sector s = sector(0, 0, static_cast<uint8_t>(r), 7, 70, 65535, 0);
        // Byte i is (i + 1) * r modulo 256, so 3, 6, 9 and on for record 3. The value depends on
        // both the record and the place in it, which lets a mixed or shifted copy be told from the
        // right one.
        for (size_t i = 0; i < s.data.size(); ++i)
            s.data[i] = static_cast<uint8_t>(i * static_cast<size_t>(r) + static_cast<size_t>(r));
        disk.tracks[0].push_back(s);
    }
    D88Image image;
    ASSERT_TRUE(image.open(writeImage(disk.bytes()).c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    std::vector<uint8_t> data(65535);
    // The order jumps from the end to the start and back and takes 65 before 64, so a lookup
    // cannot count on reading forward. Record 64 is the one that lies across 4 MiB.
    for (int32_t r : {70, 1, 65, 64, 3, 70}) {
        ASSERT_EQ(image.readSector(0, 0, 0, r, 7, data.data(), 65535), 65535) << r;
        for (size_t i = 0; i < data.size(); ++i)
            ASSERT_EQ(data[i], static_cast<uint8_t>(i * static_cast<size_t>(r) +
                                                    static_cast<size_t>(r)))
                << r << " at " << i;
    }
    // There is room for 80 IDs of four bytes, but the result counts just the 70 listed. R is the
    // third byte of an ID.
    uint8_t ids[4 * 80];
    ASSERT_EQ(image.readSectorIds(0, ids, sizeof ids), 4 * 70);
    EXPECT_EQ(ids[4 * 69 + 2], 70);
}
