// Unit tests of the D88Image reader on images made by the test image builder.

#include "d88/d88image.h"
#include "image_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#endif

using namespace d88;

using imagebuilder::Bytes;
using imagebuilder::Disk;
using imagebuilder::Sector;
using imagebuilder::sector;

namespace {

// Every test writes its image to a file of its own in the working directory.
std::string imagePath()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".d88";
    for (char& ch : name)
        if (ch == '/')
            ch = '_';
    return name;
}

std::string writeImage(const Bytes& bytes)
{
    const std::string path = imagePath();
    EXPECT_TRUE(imagebuilder::writeFile(path, bytes));
    return path;
}

Disk namedDisk(const std::string& name, uint8_t mediaType)
{
    Disk disk;
    disk.name = name;
    disk.mediaType = mediaType;
    disk.tracks[0] = {sector(0, 0, 1, 1, 1, 256, 0x11)};
    return disk;
}

// The first byte of sector (c, h, r, 1) on track t of the current disk, or -1.
int firstByte(D88Image& image, int32_t t, int32_t c, int32_t h, int32_t r)
{
    uint8_t data[256];
    if (image.readSector(t, c, h, r, 1, data, 256) != 256)
        return -1;
    return data[0];
}

}  // namespace

// ---- Little-endian helpers ----

TEST(LittleEndian, AssemblesBytesInOrder)
{
    const uint8_t size[] = {0xB0, 0x02, 0x00, 0x00};
    const uint8_t high[] = {0x01, 0x02, 0x03, 0xFF};
    const uint8_t word[] = {0x00, 0x01};
    const uint8_t top[] = {0xFF, 0xFE};
    EXPECT_EQ(readLe32(size), 688u);
    EXPECT_EQ(readLe32(high), 0xFF030201u);
    EXPECT_EQ(readLe16(word), 256u);
    EXPECT_EQ(readLe16(top), 0xFEFFu);
}

// ---- The disk table ----

TEST(Open, MissingFileFails)
{
    D88Image image;
    EXPECT_FALSE(image.open("no-such-image.d88"));
    EXPECT_EQ(image.diskCount(), 0);
    EXPECT_FALSE(image.selectDisk(0));
}

TEST(Open, FileTooShortForAHeaderHasNoDisk)
{
    for (size_t length : {size_t{0}, size_t{1}, size_t{687}}) {
        D88Image image;
        ASSERT_TRUE(image.open(writeImage(Bytes(length, 0x55)).c_str())) << length;
        EXPECT_EQ(image.diskCount(), 0) << length;
        EXPECT_FALSE(image.selectDisk(0)) << length;
        EXPECT_EQ(image.mediaType(), -1);
    }
}

TEST(Open, OneDiskFillingTheFile)
{
    D88Image image;
    ASSERT_TRUE(image.open(writeImage(namedDisk("ONE", 0x20).bytes()).c_str()));
    EXPECT_EQ(image.diskCount(), 1);
    EXPECT_TRUE(image.selectDisk(0));
    EXPECT_FALSE(image.selectDisk(1));
}

TEST(Open, ConcatenatedDisksAreListedAtTheirStarts)
{
    const Bytes file = imagebuilder::concat({namedDisk("FIRST", 0x00).bytes(),
                                             namedDisk("SECOND", 0x10).bytes(),
                                             namedDisk("THIRD", 0x20).bytes()});
    D88Image image;
    ASSERT_TRUE(image.open(writeImage(file).c_str()));
    ASSERT_EQ(image.diskCount(), 3);
    const char* names[] = {"FIRST", "SECOND", "THIRD"};
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(image.selectDisk(i));
        EXPECT_STREQ(image.diskName(), names[i]);
        EXPECT_EQ(image.mediaType(), 0x10 * i);
        EXPECT_EQ(firstByte(image, 0, 0, 0, 1), 0x11);  // each disk's own track 0
    }
}

