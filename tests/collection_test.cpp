// collection_test.cpp -- the collection library beneath d88info --format:
// the reorder buffer keeps the serial order whatever thread ends first,
// each disk's facts are what the files library finds, and an archive's
// signature is told apart from a D88 header.

#include "d88/collection.h"
#include "image_builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace d88;

// Work that ends in an order of its own (later items often first): the
// results still come in the order of the items, each once, on the calling
// thread, for every number of threads.
TEST(CollectionOrder, ResultsComeInSerialOrderOnAnyNumberOfThreads)
{
    for (int32_t jobs : {1, 2, 3, 8, 64}) {
        SCOPED_TRACE(jobs);
        std::vector<size_t> delivered;
        std::atomic<int> running{0}, most{0};
        const std::thread::id caller = std::this_thread::get_id();
        inOrder(
            200, jobs,
            [&](size_t i) {
                const int now = ++running;
                for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                std::minstd_rand spin(static_cast<uint32_t>(i));
                volatile uint32_t sink = 0;
                for (uint32_t k = 0, n = (200 - static_cast<uint32_t>(i)) * 50 + static_cast<uint32_t>(spin() % 5000); k < n; ++k)
                    sink = sink + k;
                --running;
                return std::vector<size_t>{i, i * i};
            },
            [&](size_t i, std::vector<size_t> value) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                EXPECT_EQ(value, (std::vector<size_t>{i, i * i}));
                delivered.push_back(i);
            });
        ASSERT_EQ(delivered.size(), 200u);
        for (size_t i = 0; i < delivered.size(); ++i)
            EXPECT_EQ(delivered[i], i);
        EXPECT_LE(most.load(), jobs);
    }
}

// The facts of each disk: the files library's chains and layout, the
// tracks present, the size field and the name; a header that can't be read
// is there, unreadable.
TEST(CollectionFacts, EachDiskAsTheFilesLibraryFindsIt)
{
    imagebuilder::Disk first = imagebuilder::formattedDisk(80);
    first.name = "FIRST";
    imagebuilder::placeFile(first, {1, 0x27}, imagebuilder::Bytes(3000, 1));
    imagebuilder::placeFile(first, {2, 0x27}, imagebuilder::Bytes(3000, 2));  // meets file 1: shared
    imagebuilder::Disk second = imagebuilder::formattedDisk(40);
    second.name = "SECOND";
    imagebuilder::Bytes bytes = imagebuilder::concat({first.bytes(), second.bytes()});
    bytes.resize(bytes.size() + 100);  // the start of a header that can't be read whole
    D88Image image;
    image.openBytes(bytes);
    const std::vector<DiskFacts> facts = diskFacts(image);
    ASSERT_EQ(facts.size(), static_cast<size_t>(image.diskCount()));
    for (const DiskFacts& disk : facts) {
        SCOPED_TRACE(disk.index);
        ASSERT_EQ(disk.readable, image.selectDisk(disk.index));
        if (!disk.readable)
            continue;
        const DiskChains chains = mapChains(image, disk.index);
        int64_t length = 0;
        for (const FileChain& file : chains.files)
            length += file.length;
        EXPECT_EQ(disk.name, image.diskName());
        EXPECT_EQ(disk.size, image.diskSize());
        EXPECT_EQ(disk.files, static_cast<int32_t>(chains.files.size()));
        EXPECT_EQ(disk.bytes, length);
        EXPECT_EQ(disk.shared, static_cast<int32_t>(sharedClusters(chains).size()));
    }
    EXPECT_EQ(facts[0].name, "FIRST");
    EXPECT_EQ(facts[0].files, 2);
    EXPECT_EQ(facts[0].shared, 1);
    EXPECT_EQ(facts[0].tracks, 80);
    EXPECT_EQ(facts[1].name, "SECOND");
    EXPECT_EQ(facts[1].tracks, 40);
}

// An archive's signature is found even where the bytes also hold a header
// that looks like a D88 one (a stored archive of an image); fewer than 8
// bytes have none.
TEST(CollectionFacts, SignaturesBeforeTheD88Judgement)
{
    imagebuilder::Bytes lha = imagebuilder::formattedDisk(80).bytes();
    const std::string head("\x20\x00-lh0-", 7);
    std::copy(head.begin(), head.end(), lha.begin());
    EXPECT_TRUE(lookOf(lha.data(), lha.size(), static_cast<int64_t>(lha.size())).d88());
    EXPECT_EQ(signatureKind(lha.data(), lha.size()), ImageKind::Lha);
    EXPECT_EQ(signatureKind(lha.data(), 7), ImageKind::D88);
    const imagebuilder::Bytes gzip = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0};
    EXPECT_EQ(signatureKind(gzip.data(), gzip.size()), ImageKind::Gzip);
}

}  // namespace
