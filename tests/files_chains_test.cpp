// Tests of the files library: how every chain ends (its clusters, its
// length, the kind, cluster and link byte of its end, whether it was read
// whole), which file numbers have a chain, and the walk itself.

#include "files_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace filestest;

namespace {

struct ChainCase {
    const char* what;
    Disk disk;
    int32_t number;
    std::vector<int32_t> clusters;
    int64_t length;
    ChainEnd end;
    bool whole;
    int32_t firstShort;
};

// The chain of `number` as a case expects it, walked on the disk given.
void expectChain(const ChainCase& c)
{
    SCOPED_TRACE(c.what);
    D88Image image;
    ASSERT_TRUE(image.openBytes(c.disk.bytes()));
    const DiskChains chains = mapChains(image, 0);
    ASSERT_TRUE(chains.haveDisk);
    const FileChain* chain = chainOf(chains, c.number);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->number, c.number);
    EXPECT_EQ(chain->clusters, c.clusters);
    EXPECT_EQ(chain->length, c.length);
    EXPECT_EQ(chain->end.kind, c.end.kind);
    EXPECT_EQ(chain->end.cluster, c.end.cluster);
    EXPECT_EQ(chain->end.link, c.end.link);
    EXPECT_EQ(chain->whole, c.whole);
    EXPECT_EQ(chain->firstShort, c.firstShort);
    // What it takes from each cluster: all 2,046 data bytes but at the last.
    for (size_t i = 0; i + 1 < c.clusters.size(); ++i)
        EXPECT_EQ(chain->readsAt(i), kClusterDataSize) << i;
    if (!c.clusters.empty()) {
        EXPECT_EQ(chain->readsAt(c.clusters.size() - 1),
                  c.length - static_cast<int64_t>(c.clusters.size() - 1) * kClusterDataSize);
    }

    // The file is that chain, with as many bytes.
    for (const DiskFile& file : extractFiles(image, 0)) {
        if (file.chain.number != c.number)
            continue;
        EXPECT_TRUE(file.chain == *chain);
        EXPECT_EQ(static_cast<int64_t>(file.bytes.size()), c.length);
    }
}

TEST(FileChains, EndMarks)
{
    // F0 yields nothing from its cluster; F1 to F8 yield k * 256 - 2 bytes;
    // F9 to FF yield more than the cluster holds, the bytes past it zeros.
    const ChainCase cases[] = {
        {"F0: no byte", linkedDisk({{1, 0xF0}}), 1, {1}, 0, {LinkKind::EndMark, 1, 0xF0}, true, 0},
        {"F1: one sector", linkedDisk({{1, 0xF1}}), 1, {1}, 254, {LinkKind::EndMark, 1, 0xF1}, true, 0},
        {"F8: the whole cluster", linkedDisk({{1, 0xF8}}), 1, {1}, 2046, {LinkKind::EndMark, 1, 0xF8}, true, 0},
        {"F9: one sector past it", linkedDisk({{1, 0xF9}}), 1, {1}, 2302, {LinkKind::EndMark, 1, 0xF9}, true, 0},
        {"FF: seven sectors past it", linkedDisk({{0x26, 0xFF}}), 0x26, {0x26}, 3838,
         {LinkKind::EndMark, 0x26, 0xFF}, true, 0},
        {"F0 at a later cluster: the clusters before it", linkedDisk({{1, 0x30}, {0x30, 0xF0}}), 1, {1, 0x30}, 2046,
         {LinkKind::EndMark, 0x30, 0xF0}, true, 0},
        {"F5 after three clusters, through the highest", linkedDisk({{0x0C, 0x27}, {0x27, 0x3C}, {0x3C, 0x9C}, {0x9C, 0xF5}}),
         0x0C, {0x0C, 0x27, 0x3C, 0x9C}, 3 * 2046 + 1278, {LinkKind::EndMark, 0x9C, 0xF5}, true, 0},
        {"FA after a cluster", linkedDisk({{2, 0x31}, {0x31, 0xFA}}), 2, {2, 0x31}, 2046 + 2558,
         {LinkKind::EndMark, 0x31, 0xFA}, true, 0},
    };
    for (const ChainCase& c : cases)
        expectChain(c);

    // The bytes: each cluster's data, and zeros past the last cluster.
    struct FileBytes {
        const char* what;
        std::vector<Link> chain;
        int k;
    };
    const FileBytes files[] = {
        {"F0", {{1, 0xF0}}, 0},
        {"F3", {{1, 0xF3}}, 3},
        {"F9", {{1, 0xF9}}, 9},
        {"FF", {{1, 0xFF}}, 15},
        {"FA after a cluster", {{1, 0x31}, {0x31, 0xFA}}, 10},
    };
    for (const FileBytes& f : files) {
        SCOPED_TRACE(f.what);
        D88Image image;
        ASSERT_TRUE(image.openBytes(linkedDisk(f.chain).bytes()));
        const Bytes bytes = bytesOf(image, f.chain.front().cluster);
        EXPECT_EQ(bytes, chainBytes(f.chain, f.k));
        const size_t data = static_cast<size_t>(kClusterDataSize);
        for (size_t i = f.chain.size() * data; i < bytes.size(); ++i)
            ASSERT_EQ(bytes[i], 0) << i;
        const size_t last = f.k == 0 ? 0 : static_cast<size_t>(f.k) * 256 - 2;
        EXPECT_EQ(bytes.size(), (f.chain.size() - 1) * data + last);
    }
}