TEST(Open, SizeFieldsDecideTheTable)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> sizes;  // size fields of consecutive 688-byte-and-more disks
        int32_t expected;
    };
    // Each disk is a header plus one 272-byte track: 960 bytes.
    const Case cases[] = {
        {"size 0 lists the same disk 64 times", {0}, 64},
        {"size past the end of the file ends the table", {960, 5000, 960}, 2},
        {"more than 64 disks: the first 64", std::vector<uint32_t>(70, 960), 64},
        {"a size carrying the offset past 2^31 - 1 is the last disk", {960, 0xFFFFFC40u}, 2},
    };
    for (const Case& c : cases) {
        std::vector<Bytes> disks;
        for (uint32_t size : c.sizes) {
            Disk disk = namedDisk("D", 0);
            disk.sizeField = size;
            disks.push_back(disk.bytes());
        }
        D88Image image;
        ASSERT_TRUE(image.open(writeImage(imagebuilder::concat(disks)).c_str())) << c.what;
        EXPECT_EQ(image.diskCount(), c.expected) << c.what;
        EXPECT_TRUE(image.selectDisk(c.expected - 1)) << c.what;
        EXPECT_FALSE(image.selectDisk(c.expected)) << c.what;
    }
}

TEST(Open, ReopeningClosesTheEarlierImage)
{
    const std::string path = writeImage(namedDisk("A", 0).bytes());
    D88Image image;
#if defined(__unix__) || defined(__APPLE__)
    // Without closing, a few dozen opens would use up the descriptors.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
#endif
    bool opened = true;
    for (int i = 0; i < 500 && opened; ++i)
        opened = image.open(path.c_str());
#if defined(__unix__) || defined(__APPLE__)
    setrlimit(RLIMIT_NOFILE, &saved);
#endif
    EXPECT_TRUE(opened);
    EXPECT_EQ(image.diskCount(), 1);
}

TEST(Open, ShortAndEmptyFilesAreNoReadError)
{
    for (size_t length : {size_t{0}, size_t{700}}) {
        D88Image image;
        ASSERT_TRUE(image.open(writeImage(Bytes(length, 0)).c_str()));
        EXPECT_EQ(image.readError(), 0) << length;
        EXPECT_EQ(image.imageSize(), static_cast<int64_t>(length));
        ASSERT_EQ(image.selectDisk(0), length >= 688);
        uint8_t data[256];
        EXPECT_EQ(image.readSector(0, 0, 0, 1, 1, data, 256), 0);
        EXPECT_EQ(image.readError(), 0) << length;
    }
}

#if defined(__unix__) || defined(__APPLE__)

TEST(Open, DirectoryIsNotAnImage)
{
    const std::string path = imagePath() + ".directory";
    ::mkdir(path.c_str(), 0755);
    D88Image image;
    ASSERT_TRUE(image.open(writeImage(namedDisk("A", 0x20).bytes()).c_str()));
    EXPECT_FALSE(image.open(path.c_str()));
    EXPECT_EQ(image.readError(), EISDIR);
    EXPECT_EQ(image.imageSize(), -1);
    EXPECT_FALSE(image.selectDisk(0));
    ::rmdir(path.c_str());
}

TEST(Open, PipeIsReadWhole)
{
    // Two disks through a FIFO, as d88extract <(cat image.d88) gives them:
    // read whole, they read as from the file.
    const Bytes file = imagebuilder::concat({namedDisk("FIRST", 0x00).bytes(),
                                             namedDisk("SECOND", 0x10).bytes()});
    const std::string path = imagePath() + ".fifo";
    ::unlink(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY);
        for (size_t at = 0; fd >= 0 && at < file.size();) {
            const ssize_t wrote = ::write(fd, file.data() + at, file.size() - at);
            if (wrote <= 0)
                break;
            at += static_cast<size_t>(wrote);
        }
        ::close(fd);
    });
    D88Image image;
    const bool opened = image.open(path.c_str());
    writer.join();
    ::unlink(path.c_str());
    ASSERT_TRUE(opened);
    EXPECT_EQ(image.readError(), 0);
    EXPECT_EQ(image.imageSize(), static_cast<int64_t>(file.size()));
    ASSERT_EQ(image.byteCount(), file.size());  // held, as the bytes of openBytes are
    EXPECT_EQ(Bytes(image.bytes(), image.bytes() + image.byteCount()), file);
    ASSERT_EQ(image.diskCount(), 2);
    ASSERT_TRUE(image.selectDisk(1));
    EXPECT_STREQ(image.diskName(), "SECOND");
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), 0x11);
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), 0x11);
}

