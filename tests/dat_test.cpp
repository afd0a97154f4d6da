// dat_test.cpp -- DAT files (d88/dat.h): what is read of one, and how
// images match its roms by content.

#include "d88/dat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Fingerprints a short string as if it were the contents of an image, so the tests need no image
// files.
d88::Fingerprint printOf(const std::string& bytes)
{
    return d88::fingerprintOf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The fingerprint is always worked out in full, and the three flags say which digests the DAT file
// is taken to give. A rom with only hasSha1 set still holds a correct CRC-32 and MD5, which the
// matcher has no business using.
d88::DatRom rom(const std::string& game, const std::string& name, const std::string& bytes, bool crc, bool md5,
                bool sha1)
{
    d88::DatRom r;
    r.game = game;
    r.name = name;
    r.size = static_cast<int64_t>(bytes.size());
    r.print = printOf(bytes);
    r.hasCrc = crc;
    r.hasMd5 = md5;
    r.hasSha1 = sha1;
    return r;
}

// Puts a verdict into one line to compare, such as "match Sha1 only/two.d88", or just "unknown"
// when no rom belongs to it. The matcher isn't const because it remembers which roms were found,
// for missing() later on.
std::string verdictOf(d88::DatMatcher& matcher, const std::string& path, const std::string& bytes)
{
    const d88::DatMatch m = matcher.match(path, static_cast<int64_t>(bytes.size()), printOf(bytes));
    return std::string(d88::name(m.verdict)) + (m.rom != nullptr ? " " + m.rom->game + "/" + m.rom->name : "");
}

// Content decides, whatever the image is called; the name only tells a bad
// dump from an unknown file; a rom is found by any image of its digests.
TEST(DatMatch, ByContentThenByName)
{
    d88::Dat dat;
    dat.roms = {
        rom("Every digest", "one.d88", "one", true, true, true),
        rom("Sha1 only", "two.d88", "two", false, false, true),
        rom("Crc only", "three.d88", "three", true, false, false),
        rom("Same bytes again", "uno.d88", "one", true, true, true),
        rom("In a folder", "Disks\\four.d88", "four", true, true, true),
        rom("Never seen", "five.d88", "five", true, true, true),
        rom("No digest", "six.d88", "six", false, false, false),
    };
    dat.roms[2].size = -1;  // a size not given matches any
    d88::DatMatcher matcher(dat);
    // One matcher goes through all the cases, so what they find adds up. The wrong bytes under the
    // name four.d88 are only "bad", and the right bytes in a later case still find that rom. The
    // name is compared with the last part of the rom's name, after the backslash in
    // "Disks\four.d88".
    const struct {
        std::string path, bytes, want;
    } cases[] = {
        {"x/renamed.d88", "one", "match Every digest/one.d88"},
        {"two.d88", "two", "match Sha1 only/two.d88"},
        {"set.zip//three.bin", "three", "match Crc only/three.d88"},
        {"a/four.d88", "FOUR", "bad In a folder/Disks\\four.d88"},
        {"set.zip//dir/four.d88", "four", "match In a folder/Disks\\four.d88"},
        {"six.d88", "six", "bad No digest/six.d88"},
        {"seven.d88", "seven", "unknown"},
        {"one", "one!", "unknown"},  // a path's last part is the name: not "one.d88"
    };
    for (const auto& c : cases)
        EXPECT_EQ(verdictOf(matcher, c.path, c.bytes), c.want) << c.path;
    std::vector<std::string> missing;
    for (const d88::DatRom* r : matcher.missing())
        missing.push_back(r->name);
    // "uno.d88" isn't missing although no image has that name: its digests are those of "one.d88",
    // which was found. "six.d88" stays missing although its bytes were there, because without a
    // digest nothing can prove them right.
    EXPECT_EQ(missing, (std::vector<std::string>{"five.d88", "six.d88"}));

    // A size that differs is no match, digests alike.
    d88::Dat sized;
    sized.roms = {rom("G", "one.d88", "one", true, true, true)};
    // The DAT now says 4 bytes where the image has 3. All digests agree, yet the verdict drops to
    // "bad", which is reached through the name.
    sized.roms[0].size = 4;
    d88::DatMatcher strict(sized);
    EXPECT_EQ(verdictOf(strict, "one.d88", "one"), "bad G/one.d88");
}

// Gives each test a directory of its own and a way to read a DAT file from a string.
class DatFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp here, with dir_ still empty. TearDown runs all the same, which is
        // why it looks at dir_ before removing anything.
        if (!d88::datsRead())
            GTEST_SKIP() << "this build reads no DAT files";
        // The test's name is part of the path, so tests of this fixture that run side by side
        // don't share a test.dat.
        dir_ = std::filesystem::temp_directory_path() /
               ("d88-dat-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }
    d88::Dat read(const std::string& text)
    {
        const std::filesystem::path path = dir_ / "test.dat";
        // The stream is a temporary that is closed at the end of this statement, so the text is
        // completely written before readDat opens the file.
        std::ofstream(path, std::ios::binary) << text;
        return d88::readDat(path);
    }
    std::filesystem::path dir_;
};

TEST_F(DatFile, GamesMachinesAndTheirRoms)
{
    // The first rom is complete and the second has a bad value in each field. The third sits in a
    // machine instead of a game and gives only a size and a CRC-32.
    const d88::Dat dat = read(
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE datafile [<!ENTITY own \"EXPANDED\">]>\n"
        "<datafile><header><name>a header</name><description>passed over</description></header>\n"
        " <game name=\"First &amp; &#x41;&own;\"><description>d</description>\n"
        "  <rom name=\"a.d88\" size=\"348848\" crc=\"A3C4699F\" md5=\"40DD8FE6AC918C8B56F3A7F04B239C37\""
        " sha1=\"357b74f3dc6707467549522c73a9408529519e1e\" status=\"verified\"/>\n"
        "  <rom name=\"b.d88\" size=\"12x\" crc=\"123\" md5=\"zz\" sha1=\"\"/>\n"
        " </game>\n"
        " <machine name=\"Second\"><rom name=\"c.d88\" size=\"7\" crc=\"0000abcd\"/><disk name=\"not a rom\"/></machine>\n"
        "</datafile>\n");
    ASSERT_EQ(dat.problem, d88::DatProblem::None) << dat.detail;
    // Three, because the disk element in the second set isn't a rom and a rom with unusable values
    // is still listed.
    ASSERT_EQ(dat.roms.size(), 3u);
    EXPECT_EQ(dat.roms[0].game, "First & A");  // the file's own entity left out, never substituted
    EXPECT_EQ(dat.roms[0].name, "a.d88");
    EXPECT_EQ(dat.roms[0].size, 348848);
    EXPECT_TRUE(dat.roms[0].hasCrc && dat.roms[0].hasMd5 && dat.roms[0].hasSha1);
    EXPECT_EQ(dat.roms[0].print.crc32, 0xA3C4699Fu);
    // The file has this MD5 in upper case and the SHA-1 in lower case. Both are read, and hexOf
    // gives lower case.
    EXPECT_EQ(d88::hexOf(dat.roms[0].print.md5.data(), 16), "40dd8fe6ac918c8b56f3a7f04b239c37");
    EXPECT_EQ(d88::hexOf(dat.roms[0].print.sha1.data(), 20), "357b74f3dc6707467549522c73a9408529519e1e");
    // "12x" isn't read as 12: a size that isn't a number throughout counts as not given.
    EXPECT_EQ(dat.roms[1].size, -1);
    // None of these is a digest: "123" is too short for a CRC-32, "zz" isn't hexadecimal and the
    // SHA-1 is empty. Each is left out without making the whole file unreadable.
    EXPECT_FALSE(dat.roms[1].hasCrc || dat.roms[1].hasMd5 || dat.roms[1].hasSha1);
    EXPECT_EQ(dat.roms[2].game, "Second");
    EXPECT_EQ(dat.roms[2].print.crc32, 0x0000ABCDu);
}

// What is refused: nothing fetched, nothing read but the file, no entity
// expanded without bound.
TEST_F(DatFile, Refusals)
{
    // A marker to look for: if its text turned up in a game's name, the parser would have read a
    // second file through the external entity.
    std::ofstream(dir_ / "secret.txt") << "SECRET";
    const std::string secret = (dir_ / "secret.txt").string();
    const struct {
        std::string text;
        d88::DatProblem problem;
    } cases[] = {
        {"<datafile><game name=\"a\"", d88::DatProblem::NotXml},
        {"<?xml version=\"1.0\"?><mame><game name=\"a\"/></mame>", d88::DatProblem::NotDatafile},
        {"<!DOCTYPE datafile [<!ENTITY s SYSTEM \"" + secret + "\">]><datafile><game name=\"&s;\"/></datafile>",
         d88::DatProblem::NotXml},
        {"<!DOCTYPE datafile SYSTEM \"http://127.0.0.1:9/datafile.dtd\"><datafile/>", d88::DatProblem::None},
        {"<!DOCTYPE datafile [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
         "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">"
         "<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
         "<datafile><game name=\"&i;\"><rom name=\"r\"/></game></datafile>",
         d88::DatProblem::NotXml},
    };
    for (const auto& c : cases) {
        const d88::Dat dat = read(c.text);
        EXPECT_EQ(dat.problem, c.problem) << c.text;
        for (const d88::DatRom& r : dat.roms) {
            EXPECT_EQ(r.game.find("SECRET"), std::string::npos);
        }
        // The detail has to stay on one line, whatever the parser's own message looks like.
        EXPECT_EQ(dat.detail.find('\n'), std::string::npos);
        if (c.problem == d88::DatProblem::NotXml) {
            EXPECT_NE(dat.detail, "") << c.text;
        }
    }
    const d88::Dat none = d88::readDat(dir_ / "none.dat");
    // A file that isn't there is told apart from one that can't be parsed, and the system's error
    // number is passed on.
    EXPECT_EQ(none.problem, d88::DatProblem::CantOpen);
    EXPECT_EQ(none.error, ENOENT);
}

}  // namespace
