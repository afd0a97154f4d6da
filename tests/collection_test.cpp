// collection_test.cpp -- the collection library beneath d88info --format:
// the reorder buffer keeps the serial order whatever thread ends first,
// each disk's facts are what the files library finds, an archive's
// signature is told apart from a D88 header, and the rules of members (names,
// refusals, depth) that the archives read here and the page's zips share.

#include "d88/collection.h"
#include "image_builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <random>
#include <set>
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

// Names no tool takes as a path, and names that only look like them.
TEST(CollectionRules, UnsafeMemberNames)
{
    const struct {
        std::string name;
        bool unsafe;
    } cases[] = {
        {"a.d88", false}, {"dir/a.d88", false}, {"a..b.d88", false}, {"..a", false}, {"a/..b/c", false},
        {"", true}, {"/a.d88", true}, {"\\a.d88", true}, {"C:a.d88", true}, {"a/../b", true}, {"..", true},
        {"a\\..\\b", true}, {"a/..", true}, {"a\x01" "b", true}, {"a\x7F", true}, {std::string("a\0b", 3), true},
        // escapes (escapedText) are no separators, but for a backslash's own
        {"\\xFF.d88", false}, {"..\\x83", false}, {"\\x83..", false}, {"\\x5Cx41", true}, {"..\\x5Cx41", true},
        {"a\\x5C..", true}, {"a\\x5C..\\x5Cb", true}, {"a\\x5C..b", false}, {"\\x83\\..", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unsafeMemberName(c.name), c.unsafe) << c.name;
}

// Too large before the ratio; the ratio only past its floor, by integer
// division, a member stored in no byte counted as stored in one.
TEST(CollectionRules, MemberRefusals)
{
    const struct {
        int64_t stored, size;
        Problem want;
    } cases[] = {
        {1, kLargestInput, Problem::Ratio},
        {kLargestInput, kLargestInput, Problem::None},
        {kLargestInput, kLargestInput + 1, Problem::TooLarge},
        {0, kRatioFloor, Problem::None},
        {16, kRatioFloor, Problem::None},
        {16, kRatioFloor + 1000, Problem::Ratio},
        {0, kRatioFloor + 1, Problem::Ratio},
        {(kRatioFloor + 1) / kLargestRatio, kRatioFloor + 1, Problem::None},
        {kRatioFloor / kLargestRatio, kRatioFloor + kLargestRatio - 1, Problem::None},   // 100.0005...: 100
        {(kRatioFloor + 1) / (kLargestRatio + 1), kRatioFloor + 1, Problem::Ratio},
    };
    for (const auto& c : cases)
        EXPECT_EQ(memberRefusal(c.stored, c.size), c.want) << c.stored << " " << c.size;
}

// A zip entry's name: UTF-8 by its flag, else Shift_JIS, or the Unicode
// path field whose CRC-32 is the stored name's (the last such one).
TEST(CollectionRules, ZipMemberNames)
{
    const auto field = [](const std::string& path, uint32_t crc, uint8_t version = 1) {
        std::string bytes = {'\x75', '\x70', static_cast<char>(5 + path.size()), '\0', static_cast<char>(version)};
        for (int k = 0; k < 4; ++k)
            bytes += static_cast<char>(crc >> (8 * k));
        return bytes + path;
    };
    const auto name = [](uint32_t flags, const std::string& stored, const std::string& extra) {
        return zipMemberName(flags, stored, reinterpret_cast<const uint8_t*>(extra.data()), extra.size());
    };
    const std::string sjis = "\x83\x5C.d88";  // ソ.d88
    const uint32_t crc = 0xE4AB5A8B;            // of those bytes
    EXPECT_EQ(name(0, sjis, ""), "\xE3\x82\xBD.d88");
    EXPECT_EQ(zipMemberName(0, sjis, nullptr, 0), "\xE3\x82\xBD.d88");
    EXPECT_EQ(name(0x0800, "\xE3\x82\xBD.d88", ""), "\xE3\x82\xBD.d88");
    EXPECT_EQ(name(0, sjis, field("path.d88", crc)), "path.d88");
    EXPECT_EQ(name(0, sjis, field("path.d88", crc ^ 1)), "\xE3\x82\xBD.d88") << "another name's field";
    EXPECT_EQ(name(0, sjis, field("path.d88", crc, 2)), "\xE3\x82\xBD.d88") << "a version it doesn't read";
    EXPECT_EQ(name(0x0800, sjis, field("path.d88", crc)), "\\x83\\.d88") << "the flag wins; bytes that are no UTF-8, escaped";
    const std::string zip64 = std::string("\x01\x00\x08\x00", 4) + std::string(8, '\xFF');
    EXPECT_EQ(name(0, sjis, zip64 + field("a.d88", crc) + field("b.d88", crc)), "b.d88");
    std::string cut = field("path.d88", crc);
    cut.pop_back();
    EXPECT_EQ(name(0, sjis, cut), "\xE3\x82\xBD.d88") << "a field past the extra field";
}

// The walk's order: each part by its bytes, unsigned, a directory's entries
// before its parent's next entry.
TEST(CollectionRules, WalkOrder)
{
    struct Case {
        const char* a;
        const char* b;
    };
    // a comes before b, never the other way round.
    const Case before[] = {
        {"A.d88", "a.d88"},          // by bytes: upper case first
        {"a/z.d88", "a.d88"},        // a directory's entries before its parent's next entry
        {"x/a", "x/a.b"},
        {"a/b/c", "a/c"},
        {"a", "a/b"},                // fewer parts first
        {"", "a"},
        {"ab", "b"},
        {"b.d88", "\xE3\x82\xBD.d88"},  // UTF-8 bytes as unsigned values
        {"z", "\xC3\xA9"},
        {"\xEF\xBF\xBF", "\xF0\x90\x80\x80"},  // U+FFFF before U+10000, unlike UTF-16
    };
    for (const Case& c : before) {
        EXPECT_TRUE(walkBefore(c.a, c.b)) << c.a << " before " << c.b;
        EXPECT_FALSE(walkBefore(c.b, c.a)) << c.b << " after " << c.a;
    }
    for (const char* same : {"", "a", "a/b", "\xE3\x82\xBD"})
        EXPECT_FALSE(walkBefore(same, same)) << same;
}

// The name of a member whose archive gives no encoding, and the escapes
// that let every name be matched back to its bytes.
TEST(CollectionRules, MemberNamesAndEscapes)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string name;     // memberName
        std::string escaped;  // escapedText
    };
    const std::vector<Case> cases = {
        {"ASCII", "plain.d88", "plain.d88", "plain.d88"},
        {"UTF-8", "\xE3\x82\xBD\xE8\xA1\xA8.d88", "\xE3\x82\xBD\xE8\xA1\xA8.d88", "\xE3\x82\xBD\xE8\xA1\xA8.d88"},
        {"Shift_JIS, a 5C trail byte", "\x83\x5C\x95\x5C.d88", "\xE3\x82\xBD\xE8\xA1\xA8.d88", "\\x83\\\\x95\\.d88"},
        {"half-width kana", "\xCA\xDD.d88", "\xEF\xBE\x8A\xEF\xBE\x9D.d88", "\\xCA\\xDD.d88"},
        {"EUC-JP that Shift_JIS reads", "\xA5\xB2.d88", "\xEF\xBD\xA5\xEF\xBD\xB2.d88", "\\xA5\\xB2.d88"},
        {"EUC-JP that reads as UTF-8", "\xC9\xBD.d88", "\xC9\xBD.d88", "\xC9\xBD.d88"},
        {"EUC-JP that reads as neither", "\xA5\xB2\xA1\xBC\xA5\xE0.d88", "\\xA5\\xB2\\xA1\\xBC\\xA5\\xE0.d88",
         "\\xA5\\xB2\\xA1\\xBC\\xA5\\xE0.d88"},
        {"neither", "\xFF\xFE.d88", "\\xFF\\xFE.d88", "\\xFF\\xFE.d88"},
        {"a lead byte cut short", "a\x83", "a\\x83", "a\\x83"},
        {"a UTF-8 character cut short, that Shift_JIS reads", "\xE3\x82.d88", "\xE7\xB9\xA7.d88", "\\xE3\\x82.d88"},
        {"a UTF-8 character cut short, that it doesn't", "\xF0\x9F\x98", "\\xF0\\x9F\\x98", "\\xF0\\x9F\\x98"},
        {"an overlong form, read as Shift_JIS", "\xC0\xAF", "\xEF\xBE\x80\xEF\xBD\xAF", "\\xC0\\xAF"},
        {"a backslash that reads as an escape", "a\\x41.d88", "a\\x5Cx41.d88", "a\\x5Cx41.d88"},
        {"backslashes that don't", "a\\b\\x4g\\xab\\", "a\\b\\x4g\\xab\\", "a\\b\\x4g\\xab\\"},
        {"a control byte, kept for the unsafe-name rule", "a\x01.d88", "a\x01.d88", "a\x01.d88"},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(memberName(c.bytes), c.name);
        EXPECT_EQ(escapedText(c.bytes), c.escaped);
        EXPECT_EQ(zipMemberName(0, c.bytes, nullptr, 0), memberName(c.bytes, true));
        EXPECT_EQ(zipMemberName(0x0800, c.bytes, nullptr, 0), c.escaped);
    }
    // LHA's and MS-DOS zips' separator, where it is no trail byte.
    EXPECT_EQ(memberName("dir\\\x83\x5C.d88", true), "dir/\xE3\x82\xBD.d88");
    EXPECT_EQ(memberName("dir\\\xFF", true), "dir/\\xFF");
    // Two members of one archive never share a path; the first keeps it.
    std::set<std::string> taken;
    EXPECT_EQ(distinctMemberName("a.d88", taken), "a.d88");
    EXPECT_EQ(distinctMemberName("a.d88~2", taken), "a.d88~2");
    EXPECT_EQ(distinctMemberName("a.d88", taken), "a.d88~3");
    EXPECT_EQ(distinctMemberName("b.d88", taken), "b.d88");
    EXPECT_EQ(distinctMemberName("a.d88", taken), "a.d88~4");
}