#endif

TEST(Open, NullPathClosesTheImage)
{
    D88Image image;
    ASSERT_TRUE(image.open(writeImage(namedDisk("A", 0x20).bytes()).c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_TRUE(image.open(nullptr));
    EXPECT_EQ(image.diskCount(), 0);
    EXPECT_EQ(image.mediaType(), -1);
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), -1);
    EXPECT_FALSE(image.selectDisk(0));
}

// ---- The current disk ----

TEST(SelectDisk, NewReaderHasNoDisk)
{
    D88Image image;
    EXPECT_EQ(image.diskCount(), 0);
    EXPECT_EQ(image.mediaType(), -1);
    EXPECT_STREQ(image.diskName(), "");
    EXPECT_FALSE(image.selectDisk(0));
}

TEST(SelectDisk, NameIsCutAtSixteenBytesOrTheFirstNul)
{
    struct Case {
        std::string stored;
        const char* expected;
    };
    const Case cases[] = {
        {"SHORT", "SHORT"},
        {"EXACTLY16CHARS!!", "EXACTLY16CHARS!!"},
        {"SEVENTEEN-CHARS!X", "SEVENTEEN-CHARS!"},
        {std::string("AB\0CD", 5), "AB"},
        {"\x83\x54\x83\x75", "\x83\x54\x83\x75"},  // Shift_JIS bytes come through as stored
    };
    for (const Case& c : cases) {
        D88Image image;
        ASSERT_TRUE(image.open(writeImage(namedDisk(c.stored, 0).bytes()).c_str()));
        ASSERT_TRUE(image.selectDisk(0));
        EXPECT_STREQ(image.diskName(), c.expected);
    }
}

TEST(SelectDisk, FailedIndexLeavesNoCurrentDisk)
{
    D88Image image;
    ASSERT_TRUE(image.open(writeImage(namedDisk("DISK", 0x20).bytes()).c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_EQ(image.mediaType(), 32);
    for (int32_t index : {-1, 1, 64, INT32_MIN, INT32_MAX}) {
        ASSERT_TRUE(image.selectDisk(0));
        EXPECT_FALSE(image.selectDisk(index)) << index;
        EXPECT_EQ(image.mediaType(), -1);
        EXPECT_STREQ(image.diskName(), "");
        EXPECT_EQ(firstByte(image, 0, 0, 0, 1), -1) << index;
    }
}

TEST(SelectDisk, HeaderCutOffAfterOpenFails)
{
    const Bytes file =
        imagebuilder::concat({namedDisk("A", 0).bytes(), namedDisk("B", 0x10).bytes()});
    const std::string path = writeImage(file);
    D88Image image;
    ASSERT_TRUE(image.open(path.c_str()));
    ASSERT_EQ(image.diskCount(), 2);
    ASSERT_TRUE(image.selectDisk(0));
    ASSERT_EQ(firstByte(image, 0, 0, 0, 1), 0x11);
    // The file shrinks after open: disk 1's header is cut in half.
    ASSERT_TRUE(imagebuilder::writeFile(
        path, Bytes(file.begin(), file.begin() + static_cast<long>(960 + 344))));
    EXPECT_FALSE(image.selectDisk(1));
    EXPECT_EQ(image.mediaType(), -1);
    EXPECT_STREQ(image.diskName(), "");
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), -1);
    EXPECT_TRUE(image.selectDisk(0));
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), 0x11);
}

