// Tests of the files library: what else a plan changes (files not given whose
// chains meet a planned one, and the first cluster where what they read
// changes), and the check of a new image read back: as planned, a planned
// file not back, another file changed, no such disk.

#include "files_test.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace filestest;

namespace {

// 004 runs 04 05 30, 005 runs 05 30, 00C runs 0C 05 30: three chains that meet.
const std::vector<Link> kMeeting = {{4, 0x05}, {5, 0x30}, {0x30, 0xF3}, {0x0C, 0x05}, {1, 0xF1}};

Bytes old004() { return chainBytes({{4, 0x05}, {5, 0x30}, {0x30, 0xF3}}, 3); }
Bytes old005() { return chainBytes({{5, 0x30}, {0x30, 0xF3}}, 3); }

Bytes changedAt(Bytes content, size_t i)
{
    content[i] = static_cast<uint8_t>(content[i] ^ 0xFF);
    return content;
}

TEST(InsertPlan, SharedChanges)
{
    struct Case {
        const char* what;
        std::vector<InsertFile> files;
        std::vector<SharedChange> shared;
    };
    const Bytes whole005 = old005();
    const Bytes firstCluster005(whole005.begin(), whole005.begin() + 2046);
    const Case cases[] = {
        {"new bytes in cluster 05", {{5, pattern(2812, 9)}}, {{4, 5, 5}, {0x0C, 5, 5}}},
        {"new bytes in cluster 30 only", {{5, changedAt(old005(), 2100)}}, {{4, 0x30, 5}, {0x0C, 0x30, 5}}},
        {"005 cut to one cluster: the link of 05 changes", {{5, pattern(100, 9)}}, {{4, 5, 5}, {0x0C, 5, 5}}},
        {"005 cut to its first cluster's bytes: only the link of 05 changes",
         {{5, firstCluster005}}, {{4, 5, 5}, {0x0C, 5, 5}}},
        {"005 as it was", {{5, old005()}}, {}},
        {"004 cut to one cluster: what it no longer reaches is not written", {{4, pattern(100, 9)}}, {}},
        {"004 changed in its own cluster: the others read the same", {{4, changedAt(old004(), 10)}}, {}},
        {"004 and 005 changed alike: 00C changes, by the first of them",
         {{4, changedAt(old004(), 2046 + 10)}, {5, changedAt(old005(), 10)}}, {{0x0C, 5, 4}}},
        {"a file of no other chain", {{1, pattern(254, 9)}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        D88Image image;
        ASSERT_TRUE(image.openBytes(linkedDisk(kMeeting).bytes()));
        const InsertPlan plan = planInsert(image, 0, c.files, false);
        ASSERT_TRUE(plan.goes());
        ASSERT_EQ(plan.shared.size(), c.shared.size());
        for (size_t i = 0; i < c.shared.size(); ++i) {
            EXPECT_EQ(plan.shared[i].number, c.shared[i].number) << i;
            EXPECT_EQ(plan.shared[i].cluster, c.shared[i].cluster) << i;
            EXPECT_EQ(plan.shared[i].by, c.shared[i].by) << i;
        }
        // The files that change with it are not held to what they were.
        D88Image written;
        ASSERT_TRUE(written.openBytes(patchedImage(image, plan)));
        EXPECT_EQ(checkInsert(written, 0, plan).kind, CheckKind::Ok);
    }
}

// Where byte `at` of cluster a lies in the image image reads.
size_t positionOf(D88Image& image, int32_t cluster, int32_t at)
{
    int64_t position = 0;
    int32_t length = 0;
    const int32_t t = clusterTrack(cluster);
    EXPECT_TRUE(image.locateSector(t, t / 2, t % 2, clusterFirstSector(cluster) + at / 256, 1, &position, &length));
    return static_cast<size_t>(position) + static_cast<size_t>(at % 256);
}

TEST(InsertCheck, WhatComesBack)
{
    // Files 001 and 004 are planned: 004 keeps its length and shares 2C with
    // 00C. 002 and 003 are not given and share nothing.
    const Disk disk =
        linkedDisk({{1, 0xF1}, {2, 0x30}, {0x30, 0xF2}, {3, 0xF3}, {4, 0x2C}, {0x0C, 0x2C}, {0x2C, 0xF1}});
    const Bytes original = disk.bytes();
    D88Image image;
    ASSERT_TRUE(image.openBytes(original));
    const InsertPlan plan = planInsert(image, 0, {{1, pattern(100, 1)}, {4, pattern(2300, 2)}}, false);
    ASSERT_TRUE(plan.goes());
    const Bytes patched = patchedImage(image, plan);
    ASSERT_FALSE(patched.empty());

    struct Change {
        int32_t cluster;
        int32_t at;  // byte of the cluster, 1 for its link
    };
    struct Case {
        const char* what;
        Bytes base;
        std::vector<Change> changes;
        CheckKind kind;
        int32_t number;
    };
    const Case cases[] = {
        {"the new image as planned", patched, {}, CheckKind::Ok, 0},
        {"the old image", original, {}, CheckKind::NotAsPlanned, 1},
        {"a byte of a planned file", patched, {{1, 2}}, CheckKind::NotAsPlanned, 1},
        {"a byte of the second planned file", patched, {{4, 300}}, CheckKind::NotAsPlanned, 4},
        {"both planned files: the first is named", patched, {{4, 300}, {1, 2}}, CheckKind::NotAsPlanned, 1},
        {"a planned file's end mark", patched, {{1, 1}}, CheckKind::NotAsPlanned, 1},
        {"the last byte of a planned file", patched, {{1, 255}}, CheckKind::NotAsPlanned, 1},
        {"a byte past what a planned file holds", patched, {{1, 256}}, CheckKind::Ok, 0},
        {"another file's byte", patched, {{3, 2}}, CheckKind::OtherChanged, 3},
        {"another file's later cluster", patched, {{0x30, 500}}, CheckKind::OtherChanged, 2},
        {"another file's link", patched, {{3, 1}}, CheckKind::OtherChanged, 3},
        {"two other files: the lower is named", patched, {{3, 2}, {2, 2}}, CheckKind::OtherChanged, 2},
        {"a file that shares a planned cluster is not held to what it was", patched, {{0x0C, 2}}, CheckKind::Ok, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = c.base;
        for (const Change& change : c.changes) {
            const size_t at = positionOf(image, change.cluster, change.at);
            bytes[at] = static_cast<uint8_t>(bytes[at] ^ 0x01);
        }
        D88Image written;
        ASSERT_TRUE(written.openBytes(bytes));
        const InsertCheck check = checkInsert(written, 0, plan);
        EXPECT_EQ(check.kind, c.kind);
        EXPECT_EQ(check.number, c.number);
    }

    // A planned cluster comes back whole: a sector of it that 001 doesn't
    // read, its size field made 128, is found short.
    Bytes shortSector = patched;
    const size_t sizeField = positionOf(image, 1, 4 * 256) - 2;
    shortSector[sizeField] = 128;
    shortSector[sizeField + 1] = 0;
    D88Image cut;
    ASSERT_TRUE(cut.openBytes(shortSector));
    EXPECT_EQ(checkInsert(cut, 0, plan).kind, CheckKind::NotAsPlanned);
    EXPECT_EQ(checkInsert(cut, 0, plan).number, 1);

    // No such disk in the new image.
    D88Image written;
    ASSERT_TRUE(written.openBytes(patched));
    EXPECT_EQ(checkInsert(written, 1, plan).kind, CheckKind::Unreadable);
    EXPECT_EQ(checkInsert(written, -1, plan).kind, CheckKind::Unreadable);
    ASSERT_TRUE(written.openBytes(Bytes(100, 0)));
    EXPECT_EQ(checkInsert(written, 0, plan).kind, CheckKind::Unreadable);
}

TEST(InsertCheck, PatchedImageOfBytesTooShort)
{
    // The patches of a plan made for another image: a new image only where
    // the bytes reach the end of the last patch.
    const Bytes original = linkedDisk({{1, 0xF1}, {0x26, 0xF1}}).bytes();
    D88Image image;
    ASSERT_TRUE(image.openBytes(original));
    const InsertPlan plan = planInsert(image, 0, {{0x26, pattern(300, 1)}}, false);
    ASSERT_TRUE(plan.goes());
    ASSERT_FALSE(plan.patches.empty());
    const Patch& last = plan.patches.back();
    const size_t end = static_cast<size_t>(last.position) + last.bytes.size();
    ASSERT_LT(end, original.size());
    for (const size_t length : {end, end - 1, size_t{0}}) {
        D88Image other;
        ASSERT_TRUE(other.openBytes(Bytes(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length))));
        EXPECT_EQ(patchedImage(other, plan).size(), length == end ? end : 0u) << length;
    }
}

// Track 11's record of sector 1 says it holds 256 bytes but stores 32, and
// lies last in its track: the rest of what it reads is track 12's first
// record, header and data, whose byte 1 is the end mark (F0) of 015. Byte 47
// of 013 (cluster 13, on track 11) is that byte.
Disk overlappingDisk()
{
    Disk disk = linkedDisk({{0x13, 0xF1}, {0x15, 0xF0}});
    std::vector<imagebuilder::Sector>& track = disk.tracks[11];
    imagebuilder::Sector first = track.front();
    track.erase(track.begin());
    first.data.resize(32);
    first.sizeField = 256;
    track.push_back(first);
    return disk;
}

TEST(InsertCheck, RecordsThatOverlap)
{
    // A plan's patches go where the reader finds each sector; where records
    // overlap, writing one file changes another, and the check sees it.
    D88Image image;
    ASSERT_TRUE(image.openBytes(overlappingDisk().bytes()));
    Bytes content = bytesOf(image, 0x13);
    ASSERT_EQ(content.size(), 254u);
    ASSERT_EQ(content[47], 0xF0);
    content[47] = 0x15;  // 015 would link to itself

    struct Case {
        const char* what;
        std::vector<InsertFile> files;
        CheckKind kind;
        int32_t number;
    };
    const Case cases[] = {
        {"013 alone: 015, not given, no longer ends", {{0x13, content}}, CheckKind::OtherChanged, 0x15},
        {"013 and 015: 015's end mark, written after, undoes 013's byte", {{0x13, content}, {0x15, {}}},
         CheckKind::NotAsPlanned, 0x13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InsertPlan plan = planInsert(image, 0, c.files, false);
        ASSERT_TRUE(plan.goes());
        EXPECT_TRUE(plan.shared.empty());
        EXPECT_EQ(plan.unplaced, 0);
        D88Image written;
        ASSERT_TRUE(written.openBytes(patchedImage(image, plan)));
        const InsertCheck check = checkInsert(written, 0, plan);
        EXPECT_EQ(check.kind, c.kind);
        EXPECT_EQ(check.number, c.number);
    }
}

}  // namespace
