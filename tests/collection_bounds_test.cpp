// collection_bounds_test.cpp -- hostile archives read within their bounds,
// lowered here so that each case inflates a few MiB: a member that expands
// too far for its size, members that together expand too far for their
// archive (many small members of zeros in a bzip2 tar), an archive of too
// many entries; each one line where reading stops. The archives are written
// with libarchive's writer (built where the library reads archives).

#include "archive_writer.h"
#include "d88/collection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace d88;
using Bytes = std::vector<uint8_t>;

// Members (ASCII names) written by libarchive in format ("zip", "ustar"),
// compressed by filter ("" for none).
Bytes written(const std::vector<std::pair<std::string, Bytes>>& members, const char* format, const char* filter)
{
    return testarchive::writeArchive(members, [format, filter](archive* writer) {
        archive_write_set_format_by_name(writer, format);
        if (filter[0] != '\0')
            archive_write_add_filter_by_name(writer, filter);
    }, testarchive::Names::AsGiven);
}

// The results of reading bytes as the file name, within bounds.
std::vector<Result> readWithin(const std::string& name, const Bytes& bytes, const ArchiveBounds& bounds)
{
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    Input input;
    input.shown = name;
    input.path = path;
    std::vector<Result> results = readInput(input, false, bounds);
    std::filesystem::remove(path);
    return results;
}

// Each result as "PATH problem".
std::vector<std::string> shown(const std::vector<Result>& results)
{
    std::vector<std::string> out;
    for (const Result& result : results)
        out.push_back(result.shown + " " + name(result.problem));
    return out;
}

// size bytes of zeros with a byte of 1 every 64 KiB: what deflate squeezes
// about a thousandfold.
Bytes sparse(size_t size)
{
    Bytes bytes(size, 0);
    for (size_t at = 0; at < size; at += size_t{1} << 16)
        bytes[at] = 1;
    return bytes;
}

// The sum of the members' sizes at most 1,000 times the archive, at least
// the floor, at most the ceiling, with no overflow on any size.
TEST(CollectionBounds, ArchiveTotals)
{
    const struct {
        int64_t archive, total;
    } cases[] = {
        {0, kTotalFloor},
        {-5, kTotalFloor},
        {100 << 10, kTotalFloor},                           // 100 KiB: 97.6 MiB, under the floor
        {int64_t{1} << 20, int64_t{1000} << 20},            // 1 MiB: 1,000 MiB
        {int64_t{100} << 30, kLargestTotal},                // 100 GiB: the ceiling, 64 GiB
        {INT64_MAX, kLargestTotal},
    };
    for (const auto& c : cases)
        EXPECT_EQ(archiveTotal(c.archive), c.total) << c.archive;
    ArchiveBounds low;
    low.totalFloor = 10;
    low.totalRatio = 4;
    low.total = 100;
    EXPECT_EQ(archiveTotal(3, low), 12);
    EXPECT_EQ(archiveTotal(1, low), 10);
    EXPECT_EQ(archiveTotal(26, low), 100);
}

// Deflate's zeros past the floor are refused for their ratio; a member under
// the floor is read, at any ratio; the other members are read.
TEST(CollectionBounds, AMemberThatExpandsTooFar)
{
    ArchiveBounds bounds;
    bounds.ratioFloor = int64_t{1} << 20;
    const Bytes zip = written({{"zeros.d88", sparse(size_t{2} << 20)}, {"small.d88", sparse(size_t{1} << 20)}}, "zip", "");
    EXPECT_EQ(shown(readWithin("zeros.zip", zip, bounds)),
              (std::vector<std::string>{"zeros.zip//zeros.d88 ratio", "zeros.zip//small.d88 not_image"}));
}

// Many small members of zeros in a bzip2 tar (each 40 bytes or so): read
// until their sum passes the archive's total, then one line for the archive,
// and nothing of the rest.
TEST(CollectionBounds, MembersThatTogetherExpandTooFar)
{
    std::vector<std::pair<std::string, Bytes>> members;
    for (int i = 0; i < 40; ++i)
        members.emplace_back("z" + std::to_string(i) + ".d88", Bytes(size_t{256} << 10, 0));
    const Bytes tar = written(members, "ustar", "bzip2");
    ASSERT_LT(tar.size(), size_t{1} << 10);  // under 1 KiB: the floor is the total
    ArchiveBounds bounds;
    bounds.totalFloor = int64_t{1} << 20;
    std::vector<std::string> want;
    for (int i = 0; i < 5; ++i)  // 5 x 256 KiB passes 1 MiB
        want.push_back("zeros.tar.bz2//z" + std::to_string(i) + ".d88 not_image");
    want.push_back("zeros.tar.bz2 too_much");
    EXPECT_EQ(shown(readWithin("zeros.tar.bz2", tar, bounds)), want);
    Result result;
    result.problem = Problem::TooMuch;
    EXPECT_EQ(problemReason(result, Words(Language::English)),
              "its members expand to more than 1,000 times the archive (or 64 GiB): the rest were not read");
}

// Archives inside an archive share its total: each small bzip2 tar would
// be under a total of its own, but together they pass the outer one's; each
// stops where the sum passes it, in the same place on every run.
TEST(CollectionBounds, ArchivesInsideShareTheTotal)
{
    std::vector<std::pair<std::string, Bytes>> zeros;
    for (int i = 0; i < 3; ++i)
        zeros.emplace_back("z" + std::to_string(i) + ".d88", Bytes(size_t{256} << 10, 0));
    const Bytes tar = written(zeros, "ustar", "bzip2");
    const Bytes outer = written({{"a.tar.bz2", tar}, {"b.tar.bz2", tar}, {"c.tar.bz2", tar}}, "zip", "");
    ArchiveBounds bounds;
    bounds.totalFloor = int64_t{1} << 20;
    bounds.totalRatio = 1;
    const std::vector<std::string> want = {
        "outer.zip//a.tar.bz2//z0.d88 not_image", "outer.zip//a.tar.bz2//z1.d88 not_image",
        "outer.zip//a.tar.bz2//z2.d88 not_image", "outer.zip//b.tar.bz2//z0.d88 not_image",
        "outer.zip//b.tar.bz2//z1.d88 not_image", "outer.zip//b.tar.bz2 too_much",
        "outer.zip//c.tar.bz2//z0.d88 not_image", "outer.zip//c.tar.bz2 too_much"};
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(shown(readWithin("outer.zip", outer, bounds)), want);
}

// Entries past the most read: one line says the rest were not read.
TEST(CollectionBounds, TooManyEntries)
{
    std::vector<std::pair<std::string, Bytes>> members;
    for (int i = 0; i < 5; ++i)
        members.emplace_back("m" + std::to_string(i) + ".d88", Bytes(16, 0));
    ArchiveBounds bounds;
    bounds.entries = 3;
    EXPECT_EQ(shown(readWithin("many.zip", written(members, "zip", ""), bounds)),
              (std::vector<std::string>{"many.zip//m0.d88 none", "many.zip//m1.d88 none",
                                        "many.zip//m2.d88 none", "many.zip too_many"}));
    bounds.entries = 5;
    EXPECT_EQ(shown(readWithin("many.zip", written(members, "zip", ""), bounds)).back(), "many.zip//m4.d88 none");
    Result result;
    result.problem = Problem::TooMany;
    EXPECT_EQ(problemReason(result, Words(Language::English)), "it holds more than 100,000 entries: the rest were not read");
}

}  // namespace