// ---- The track check ----

TEST(TrackCheck, DecidesWhetherATrackCanBeRead)
{
    // Track 5 of this disk has the sector; the table is then bent per case.
    struct Case {
        const char* what;
        int32_t track;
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
    second.trackOffsets[0] = 4096;
    second.trackOffsets[1] = 688;  // the track as stored, still below the bound
    second.sizeField = 8192;
    const Bytes head = first.bytes();
    Bytes tail = second.bytes();
    const std::string path = imagePath();
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    bool ok = std::fwrite(head.data(), 1, 688, file) == 688 &&
              std::fseek(file, static_cast<long>(start), SEEK_SET) == 0 &&
              std::fwrite(tail.data(), 1, tail.size(), file) == tail.size() &&
              std::fseek(file, 4096 - static_cast<long>(tail.size()), SEEK_CUR) == 0 &&
              std::fwrite(tail.data() + 688, 1, 272, file) == 272;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::remove(path.c_str());
        GTEST_SKIP() << "no room for a sparse file of 2 GiB here";
    }
    D88Image image;
    ASSERT_TRUE(image.open(path.c_str()));
    ASSERT_EQ(image.diskCount(), 2);
    ASSERT_TRUE(image.selectDisk(1));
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
        const uint32_t k = (i * 977) % 1500;
        const auto c = static_cast<uint8_t>(k % 7), h = static_cast<uint8_t>(k % 5),
                   r = static_cast<uint8_t>(k % 256), n = static_cast<uint8_t>(k / 256);
        records.push_back(sector(c, h, r, n, 3000, 2, 0));
        records.back().data = {static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8)};
    }
    for (uint32_t i = 0; i < 1500; ++i) {
        records.push_back(records[i]);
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
    ASSERT_TRUE(image.selectDisk(1));
    EXPECT_EQ(firstByte(image, 2, 1, 0, 1), -1);
    EXPECT_EQ(firstByte(image, 2, 1, 0, 2), 0xAA);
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
    disk.tracks[0] = {sector(0, 0, 1, 1, 9, 256, 0x01), sector(0, 0, 2, 1, 9, 256, 0x02)};
    const Bytes whole = disk.bytes();
    struct Case {
        const char* what;
        size_t cut;  // bytes removed from the end
        int32_t r;
        int32_t expected;
    };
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
        for (size_t i = 0; i < s.data.size(); ++i)
            s.data[i] = static_cast<uint8_t>(i * static_cast<size_t>(r) + static_cast<size_t>(r));
        disk.tracks[0].push_back(s);
    }
    D88Image image;
    ASSERT_TRUE(image.open(writeImage(disk.bytes()).c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    std::vector<uint8_t> data(65535);
    for (int32_t r : {70, 1, 65, 64, 3, 70}) {
        ASSERT_EQ(image.readSector(0, 0, 0, r, 7, data.data(), 65535), 65535) << r;
        for (size_t i = 0; i < data.size(); ++i)
            ASSERT_EQ(data[i], static_cast<uint8_t>(i * static_cast<size_t>(r) +
                                                    static_cast<size_t>(r)))
                << r << " at " << i;
    }
    uint8_t ids[4 * 80];
    ASSERT_EQ(image.readSectorIds(0, ids, sizeof ids), 4 * 70);
    EXPECT_EQ(ids[4 * 69 + 2], 70);
}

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
    if (!imagebuilder::writeFile(path, disk.bytes()) || !image.open(path.c_str()) ||
        !image.selectDisk(0))
        return nullptr;
    return &image;
}