TEST(FileChains, BrokenChains)
{
    // A chain without an end mark ends at the cluster whose link breaks it,
    // and yields the data of the clusters before that one.
    const ChainCase cases[] = {
        {"into a cluster whose link is 0", linkedDisk({{2, 0x30}}), 2, {2, 0x30}, 2046,
         {LinkKind::Empty, 0x30, 0x00}, true, 0},
        {"link 9D, the lowest out of range, at the first cluster", linkedDisk({{3, 0x9D}}), 3, {3}, 0,
         {LinkKind::OutOfRange, 3, 0x9D}, true, 0},
        {"link EF, the highest out of range, at a later cluster", linkedDisk({{3, 0x29}, {0x29, 0xEF}}), 3,
         {3, 0x29}, 2046, {LinkKind::OutOfRange, 0x29, 0xEF}, true, 0},
        {"link C5 after two clusters", linkedDisk({{4, 0x2B}, {0x2B, 0x2C}, {0x2C, 0xC5}}), 4, {4, 0x2B, 0x2C}, 4092,
         {LinkKind::OutOfRange, 0x2C, 0xC5}, true, 0},
        {"a loop back to an earlier cluster", linkedDisk({{1, 0x30}, {0x30, 0x31}, {0x31, 0x30}}), 1, {1, 0x30, 0x31},
         4092, {LinkKind::Loop, 0x31, 0x30}, true, 0},
        {"a loop back to the first cluster", linkedDisk({{1, 0x30}, {0x30, 0x01}}), 1, {1, 0x30}, 2046,
         {LinkKind::Loop, 0x30, 0x01}, true, 0},
        {"a first cluster that links to itself", linkedDisk({{1, 0x01}}), 1, {1}, 0, {LinkKind::Loop, 1, 0x01}, true, 0},
        {"a later cluster that links to itself", linkedDisk({{5, 0x40}, {0x40, 0x40}}), 5, {5, 0x40}, 2046,
         {LinkKind::Loop, 0x40, 0x40}, true, 0},
    };
    for (const ChainCase& c : cases)
        expectChain(c);
}

TEST(FileChains, ClustersNotReadWhole)
{
    // A cluster whose sectors aren't all found whole: the chain is not
    // whole, from the first such cluster on. A later cluster not there at all
    // keeps the bytes of the cluster before it, whose link names it: it reads
    // as linking to itself.
    const Disk laterMissing = withoutTrack(linkedDisk({{1, 0x40}, {0x40, 0xF1}}), imagebuilder::clusterTrack(0x40));
    const Disk laterHalf = withoutSectors(linkedDisk({{1, 0x30}, {0x30, 0xF8}}), 0x30, 5, 8);
    const Disk firstShort = withShortSector(linkedDisk({{5, 0xF8}}), 5, 4, 128);
    const Disk firstHalf = withoutSectors(linkedDisk({{3, 0xF8}}), 3, 5, 8);
    const Disk two = withoutSectors(withShortSector(linkedDisk({{1, 0x30}, {0x30, 0x31}, {0x31, 0xF1}}), 0x30, 2, 100),
                                    0x31, 3, 3);
    const Disk lastSector = withShortSector(linkedDisk({{7, 0x2D}, {0x2D, 0xF2}}), 0x2D, 8, 255);
    const ChainCase cases[] = {
        {"a later cluster not there", laterMissing, 1, {1, 0x40}, 2046, {LinkKind::Loop, 0x40, 0x40}, false, 0x40},
        {"a later cluster without its sectors 5 to 8", laterHalf, 1, {1, 0x30}, 4092, {LinkKind::EndMark, 0x30, 0xF8},
         false, 0x30},
        {"a first cluster with a short sector", firstShort, 5, {5}, 2046, {LinkKind::EndMark, 5, 0xF8}, false, 5},
        {"a first cluster without its sectors 5 to 8", firstHalf, 3, {3}, 2046, {LinkKind::EndMark, 3, 0xF8}, false, 3},
        {"two clusters short: the first is named", two, 1, {1, 0x30, 0x31}, 4092 + 254,
         {LinkKind::EndMark, 0x31, 0xF1}, false, 0x30},
        {"the last sector one byte short", lastSector, 7, {7, 0x2D}, 2046 + 510, {LinkKind::EndMark, 0x2D, 0xF2}, false,
         0x2D},
    };
    for (const ChainCase& c : cases)
        expectChain(c);

    // What a short cluster leaves in place of the sectors it lacks: the
    // bytes of the cluster before it, or zeros at the first cluster.
    D88Image image;
    ASSERT_TRUE(image.openBytes(laterHalf.bytes()));
    Bytes previous = clusterOf({1, 0x30});
    Bytes mixed = clusterOf({0x30, 0xF8});
    std::copy(previous.begin() + 1024, previous.end(), mixed.begin() + 1024);
    EXPECT_EQ(bytesOf(image, 1), imagebuilder::chainData({previous, mixed}, 8));
    ASSERT_TRUE(image.openBytes(firstHalf.bytes()));
    Bytes zeros = clusterOf({3, 0xF8});
    std::fill(zeros.begin() + 1024, zeros.end(), 0);
    EXPECT_EQ(bytesOf(image, 3), imagebuilder::chainData({zeros}, 8));
}