// The walk's depth and the kinds read as archives.
TEST(CollectionRules, DepthAndArchiveKinds)
{
    EXPECT_FALSE(walkTooDeep(kDeepestWalk));
    EXPECT_TRUE(walkTooDeep(kDeepestWalk + 1));
    for (ImageKind kind : {ImageKind::Zip, ImageKind::Lha, ImageKind::Cabinet, ImageKind::SevenZip, ImageKind::Tar,
                           ImageKind::Gzip, ImageKind::Xz, ImageKind::Bzip2})
        EXPECT_TRUE(archiveKind(kind)) << name(kind);
    for (ImageKind kind : {ImageKind::D88, ImageKind::Png, ImageKind::Jpeg, ImageKind::Text, ImageKind::TrackTable})
        EXPECT_FALSE(archiveKind(kind)) << name(kind);
}

// A problem's sentence in either language; a reason given in place of errno's.
TEST(CollectionRules, ProblemReasons)
{
    Result result;
    result.problem = Problem::Ratio;
    EXPECT_EQ(problemReason(result, Words(Language::English)), "it expands more than 100 times");
    result.problem = Problem::Archive;
    result.detail = "damaged";
    EXPECT_EQ(problemReason(result, Words(Language::English)), "the archive can't be read on: damaged");
    EXPECT_EQ(problemReason(result, Words(Language::Japanese)), "\xE3\x82\xA2\xE3\x83\xBC\xE3\x82\xAB\xE3\x82\xA4\xE3\x83\x96"
                                                                   "\xE3\x82\x92\xE3\x81\x93\xE3\x82\x8C\xE4\xBB\xA5\xE4\xB8\x8A"
                                                                   "\xE8\xAA\xAD\xE3\x82\x81\xE3\x81\xAA\xE3\x81\x84: damaged");
    result.problem = Problem::CantRead;
    EXPECT_EQ(problemReason(result, Words(Language::English)), "damaged");
    result.detail = "";
    result.error = ENOENT;
    EXPECT_EQ(problemReason(result, Words(Language::English)), std::strerror(ENOENT));
    result.problem = Problem::Empty;
    EXPECT_EQ(std::string(name(result.problem)), "empty");
    EXPECT_NE(problemReason(result, Words(Language::Japanese)), problemReason(result, Words(Language::English)));
    result.problem = Problem::None;
    EXPECT_EQ(problemReason(result, Words(Language::English)), "");
}

// A reason is one line, whatever an archive reader said: its trailing
// newline goes, a CR LF or a tab inside is one space.
TEST(CollectionRules, ReasonsAreOneLine)
{
    Result result;
    result.problem = Problem::Archive;
    result.detail = "Truncated input file (needed 4096 bytes, only 0 available)\n";
    EXPECT_EQ(problemReason(result, Words(Language::English)),
              "the archive can't be read on: Truncated input file (needed 4096 bytes, only 0 available)");
    result.problem = Problem::CantRead;
    result.detail = "\r\nbad\r\n\theader\x7F crc\n\n";
    EXPECT_EQ(problemReason(result, Words(Language::English)), "bad header crc");
}

}  // namespace
