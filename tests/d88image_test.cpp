// Unit tests of the D88Image reader on images made by the test image builder:
// its byte order, the disk table of an image opened from a path, and the
// current disk. The other readers' tests lie beside it (d88image_*_test.cpp).

#include "d88image_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#endif

using namespace readertest;

// ---- Little-endian helpers ----

TEST(LittleEndian, AssemblesBytesInOrder)
{
    // 0xB0 + 0x02 * 256 = 176 + 512 = 688, the length of a disk header.
    const uint8_t size[] = {0xB0, 0x02, 0x00, 0x00};
    // With 0xFF as the highest byte the result needs all 32 bits, so it has to be assembled and
    // returned unsigned.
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
    // 687 is one byte short of a disk header, the longest file that can't hold a disk.
    for (size_t length : {size_t{0}, size_t{1}, size_t{687}}) {
        D88Image image;
        // open still succeeds: it reports whether the file could be opened, and an image without a
        // disk shows only in diskCount.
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
        // Every disk stores 688 as the offset of its track 0, so the reader has to add the disk's
        // own start: for disk 1 the track lies at 960 + 688 = 1648.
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
        // The last listed disk must be selectable and the index after it refused, so the count and
        // the table agree at their border.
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
    // Only the soft limit is lowered. The hard limit stays as it was, which lets the process raise
    // the soft one again below.
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
#endif
    // The loop stops at the first failure and the result is checked only after the limit is
    // restored, because the limit holds for the whole process and would reach later tests.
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
    // 700 bytes hold a whole header of zeros and 12 bytes more, so there is a disk to select but
    // its track table is empty.
    for (size_t length : {size_t{0}, size_t{700}}) {
        D88Image image;
        ASSERT_TRUE(image.open(writeImage(Bytes(length, 0)).c_str()));
        EXPECT_EQ(image.readError(), 0) << length;
        EXPECT_EQ(image.imageSize(), static_cast<int64_t>(length));
        ASSERT_EQ(image.selectDisk(0), length >= 688);
        uint8_t data[256];
        // Nothing is found in either case, for want of a disk or of a track. That gives 0 bytes,
        // and readError must not take it for a failed read.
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
    // A good image is opened first, so the checks below also show that a failed open doesn't leave
    // the earlier image in place.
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
    // Opening a FIFO blocks until its other end is opened too, so the writer needs a thread of its
    // own; in one thread the test would hang.
    std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY);
        // write may take fewer bytes than offered, so the loop goes on from where the last call
        // stopped. If the open failed, it doesn't run at all.
        for (size_t at = 0; fd >= 0 && at < file.size();) {
            const ssize_t wrote = ::write(fd, file.data() + at, file.size() - at);
            if (wrote <= 0)
                break;
            at += static_cast<size_t>(wrote);
        }
        ::close(fd);
    });
    D88Image image;
    // The result is kept and asserted only after the join. A failed ASSERT returns from the test,
    // and destroying a thread that is still joinable ends the process.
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
    // Going back to disk 0 after disk 1 works only from held bytes, since a pipe can't be read a
    // second time.
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), 0x11);
}

#endif

TEST(Open, NullPathClosesTheImage)
{
    D88Image image;
    ASSERT_TRUE(image.open(writeImage(namedDisk("A", 0x20).bytes()).c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    // A null path counts as success although nothing is open afterwards: the call is a plain
    // close, and the current disk goes with the image.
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
        // A std::string with an explicit length carries the NUL inside "AB\0CD" into the image;
        // built from the literal alone it would end at "AB".
        std::string stored;
        const char* expected;
    };
    // A name of 16 characters must come back whole, and the 17th character of the longer one is
    // dropped.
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
    // Index 1 is the first past this image's single disk and 64 the first past the largest table;
    // the extremes catch arithmetic done before the range check.
    for (int32_t index : {-1, 1, 64, INT32_MIN, INT32_MAX}) {
        // Disk 0 is selected anew in each round. Otherwise the rounds after the first would find
        // no current disk anyway and prove nothing about their own index.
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
    // The table made by open still lists two disks, but the file now ends at byte 1304, 344 bytes
    // into the second header. selectDisk has to notice this itself, and it drops disk 0 as the
    // current disk when it fails.
    EXPECT_FALSE(image.selectDisk(1));
    EXPECT_EQ(image.mediaType(), -1);
    EXPECT_STREQ(image.diskName(), "");
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), -1);
    // The first 960 bytes are unchanged, so the failure before must not keep the reader from using
    // disk 0 again.
    EXPECT_TRUE(image.selectDisk(0));
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), 0x11);
}