// The (track, R) of every 256-byte sector read into data.
std::vector<std::pair<int, int>> sectorsRead(const uint8_t* data, int32_t bytes)
{
    std::vector<std::pair<int, int>> out;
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
    struct Case {
        const char* what;
        int32_t track, c, h, r, wanted;
        int32_t expected;
        Run sectors;
    };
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

    image.setSectorRange(1, 5);
    // Starting above the last sector never wraps: R 7 to 16 of the same track.
    ASSERT_EQ(image.readSectors(4, 2, 0, 7, 1, data, 2560), 2560);
    EXPECT_EQ(sectorsRead(data, 2560).back(), std::make_pair(4, 16));
    // At R 5 it goes on at R 1 of the next track.
    ASSERT_EQ(image.readSectors(4, 2, 0, 4, 1, data, 768), 768);
    EXPECT_EQ(sectorsRead(data, 768),
              (std::vector<std::pair<int, int>>{{4, 4}, {4, 5}, {5, 1}}));

    image.setSectorRange(9, 16);
    ASSERT_EQ(image.readSectors(4, 2, 0, 16, 1, data, 512), 512);
    EXPECT_EQ(sectorsRead(data, 512), (std::vector<std::pair<int, int>>{{4, 16}, {5, 9}}));
}

TEST(ReadSectors, ShortSectorIsCopiedButNotCounted)
{
    Disk disk;
    disk.tracks[0] = {sector(0, 0, 1, 1, 3, 256, 0x01), sector(0, 0, 2, 1, 3, 128, 0x02),
                      sector(0, 0, 3, 1, 3, 256, 0x03)};
    D88Image image;
    ASSERT_TRUE(image.open(writeImage(disk.bytes()).c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    uint8_t data[768] = {};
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
    for (int32_t n : {-1, 24, 255, INT32_MAX})
        EXPECT_EQ(image.readSectors(0, 0, 0, 1, n, data, 256), 0) << n;
    // IDs no record can carry find nothing, whatever the sector range.
    image.setSectorRange(INT32_MIN, INT32_MAX);
    EXPECT_EQ(image.readSectors(INT32_MAX, INT32_MAX, 1, INT32_MAX, 1, data, 256), 0);
}

// ---- readSectorIds ----

TEST(ReadSectorIds, ListsIdsInStoredOrder)
{
    D88Image image;
    ASSERT_NE(openStandardDisk(image, 4, imagePath()), nullptr);
    uint8_t ids[80];
    ASSERT_EQ(image.readSectorIds(3, ids, 64), 64);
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
    std::memset(ids, 0xEE, sizeof ids);
    EXPECT_EQ(image.readSectorIds(0, ids, 6), 4);
    EXPECT_EQ(ids[4], 0xEE);
    EXPECT_EQ(image.readSectorIds(0, ids, -4), 0);
}

TEST(ReadSectorIds, CountZeroRunsOnToTheEndOfTheFile)
{
    Disk disk;
    disk.tracks[0] = {sector(0, 0, 1, 1, 0, 256, 0), sector(0, 0, 2, 1, 0, 256, 0),
                      sector(0, 0, 3, 1, 0, 256, 0)};
    const Bytes whole = disk.bytes();
    struct Case {
        const char* what;
        size_t cut;
        int32_t capacity, expected;
    };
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
    second.trackOffsets[9] = 5000;
    const Bytes file = imagebuilder::concat({namedDisk("A", 0).bytes(), second.bytes()});
    D88Image image;
    EXPECT_EQ(image.diskOffset(), 0);
    ASSERT_TRUE(image.open(writeImage(file).c_str()));
    ASSERT_TRUE(image.selectDisk(1));
    EXPECT_EQ(image.diskOffset(), 960);
    EXPECT_EQ(image.diskSize(), 960u);
    EXPECT_EQ(image.trackOffset(0), 688u);
    EXPECT_EQ(image.trackOffset(9), 5000u);
    EXPECT_EQ(image.trackOffset(1), 0u);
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
    ASSERT_EQ(image.readSectorHeaders(0, headers, sizeof headers), 32);
    EXPECT_EQ(headers[2], 1);
    EXPECT_EQ(readLe16(headers + 4), 2);
    EXPECT_EQ(readLe16(headers + 14), 256);
    EXPECT_EQ(headers[16 + 3], 2);
    EXPECT_EQ(readLe16(headers + 16 + 14), 512);
    EXPECT_EQ(image.readSectorHeaders(0, headers, 31), 16);  // whole headers only
    EXPECT_EQ(image.readSectorHeaders(1, headers, 48), 0);
}

// ---- Images held in memory ----

namespace {

// Two readers asked the same things in step: every answer is compared at
// once, and the first query whose answers differ is kept, with where it was
// asked.
class InStep {
public:
    InStep(D88Image& first, D88Image& second) : readers_{&first, &second} {}

    const std::string& difference() const { return difference_; }
    void at(std::string where) { where_ = std::move(where); }

    // query(reader) gives a number.
    template <typename Query>
    void ask(const char* what, Query query)
    {
        if (query(*readers_[0]) != query(*readers_[1]))
            note(what);
    }

    // query(reader, into, capacity) reads into a buffer of exactly capacity
    // bytes, filled with 0xA5 first: bytes written past the count it gives,
    // or not written, differ as well as the count.
    template <typename Query>
    void read(const char* what, int32_t capacity, Query query)
    {
        for (Bytes& buffer : buffers_)
            buffer.assign(static_cast<size_t>(capacity), 0xA5);
        if (query(*readers_[0], buffers_[0].data(), capacity) !=
                query(*readers_[1], buffers_[1].data(), capacity) ||
            buffers_[0] != buffers_[1])
            note(what);
    }

    D88Image& first() { return *readers_[0]; }

private:
    void note(const char* what)
    {
        if (difference_.empty())
            difference_ = where_ + " " + what;
    }

    D88Image* readers_[2];
    Bytes buffers_[2];
    std::string where_;
    std::string difference_;
};

// Asks both readers everything about each disk (and the disks just outside
// the table): the disk's fields, every track's table entry and listings, and
// for each record listed (the first 64 of a track) the sector whole, cut
// short, where it lies, and a run of sectors from it on; then a run of the
// standard layout from R 1 of each track into the next.
void askEverything(InStep& both)
{
    both.at("image");
    both.ask("imageSize", [](D88Image& image) { return image.imageSize(); });
    both.ask("diskCount", [](D88Image& image) { return image.diskCount(); });
    const int32_t disks = both.first().diskCount();
    for (int32_t d = -1; d <= disks; ++d) {
        both.at("disk " + std::to_string(d));
        both.ask("selectDisk", [d](D88Image& image) { return image.selectDisk(d); });
        both.ask("diskName", [](D88Image& image) { return std::string(image.diskName()); });
        both.ask("mediaType", [](D88Image& image) { return image.mediaType(); });
        both.ask("diskOffset", [](D88Image& image) { return image.diskOffset(); });
        both.ask("diskSize", [](D88Image& image) { return image.diskSize(); });
        for (int32_t t = -1; t <= kTrackCount; ++t) {
            both.at("disk " + std::to_string(d) + " track " + std::to_string(t));
            both.ask("trackOffset", [t](D88Image& image) { return image.trackOffset(t); });
            both.read("readSectorIds", 4 * 256, [t](D88Image& image, uint8_t* into, int32_t capacity) {
                return image.readSectorIds(t, into, capacity);
            });
            both.read("readSectorHeaders", 16 * 256, [t](D88Image& image, uint8_t* into, int32_t capacity) {
                return image.readSectorHeaders(t, into, capacity);
            });
            both.read("readSectors from R 1", 17 * 256, [t](D88Image& image, uint8_t* into, int32_t wanted) {
                return image.readSectors(t, t / 2, t % 2, 1, 1, into, wanted);
            });
            uint8_t headers[16 * 64];
            const int32_t listed = both.first().readSectorHeaders(t, headers, sizeof headers);
            for (int32_t i = 0; i + 16 <= listed; i += 16) {
                const int32_t c = headers[i], h = headers[i + 1], r = headers[i + 2], n = headers[i + 3];
                both.at("disk " + std::to_string(d) + " track " + std::to_string(t) + " ID " +
                        std::to_string(c) + "," + std::to_string(h) + "," + std::to_string(r) + "," +
                        std::to_string(n));
                const auto sector = [&](D88Image& image, uint8_t* into, int32_t capacity) {
                    return image.readSector(t, c, h, r, n, into, capacity);
                };
                // Room for the data size the record claims and a little more;
                // then less than that.
                both.read("readSector", readLe16(headers + i + 14) + 16, sector);
                both.read("readSector cut short", 100, sector);
                both.ask("locateSector", [&](D88Image& image) {
                    int64_t position = -1;
                    int32_t length = -1;
                    const bool found = image.locateSector(t, c, h, r, n, &position, &length);
                    return std::make_tuple(found, position, length);
                });
                both.read("readSectors", 600, [&](D88Image& image, uint8_t* into, int32_t wanted) {
                    return image.readSectors(t, c, h, r, n, into, wanted);
                });
            }
        }
    }
    both.at("image");
    both.ask("readError", [](D88Image& image) { return image.readError(); });
}


// The images the memory open is held against: the sample, several disks end
// to end, disks of other layouts, one image of each malformed kind, a track
// larger than the read buffer, records that end with the file, size fields
// that end the disk table each way, and files too short for a header.
std::vector<imagebuilder::NamedImage> comparedImages()
{
    std::vector<imagebuilder::NamedImage> images;
    const Disk sample = imagebuilder::sampleDisk();
    images.push_back({"sample", sample.bytes()});
    Disk chains = imagebuilder::formattedDisk(24);
    imagebuilder::placeFile(chains, {1, 0x27}, Bytes(3000, 0x31));
    imagebuilder::placeFile(chains, {3, 0x28, 0x05}, Bytes(5000, 0x32));
    std::vector<Bytes> several = {sample.bytes(), chains.bytes(), namedDisk("THIRD", 0x20).bytes()};
    for (const imagebuilder::NamedDisk& other : imagebuilder::otherLayouts()) {
        images.push_back({other.name, other.disk.bytes()});
        several.push_back(other.disk.bytes());
    }
    images.push_back({"several disks", imagebuilder::concat(several)});
    for (imagebuilder::NamedImage& image : imagebuilder::malformedImages(chains))
        images.push_back(std::move(image));

    Disk large;
    for (int r = 1; r <= 70; ++r)
        large.tracks[0].push_back(sector(0, 0, static_cast<uint8_t>(r), 7, 70, 65535, static_cast<uint8_t>(r)));
    images.push_back({"a track of 4.4 MiB", large.bytes()});

    // Records that end exactly where the file does: a header with no data,
    // and a header whose data is all cut off.
    Disk flush;
    flush.tracks[0] = {sector(0, 0, 1, 1, 2, 256, 0x01), sector(0, 0, 2, 1, 2, 0)};
    images.push_back({"an empty record last", flush.bytes()});
    flush.tracks[0][1].sizeField = 256;
    images.push_back({"a record with its data cut off", flush.bytes()});

    for (const std::vector<uint32_t>& sizes :
         {std::vector<uint32_t>{0}, {960, 5000, 960}, std::vector<uint32_t>(70, 960), {960, 0xFFFFFC40u}}) {
        std::vector<Bytes> disks;
        for (uint32_t size : sizes) {
            Disk disk = namedDisk("D", 0);
            disk.sizeField = size;
            disks.push_back(disk.bytes());
        }
        images.push_back({"size fields " + std::to_string(sizes.front()) + " and on", imagebuilder::concat(disks)});
    }
    for (size_t length : {size_t{0}, size_t{1}, size_t{687}, size_t{688}})
        images.push_back({std::to_string(length) + " bytes", Bytes(length, 0x55)});
    return images;
}

}  // namespace

TEST(OpenBytes, AnswersAsTheFileOfTheSameBytes)
{
    for (const imagebuilder::NamedImage& image : comparedImages()) {
        D88Image fromFile;
        ASSERT_TRUE(fromFile.open(writeImage(image.bytes).c_str())) << image.name;
        D88Image fromMemory;
        ASSERT_TRUE(fromMemory.openBytes(image.bytes)) << image.name;
        InStep both(fromFile, fromMemory);
        askEverything(both);
        // Again, on readers that have selected disks and built indexes before.
        askEverything(both);
        EXPECT_EQ(both.difference(), "") << image.name;
        EXPECT_EQ(fromMemory.readError(), 0) << image.name;
        EXPECT_EQ(fromMemory.imageSize(), static_cast<int64_t>(image.bytes.size())) << image.name;
    }
}

TEST(OpenBytes, TakesTheBytesOverWithoutACopy)
{
    Bytes file = imagebuilder::concat({namedDisk("FIRST", 0).bytes(), namedDisk("SECOND", 0x10).bytes()});
    const Bytes copy = file;
    const uint8_t* const held = file.data();
    D88Image image;
    ASSERT_TRUE(image.openBytes(std::move(file)));
    EXPECT_EQ(image.bytes(), held);
    ASSERT_EQ(image.byteCount(), copy.size());
    EXPECT_EQ(Bytes(image.bytes(), image.bytes() + image.byteCount()), copy);
    ASSERT_EQ(image.diskCount(), 2);
    ASSERT_TRUE(image.selectDisk(1));
    EXPECT_STREQ(image.diskName(), "SECOND");
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), 0x11);

    // Passed by name, the vector is copied and stays the caller's.
    Bytes kept = copy;
    ASSERT_TRUE(image.openBytes(kept));
    EXPECT_NE(image.bytes(), kept.data());
    EXPECT_EQ(kept, copy);
}

