// End-to-end tests of d88extract: chains become files, broken chains, the
// first disk alone, the sample.

#include "d88extract_e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace extracte2e;

namespace {

// ---- Chains ----

TEST_F(Extract, ChainsBecomeFiles)
{
    // 1: one cluster, end mark F8 (2,046 bytes).
    // 5 -> 7 (F3): 2,046 + 766 bytes; 7 is a file number too.
    // 9: F1, 254 bytes. 0A: FA, 2,046 bytes and 512 zeros. 0B: FF, 3,838 bytes.
    // 0C -> 0x27 -> 0x3C -> 0x9C (F5), over tracks 7 to 79 and both sides.
    // 0D: F0, an empty file. 0x26, the last file number, F2. 0x27 has a link
    // but is no file number.
    const Disk disk = diskWith({{0x01, 0xF8}, {0x05, 0x07}, {0x07, 0xF3}, {0x09, 0xF1},
                                {0x0A, 0xFA}, {0x0B, 0xFF}, {0x0C, 0x27}, {0x27, 0x3C},
                                {0x3C, 0x9C}, {0x9C, 0xF5}, {0x0D, 0xF0}, {0x26, 0xF2}});
    expectRun(disk, {"-d"}, "01 05 07 09 0A 0B 0C 0D 26 ",
              {{"001", data({{1, 0xF8}}, 8)},
               {"005", data({{5, 0x07}, {7, 0xF3}}, 3)},
               {"007", data({{7, 0xF3}}, 3)},
               {"009", data({{9, 0xF1}}, 1)},
               {"00A", data({{0x0A, 0xFA}}, 10)},
               {"00B", data({{0x0B, 0xFF}}, 15)},
               {"00C", data({{0x0C, 0x27}, {0x27, 0x3C}, {0x3C, 0x9C}, {0x9C, 0xF5}}, 5)},
               {"00D", Bytes()},
               {"026", data({{0x26, 0xF2}}, 2)}});

    // The lengths the end marks give, counted independently of the builder.
    const Tree found = tree({"image.d88"});
    const std::pair<const char*, size_t> lengths[] = {
        {"001", 2046}, {"005", 2812}, {"007", 766}, {"009", 254}, {"00A", 2558},
        {"00B", 3838}, {"00C", 3 * 2046 + 1278}, {"00D", 0}, {"026", 510}};
    for (const auto& [name, length] : lengths)
        EXPECT_EQ(found.at(name)->size(), length) << name;
    const Bytes& tenth = *found.at("00A");
    EXPECT_EQ(Bytes(tenth.begin() + 2046, tenth.end()), Bytes(512, 0));
}

TEST_F(Extract, BrokenChains)
{
    struct Case {
        const char* what;
        Disk disk;
        std::string out;
        Tree files;
    };
    Disk partialLater = diskWith({{1, 0x30}, {0x30, 0xF8}});
    // Cluster 0x30 is sectors 9-16 of track 25: its sectors 5-8 are R 13-16.
    partialLater.tracks[25].resize(12);
    Bytes mixed = cluster(0x30, 0xF8);
    const Bytes previous = cluster(1, 0x30);
    std::copy(previous.begin() + 1024, previous.end(), mixed.begin() + 1024);

    // Cluster 3 (R 1-8 of track 3) lacks its sectors 5-8; file 2 comes just before.
    Disk partialFirst = diskWith({{2, 0xF8}, {3, 0xF8}});
    partialFirst.tracks[3].erase(partialFirst.tracks[3].begin() + 4,
                                 partialFirst.tracks[3].begin() + 8);
    Bytes zeroTail = cluster(3, 0xF8);
    std::fill(zeroTail.begin() + 1024, zeroTail.end(), 0);

    Disk missingTrack = diskWith({{1, 0x40}});
    missingTrack.tracks.erase(33);  // cluster 0x40

    Case cases[] = {
        {"invalid link at the first cluster", diskWith({{5, 0xA0}, {6, 0xF1}}),
         "05 " + invalidLink(0x05, 0xA0) + "06 ",
         {{"005", Bytes()}, {"006", data({{6, 0xF1}}, 1)}}},
        {"invalid link at a later cluster", diskWith({{3, 0x29}, {0x29, 0xC5}}),
         "03 " + invalidLink(0x29, 0xC5), {{"003", data({{3, 0x29}, {0x29, 0xC5}}, 0)}}},
        {"lowest invalid link", diskWith({{3, 0x9D}}), "03 " + invalidLink(0x03, 0x9D),
         {{"003", Bytes()}}},
        {"a chain running into an empty cluster", diskWith({{2, 0x30}, {4, 0xF1}}),
         "02 " + invalidLink(0x30, 0x00) + "04 ",
         {{"002", data({{2, 0x30}, {0x30, 0}}, 0)}, {"004", data({{4, 0xF1}}, 1)}}},
        {"a loop back to an earlier cluster", diskWith({{1, 0x30}, {0x30, 0x31}, {0x31, 0x30}}),
         "01 " + loop(0x31, 0x30), {{"001", data({{1, 0x30}, {0x30, 0x31}, {0x31, 0}}, 0)}}},
        {"a cluster linking to itself", diskWith({{1, 0x01}}), "01 " + loop(0x01, 0x01),
         {{"001", Bytes()}}},
        {"a later cluster that isn't there", missingTrack, "01 " + loop(0x40, 0x40),
         {{"001", data({{1, 0x40}, {0x40, 0}}, 0)}}},
        {"end mark F0 at a later cluster", diskWith({{1, 0x30}, {0x30, 0xF0}}), "01 ",
         {{"001", data({{1, 0x30}, {0x30, 0xF0}}, 0)}}},
        {"a later cluster half there keeps the previous bytes", partialLater, "01 ",
         {{"001", imagebuilder::chainData({previous, mixed}, 8)}}},
        {"a first cluster half there reads zeros", partialFirst, "02 03 ",
         {{"002", data({{2, 0xF8}}, 8)}, {"003", imagebuilder::chainData({zeroTail}, 8)}}},
        {"overlapping chains are not detected", diskWith({{2, 0x03}, {3, 0xF8}}), "02 03 ",
         {{"002", data({{2, 0x03}, {3, 0xF8}}, 8)}, {"003", data({{3, 0xF8}}, 8)}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(work()))
            fs::remove_all(entry.path());
        expectRun(c.disk, {"-d"}, c.out, c.files);
    }
}

TEST_F(Extract, OnlyTheFirstDiskIsRead)
{
    Disk second = diskWith({{1, 0xF2}, {2, 0xF3}});
    second.name = "SECOND";
    const Bytes image = imagebuilder::concat({diskWith({{1, 0xF1}}).bytes(), second.bytes()});
    expectRunOn(image, {"-d"}, "01 ", "", 0, {{"001", data({{1, 0xF1}}, 1)}});
}

TEST_F(Extract, TheSample)
{
    const Bytes image = sampleImage();
    ASSERT_FALSE(image.empty());
    std::string out;
    const Tree files = sampleFiles("FILE", &out);
    expectRunOn(image, {}, out, "", 0, files);
}

}  // namespace