TEST(FileChains, WhichNumbersHaveAChain)
{
    // File numbers 1 to 38 whose first cluster's link is not 0. A first
    // cluster whose first sector is missing reads as zeros: no file. A
    // cluster past 38 with a link is no file number.
    const Disk disk = withoutSectors(
        linkedDisk({{2, 0xF1}, {3, 0xF1}, {5, 0x06}, {6, 0xF2}, {0x26, 0xF2}, {0x27, 0xF1}, {0x9C, 0xF1}}), 3, 1, 1);
    D88Image image;
    ASSERT_TRUE(image.openBytes(disk.bytes()));
    const DiskChains chains = mapChains(image, 0);
    std::vector<int32_t> numbers;
    for (const FileChain& chain : chains.files)
        numbers.push_back(chain.number);
    EXPECT_EQ(numbers, (std::vector<int32_t>{2, 5, 6, 0x26}));
    EXPECT_EQ(numbersOf(extractFiles(image, 0)), numbers);

    // A chain that runs through another file number leaves that one a file
    // of its own: 6 is 5's tail and a file too.
    ASSERT_NE(chainOf(chains, 5), nullptr);
    EXPECT_EQ(chainOf(chains, 5)->clusters, (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(chainOf(chains, 6)->clusters, std::vector<int32_t>{6});
}

TEST(FileChains, TheWalkRepeatsItsLastStep)
{
    D88Image image;
    ASSERT_TRUE(image.openBytes(linkedDisk({{1, 0x30}, {0x30, 0xF2}, {2, 0x9D}}).bytes()));
    ASSERT_TRUE(selectChainDisk(image, 0));
    std::vector<uint8_t> buffer(kClusterBufferSize, 0xEE);
    ChainWalk walk(image, buffer.data());

    walk.start(1);
    ClusterStep step = walk.next();
    EXPECT_EQ(step.kind, LinkKind::Next);
    EXPECT_EQ(step.cluster, 1);
    EXPECT_EQ(step.link, 0x30);
    EXPECT_TRUE(step.first);
    EXPECT_TRUE(step.whole);
    EXPECT_EQ(step.dataLength, kClusterDataSize);
    EXPECT_EQ(step.data, buffer.data() + 2);
    step = walk.next();
    EXPECT_EQ(step.kind, LinkKind::EndMark);
    EXPECT_EQ(step.cluster, 0x30);
    EXPECT_FALSE(step.first);
    EXPECT_EQ(step.dataLength, 510);
    // Once ended, the walk gives that step again.
    for (int i = 0; i < 3; ++i) {
        const ClusterStep again = walk.next();
        EXPECT_EQ(again.kind, LinkKind::EndMark);
        EXPECT_EQ(again.cluster, 0x30);
        EXPECT_EQ(again.link, 0xF2);
    }
    // The buffer holds the cluster past its 2,048 bytes as zeros.
    for (int32_t i = kClusterSize; i < kClusterBufferSize; ++i)
        ASSERT_EQ(buffer[static_cast<size_t>(i)], 0) << i;

    // Started again: a chain of its own, the set of visited clusters cleared.
    walk.start(0x30);
    step = walk.next();
    EXPECT_EQ(step.kind, LinkKind::EndMark);
    EXPECT_TRUE(step.first);
    walk.start(2);
    step = walk.next();
    EXPECT_EQ(step.kind, LinkKind::OutOfRange);
    EXPECT_EQ(step.dataLength, 0);
    EXPECT_EQ(walk.next().kind, LinkKind::OutOfRange);

    // A number that is no cluster: an empty chain, whatever it is asked,
    // also where a disk has a cluster 157 (track 80, sectors 1 to 8).
    Disk longer = imagebuilder::formattedDisk(84);
    imagebuilder::setCluster(longer, 157, clusterOf({157, 0xF1}));
    ASSERT_TRUE(image.openBytes(longer.bytes()));
    ASSERT_TRUE(selectChainDisk(image, 0));
    for (int32_t number : {0, -1, 157, 0x7FFFFFFF}) {
        walk.start(number);
        for (int i = 0; i < 2; ++i) {
            step = walk.next();
            EXPECT_EQ(step.kind, LinkKind::Empty) << number;
            EXPECT_EQ(step.cluster, number) << number;
            EXPECT_EQ(step.dataLength, 0) << number;
            EXPECT_FALSE(step.whole) << number;
        }
    }
}

}  // namespace