TEST(OpenBytes, OpeningReplacesTheImageBeforeEitherWay)
{
    const std::string path = writeImage(namedDisk("ON DISK", 0x20).bytes());
    D88Image image;
    ASSERT_TRUE(image.open(path.c_str()));
    EXPECT_EQ(image.bytes(), nullptr);
    EXPECT_EQ(image.byteCount(), 0u);
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), 0x11);

    Disk held = namedDisk("HELD", 0x10);
    held.tracks[0][0].data.assign(256, 0x77);
    ASSERT_TRUE(image.openBytes(held.bytes()));
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_STREQ(image.diskName(), "HELD");
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), 0x77);

    ASSERT_TRUE(image.open(path.c_str()));
    EXPECT_EQ(image.bytes(), nullptr);
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_STREQ(image.diskName(), "ON DISK");
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), 0x11);

    ASSERT_TRUE(image.openBytes(held.bytes()));
    EXPECT_TRUE(image.open(nullptr));
    EXPECT_EQ(image.bytes(), nullptr);
    EXPECT_EQ(image.imageSize(), -1);
    EXPECT_EQ(image.diskCount(), 0);
    EXPECT_FALSE(image.selectDisk(0));
}

TEST(OpenBytes, EmptyVectorIsAnImageWithNoDisk)
{
    D88Image image;
    ASSERT_TRUE(image.openBytes({}));
    EXPECT_EQ(image.diskCount(), 0);
    EXPECT_EQ(image.imageSize(), 0);
    EXPECT_EQ(image.readError(), 0);
    EXPECT_NE(image.bytes(), nullptr);  // held, though there is nothing to hold
    EXPECT_EQ(image.byteCount(), 0u);
    EXPECT_FALSE(image.selectDisk(0));
    EXPECT_EQ(image.mediaType(), -1);
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), -1);
}
