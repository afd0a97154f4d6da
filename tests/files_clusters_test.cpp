// Tests of the files library: what each cluster is (the first state that
// applies: unreadable, broken, shared, end, file, free, orphan), the files
// that reach it and its link byte; a file's tail against two chains that
// meet; the counts of a whole disk; the clusters more than one file reaches.

#include "files_test.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace filestest;

namespace {

// One cluster as a case expects it. The files are compared as a list, so a case names them lowest
// first. A link is expected even where the cluster can't be read whole: a short later sector
// leaves the F8 in the first sector of 05 readable, a cluster missing under a chain is given the
// number that led to it (40), and one missing in no chain is given 0.
struct Expected {
    int32_t cluster;
    ClusterState state;
    std::vector<int32_t> files;
    uint8_t link;
};

// A disk and the clusters of interest on it. Clusters a case doesn't list are not compared, so a
// case proves nothing about the rest of its disk.
struct StateCase {
    const char* what;
    Disk disk;
    std::vector<Expected> clusters;
};

// The chains are mapped first because the cluster map takes them as input: which files reach a
// cluster comes from there. Both calls must be given the same disk number, or the files named
// would belong to another disk.
DiskMap mapOf(D88Image& image, int32_t disk)
{
    return mapClusters(image, disk, mapChains(image, disk));
}

// The ASSERT lines leave this function but not the test that calls it, so a case whose image won't
// open is reported and the remaining cases still run.
void expectStates(const StateCase& c)
{
    SCOPED_TRACE(c.what);
    D88Image image;
    ASSERT_TRUE(image.openBytes(c.disk.bytes()));
    const DiskMap map = mapOf(image, 0);
    // This has to be an ASSERT: the loop below indexes the vector without a range check.
    ASSERT_EQ(map.clusters.size(), static_cast<size_t>(kHighestCluster));
    for (const Expected& e : c.clusters) {
        SCOPED_TRACE("cluster " + fileName(e.cluster));
        // Cluster numbers start at 1 and the vector at 0, so cluster 30 is entry 2F.
        const ClusterFacts& facts = map.clusters[static_cast<size_t>(e.cluster - 1)];
        EXPECT_EQ(facts.cluster, e.cluster);
        EXPECT_EQ(facts.state, e.state);
        EXPECT_EQ(facts.files, e.files);
        EXPECT_EQ(facts.link, e.link);
    }
}

// Broken belongs to the cluster that holds the bad link, not to the one it points at. With 1, 30,
// 31 and back to 30, it is 31 that is broken. With 2 running into 30, whose link is 0, it is 30,
// and 2 stays a plain file cluster. 9D is the first number above the highest cluster (9C), and C5
// lies between the clusters and the end marks, so neither is a link.
TEST(ClusterStates, EachState)
{
    // Cluster 40 lies on track 64 / 2 + 0 + 1 = 33, which is taken away whole. Cluster 1 stays
    // readable, so the chain is still followed to 40 and the missing cluster is listed under file
    // 1.
    const Disk missingLater = withoutTrack(linkedDisk({{1, 0x40}, {0x40, 0xF1}}), imagebuilder::clusterTrack(0x40));
    const StateCase cases[] = {
        {"a file of one cluster ends where it starts", linkedDisk({{1, 0xF1}}),
         {{1, ClusterState::End, {1}, 0xF1}, {2, ClusterState::Free, {}, 0}}},
        {"a chain: file, then end", linkedDisk({{1, 0x30}, {0x30, 0xF0}}),
         {{1, ClusterState::File, {1}, 0x30}, {0x30, ClusterState::End, {1}, 0xF0}}},
        {"a loop: its return is broken, where it returns to is not",
         linkedDisk({{1, 0x30}, {0x30, 0x31}, {0x31, 0x30}}),
         {{1, ClusterState::File, {1}, 0x30},
          {0x30, ClusterState::File, {1}, 0x31},
          {0x31, ClusterState::Broken, {1}, 0x30}}},
        {"a cluster linking to itself", linkedDisk({{1, 0x01}}), {{1, ClusterState::Broken, {1}, 0x01}}},
        {"an invalid link", linkedDisk({{3, 0x29}, {0x29, 0xC5}}),
         {{3, ClusterState::File, {3}, 0x29}, {0x29, ClusterState::Broken, {3}, 0xC5}}},
        {"an invalid link at the first cluster", linkedDisk({{3, 0x9D}}), {{3, ClusterState::Broken, {3}, 0x9D}}},
        {"a chain running into a cluster of link 0", linkedDisk({{2, 0x30}}),
         {{2, ClusterState::File, {2}, 0x30}, {0x30, ClusterState::Broken, {2}, 0x00}}},
        {"a chain running into a file number with no file", linkedDisk({{2, 0x05}}),
         {{5, ClusterState::Broken, {2}, 0x00}}},
        {"a cluster of a chain not there: unreadable, not broken", missingLater,
         {{1, ClusterState::File, {1}, 0x40}, {0x40, ClusterState::Unreadable, {1}, 0x40}}},
        {"a short sector in a file's last cluster: unreadable, not its end",
         withShortSector(linkedDisk({{5, 0xF8}}), 5, 4, 128), {{5, ClusterState::Unreadable, {5}, 0xF8}}},
        {"a sector missing in no chain", withoutSectors(linkedDisk({}), 0x9A, 5, 5),
         {{0x9A, ClusterState::Unreadable, {}, 0}, {0x99, ClusterState::Free, {}, 0}}},
        {"a track missing: both its clusters", withoutTrack(linkedDisk({}), 50),
         {{0x61, ClusterState::Unreadable, {}, 0}, {0x62, ClusterState::Unreadable, {}, 0}}},
        {"in no chain: free with link 0, orphan with any other",
         linkedDisk({{0x70, 0x71}, {0x71, 0xF1}, {0x27, 0xF2}, {0x9C, 0xC5}}),
         {{0x70, ClusterState::Orphan, {}, 0x71},
          {0x71, ClusterState::Orphan, {}, 0xF1},
          {0x27, ClusterState::Orphan, {}, 0xF2},
          {0x9C, ClusterState::Orphan, {}, 0xC5},
          {0x72, ClusterState::Free, {}, 0},
          {5, ClusterState::Free, {}, 0}}},
    };
    for (const StateCase& c : cases)
        expectStates(c);
}

// In the case of 004, 005 and 00C, 005 is a tail of both others; what makes 05 shared is that 004
// and 00C meet there and neither starts in the other's chain. In the loop of 4 and 5, file 4
// returns from 5 and file 5 returns from 4, so each cluster is the return of one of the chains and
// both are broken.
TEST(ClusterStates, TailsAndSharers)
{
    // A file whose first cluster lies in another file's chain is its tail:
    // the clusters both reach are theirs, not shared. Two chains that meet,
    // neither the other's tail, share every cluster from there on.
    const StateCase cases[] = {
        {"a file and its tail", linkedDisk({{0x10, 0x11}, {0x11, 0x64}, {0x64, 0xF1}}),
         {{0x10, ClusterState::File, {0x10}, 0x11},
          {0x11, ClusterState::File, {0x10, 0x11}, 0x64},
          {0x64, ClusterState::End, {0x10, 0x11}, 0xF1}}},
        {"a tail of a tail", linkedDisk({{1, 2}, {2, 3}, {3, 0xF1}}),
         {{2, ClusterState::File, {1, 2}, 3}, {3, ClusterState::End, {1, 2, 3}, 0xF1}}},
        {"two chains that meet: shared before end",
         linkedDisk({{0x0A, 0x50}, {0x0B, 0x50}, {0x50, 0x51}, {0x51, 0xF2}}),
         {{0x0A, ClusterState::File, {0x0A}, 0x50},
          {0x0B, ClusterState::File, {0x0B}, 0x50},
          {0x50, ClusterState::Shared, {0x0A, 0x0B}, 0x51},
          {0x51, ClusterState::Shared, {0x0A, 0x0B}, 0xF2}}},
        {"two chains that meet at the end mark", linkedDisk({{1, 0x30}, {2, 0x30}, {0x30, 0xF1}}),
         {{0x30, ClusterState::Shared, {1, 2}, 0xF1}}},
        {"a file, its tail, and a chain that meets them at the tail",
         linkedDisk({{4, 5}, {5, 0x30}, {0x30, 0xF3}, {0x0C, 5}}),
         {{4, ClusterState::File, {4}, 5},
          {0x0C, ClusterState::File, {0x0C}, 5},
          {5, ClusterState::Shared, {4, 5, 0x0C}, 0x30},
          {0x30, ClusterState::Shared, {4, 5, 0x0C}, 0xF3}}},
        {"two files, each the other's tail through a loop", linkedDisk({{4, 5}, {5, 4}}),
         {{4, ClusterState::Broken, {4, 5}, 5}, {5, ClusterState::Broken, {4, 5}, 4}}},
        {"chains that meet and loop: shared, and broken at the return",
         linkedDisk({{1, 0x30}, {2, 0x30}, {0x30, 0x31}, {0x31, 0x30}}),
         {{0x30, ClusterState::Shared, {1, 2}, 0x31}, {0x31, ClusterState::Broken, {1, 2}, 0x30}}},
        {"chains that meet at an invalid link: broken before shared",
         linkedDisk({{1, 0x30}, {2, 0x30}, {0x30, 0xC5}}), {{0x30, ClusterState::Broken, {1, 2}, 0xC5}}},
    };
    for (const StateCase& c : cases)
        expectStates(c);
}

TEST(ClusterStates, EveryStateOnTheDamagedDisk)
{
    // The builder's damaged disk (see image_builder.h): the sample's files,
    // two chains that meet, a loop, an invalid link, a link to 0, a file and
    // its tail, a sector missing in a chain and in none, a removed file.
    D88Image image;
    ASSERT_TRUE(image.openBytes(imagebuilder::damagedDisk().bytes()));
    const DiskMap map = mapOf(image, 0);
    ASSERT_EQ(map.clusters.size(), 156u);
    // The clusters that are not free, 29 of them. A change to the builder's damaged disk needs a
    // change here and in the counts below, which must still add up to 156.
    const std::vector<std::pair<int32_t, ClusterState>> states = {
        {0x01, ClusterState::End},        {0x03, ClusterState::File},   {0x2A, ClusterState::End},
        {0x05, ClusterState::File},       {0x30, ClusterState::File},   {0x31, ClusterState::File},
        {0x32, ClusterState::File},       {0x40, ClusterState::File},   {0x41, ClusterState::End},
        {0x08, ClusterState::End},        {0x0A, ClusterState::File},   {0x0B, ClusterState::File},
        {0x50, ClusterState::Shared},     {0x51, ClusterState::Shared}, {0x0C, ClusterState::File},
        {0x58, ClusterState::File},       {0x59, ClusterState::Broken}, {0x0D, ClusterState::File},
        {0x5C, ClusterState::Broken},     {0x0E, ClusterState::File},   {0x60, ClusterState::Broken},
        {0x10, ClusterState::File},       {0x11, ClusterState::File},   {0x64, ClusterState::End},
        {0x12, ClusterState::File},       {0x68, ClusterState::Unreadable}, {0x70, ClusterState::Orphan},
        {0x71, ClusterState::Orphan},     {0x9A, ClusterState::Unreadable},
    };
    // The loop goes over the whole disk and not just the list above, so a cluster wrongly taken
    // for something other than free fails too.
    for (int32_t a = 1; a <= kHighestCluster; ++a) {
        SCOPED_TRACE("cluster " + fileName(a));
        const ClusterFacts& facts = map.clusters[static_cast<size_t>(a - 1)];
        ClusterState expected = ClusterState::Free;
        for (const auto& [cluster, state] : states)
            if (cluster == a)
                expected = state;
        EXPECT_EQ(facts.cluster, a);
        EXPECT_EQ(facts.state, expected);
        // Two clusters lie on a track, the odd one from sector 1 and the even one from sector 9,
        // starting at track 2. Cluster 61 (97) gives 48 + 1 + 1 = 50 and cluster 62 (98) gives 49
        // + 0 + 1 = 50. The division must stay a whole-number one.
        EXPECT_EQ(facts.track, a / 2 + a % 2 + 1);
        EXPECT_EQ(facts.firstSector, a % 2 == 1 ? 1 : 9);
    }
    // Unreadable, broken, shared, end, file, free, orphan.
    const int32_t counts[kClusterStates] = {2, 3, 2, 5, 15, 127, 2};
    // The counts are indexed by the value of the state, so the order of the list above is the
    // order of the enum; a state added or moved there shifts these numbers.
    for (int32_t s = 0; s < kClusterStates; ++s)
        EXPECT_EQ(map.counts[s], counts[s]) << s;
    EXPECT_EQ(map.clusters[0x50 - 1].files, (std::vector<int32_t>{0x0A, 0x0B}));
    EXPECT_EQ(map.clusters[0x64 - 1].files, (std::vector<int32_t>{0x10, 0x11}));
    // A cluster that can't be read keeps the file that runs into it, so the map can still say
    // which file is hit.
    EXPECT_EQ(map.clusters[0x68 - 1].files, std::vector<int32_t>{0x12});
    EXPECT_EQ(map.clusters[0x59 - 1].link, 0x58);
    EXPECT_EQ(map.clusters[0x5C - 1].link, 0xC5);
    EXPECT_EQ(map.clusters[0x60 - 1].link, 0x00);
    EXPECT_EQ(map.clusters[0x70 - 1].link, 0x71);
}

TEST(ClusterStates, CountsOfWholeDisks)
{
    // Unreadable, broken, shared, end, file, free, orphan.
    using Counts = std::vector<int32_t>;
    // A single chain runs 1, 2, 3 up to 9C, and each file number is itself a cluster of it. Every
    // file is therefore a tail of the files below it, and no cluster counts as shared although
    // most are reached by many files. The cast is safe from wrapping because the largest link is
    // 9C; the last cluster takes the end mark FF.
    Disk everyCluster = imagebuilder::formattedDisk(80);
    for (int a = 1; a <= kHighestCluster; ++a)
        imagebuilder::setCluster(everyCluster, a,
                                 clusterOf({a, a < kHighestCluster ? static_cast<uint8_t>(a + 1) : uint8_t{0xFF}}));
    struct Case {
        const char* what;
        Bytes image;
        int32_t disk;
        Counts counts;
    };
    // With tracks 0 to 39 the last cluster present is 4C (76), on track 76 / 2 + 0 + 1 = 39. That
    // leaves 76 clusters free and 156 - 76 = 80 unreadable. Each row adds up to 156, since a
    // cluster has exactly one state.
    const Case cases[] = {
        {"a blank disk", imagebuilder::formattedDisk(80).bytes(), 0, {0, 0, 0, 0, 0, 156, 0}},
        {"one chain through every cluster, each file the tail of the one before", everyCluster.bytes(), 0,
         {0, 0, 0, 1, 155, 0, 0}},
        {"tracks 0 to 39 only", imagebuilder::formattedDisk(40).bytes(), 0, {80, 0, 0, 0, 0, 76, 0}},
        {"a disk that isn't there: every cluster unreadable", imagebuilder::formattedDisk(80).bytes(), 1,
         {156, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        D88Image image;
        ASSERT_TRUE(image.openBytes(c.image));
        // A disk number with no disk behind it still gives a full map of 156 entries, so a caller
        // can index it as for any other disk.
        const DiskMap map = mapOf(image, c.disk);
        // The counts are a plain array, so they are copied into a vector to be compared and
        // printed as a whole.
        EXPECT_EQ(Counts(map.counts, map.counts + kClusterStates), c.counts);
        ASSERT_EQ(map.clusters.size(), 156u);
    }
}

TEST(ClusterStates, ClustersReachedByMoreThanOneFile)
{
    // Tails count as well as chains that meet.
    D88Image image;
    ASSERT_TRUE(image.openBytes(
        linkedDisk({{0x0A, 0x50}, {0x0B, 0x50}, {0x50, 0xF2}, {0x10, 0x11}, {0x11, 0x64}, {0x64, 0xF1}, {1, 0xF1}})
            .bytes()));
    const DiskChains chains = mapChains(image, 0);
    using Shared = std::vector<std::pair<int32_t, std::vector<int32_t>>>;
    // The result is in order of cluster, not of file, and each list of files is in ascending
    // order. Cluster 1 is reached by file 1 alone and is left out.
    EXPECT_EQ(sharedClusters(chains), (Shared{{0x11, {0x10, 0x11}}, {0x50, {0x0A, 0x0B}}, {0x64, {0x10, 0x11}}}));
    EXPECT_TRUE(sharedClusters(DiskChains()).empty());
}

}  // namespace
