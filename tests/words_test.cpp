// words_test.cpp -- unit tests of the words library: the catalogue is whole
// (every message has a text in every language, with the same values), its
// templates are filled as their syntax says, and the sentences the files
// library's facts make read as the tools write them.

#include "d88/files.h"
#include "d88/patch.h"
#include "d88/words.h"
#include "image_builder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace d88;

namespace {

// The catalogue test walks this list, so a language added to Language is left untested until it is
// named here.
const Language kLanguages[] = {Language::English, Language::Japanese};

// The values a template uses ({N}, {N:...}, {N?...}), or false when it
// doesn't parse: a brace that isn't closed, a placeholder with no number.
bool placeholders(const std::string& text, std::set<int>* used)
{
    // The loop steps through the text byte by byte. This is sound for UTF-8 too, since the braces
    // are ASCII and don't occur inside a multi-byte character.
    for (size_t i = 0; i < text.size(); ++i) {
        // A doubled brace stands for one literal brace. This test must come before the two below:
        // otherwise the first half of "}}" would be refused as a stray brace, and "{{" would be
        // taken for a placeholder.
        if ((text[i] == '{' || text[i] == '}') && i + 1 < text.size() && text[i + 1] == text[i]) {
            ++i;
            continue;
        }
        if (text[i] == '}')
            return false;
        if (text[i] != '{')
            continue;
        // The first '}' ends the placeholder, so the text after the number can't hold one itself.
        // What follows the digit, such as a format or a choice of words, is skipped unchecked.
        const size_t close = text.find('}', i);
        // "{}" gives close == i + 1. The digit must be 1 to 9, so "{0}" is refused as well.
        if (close == std::string::npos || close == i + 1 || text[i + 1] < '1' || text[i + 1] > '9')
            return false;
        used->insert(text[i + 1] - '0');
        // Resuming at the closing brace lets the loop's ++i step past it. Otherwise the next pass
        // would meet that brace and refuse it as a stray one.
        i = close;
    }
    return true;
}

}  // namespace

TEST(Catalogue, EveryMessageHasATextInEveryLanguageWithTheSameValues)
{
    // The cast below makes a Say of each number from 0 to kSayCount - 1, so this relies on the
    // enumerators being numbered from 0 without gaps.
    for (int32_t i = 0; i < kSayCount; ++i) {
        const auto id = static_cast<Say>(i);
        SCOPED_TRACE(messageName(id));
        // ImageSize is just a starting value: a lookup that returned true without setting found
        // would fail the comparison for the other messages.
        Say found = Say::ImageSize;
        ASSERT_TRUE(messageByName(messageName(id), &found));
        EXPECT_EQ(found, id);
        // A set keeps its numbers sorted and once each, so a value used twice in a template counts
        // once, and the first, last and size are enough to find a gap. {1, 2, 3} starts at 1 and
        // ends at its size, 3; {1, 3} ends at 3 but has size 2 and fails.
        std::set<int> english;
        ASSERT_TRUE(placeholders(messageTemplate(id, Language::English), &english));
        // Values are numbered from 1 with none left out.
        EXPECT_TRUE(english.empty() || (*english.begin() == 1 && *english.rbegin() == static_cast<int>(english.size())));
        for (Language language : kLanguages) {
            const std::string text = messageTemplate(id, language);
            EXPECT_FALSE(text.empty());
            // A fresh set for each language, because placeholders() adds to the set it is given
            // and doesn't clear it. Values left from the language before would hide one missing
            // here.
            std::set<int> used;
            EXPECT_TRUE(placeholders(text, &used));
            EXPECT_EQ(used, english);
        }
    }
    // An unknown name must leave the output as it was, so it starts at a value the test can
    // recognise afterwards.
    Say unchanged = Say::Wrote;
    EXPECT_FALSE(messageByName("NoSuchMessage", &unchanged));
    EXPECT_EQ(unchanged, Say::Wrote);
    // The id just past the last gives an empty string, not a null pointer: EXPECT_STREQ tells the
    // two apart.
    EXPECT_STREQ(messageName(static_cast<Say>(kSayCount)), "");
}

TEST(Catalogue, LanguagesByName)
{
    struct Case {
        const char* name;
        bool known;
        Language language;
    };
    // Names match exactly and in lower case: "EN", the locale name "ja_JP" and the country code
    // "jp" are all refused. In the refused rows the language column is not a result, since the
    // check below expects the starting value there.
    const Case cases[] = {
        {"en", true, Language::English}, {"ja", true, Language::Japanese}, {"", false, Language::Japanese},
        {"EN", false, Language::Japanese}, {"ja_JP", false, Language::Japanese}, {"jp", false, Language::Japanese},
    };
    for (const Case& c : cases) {
        // Starting from Japanese makes the "en" row prove that a known name is written to found,
        // and the refused rows prove that an unknown one isn't.
        Language found = Language::Japanese;
        EXPECT_EQ(languageByName(c.name, &found), c.known) << c.name;
        EXPECT_EQ(found, c.known ? c.language : Language::Japanese) << c.name;  // unchanged when unknown
        if (c.known) {
            EXPECT_STREQ(languageName(c.language), c.name);
        }
    }
    // 99 is no enumerator: both lookups must give an empty string for a language outside the
    // catalogue instead of reading past it.
    EXPECT_STREQ(languageName(static_cast<Language>(99)), "");
    EXPECT_STREQ(messageTemplate(Say::Wrote, static_cast<Language>(99)), "");
}

TEST(Catalogue, JapanesePadsByDisplayWidth)
{
    // Full-width characters take two columns, half-width kana one; English
    // keeps padding by bytes.
    struct Case {
        Language language;
        Say id;
        std::vector<Value> values;
        std::string text;
    };
    // In the chain rows the end mark and the spaces after it fill 23 columns. 終端マーク F1 takes 13
    // (five wide characters and three narrow ones) and gets 10 spaces; ｱｲｳ takes 3 and gets 20.
    // The English row counts 終端 as 6 bytes and adds 17 spaces, so on a screen it comes out two
    // columns short.
    const Case cases[] = {
        {Language::Japanese, Say::ChainRow, {3, 2046, "終端マーク F1", "03"},
         "        03    2046  終端マーク F1          03"},
        {Language::Japanese, Say::ChainRow, {3, 0, "ｱｲｳ", "03"},
         "        03       0  ｱｲｳ                    03"},
        {Language::Japanese, Say::TrackRow, {7, 0x13B0, 16, "1-16", "1"},
         "         7  0x000013B0        16  1-16       1"},
        {Language::English, Say::ChainRow, {3, 2046, "終端", "03"},
         "    03    2046  終端                 03"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(say(c.language, c.id, c.values), c.text) << messageName(c.id);
    // The headings stand over their rows' columns.
    EXPECT_EQ(say(Language::Japanese, Say::TrackHeading),
              "  トラック  オフセット  セクタ数  R          N");
    // 終端 begins after 2 + 8 + 2 + 6 + 2 = 20 columns, as the end mark does in the Japanese rows
    // above, and クラスタ begins 23 columns later. Changing a width in ChainRow means changing the
    // spaces here too.
    EXPECT_EQ(say(Language::Japanese, Say::ChainsHeading),
              "  ファイル  サイズ  終端                   "
              "クラスタ");
}

TEST(Catalogue, TemplatesFormatTheirValues)
{
    // The template picks singular or plural from the value itself: 1 disk, but 0 bytes and 2
    // disks. The byte count has no commas here, while PlannedInto below writes 11,252, so grouping
    // belongs to the placeholder and not to the number.
    EXPECT_EQ(say(Language::English, Say::ImageSize, {348848, 1}), "348848 bytes, 1 disk");
    EXPECT_EQ(say(Language::English, Say::ImageSize, {0, 2}), "0 bytes, 2 disks");
    // Five values fill seven places: the start and the size are each written twice, in decimal and
    // as eight hexadecimal digits (688 is 0x2B0).
    EXPECT_EQ(say(Language::English, Say::DiskHeader, {688, 348848, 0x20, "2HD", 1}),
              "  start 688 (0x000002B0), size 348848 (0x000552B0), media type 0x20 (2HD), 1 track");
    EXPECT_EQ(say(Language::English, Say::TrackRow, {7, 0x13B0, 16, "1-16", "1"}),
              "      7  0x000013B0       16  1-16       1");
    EXPECT_EQ(say(Language::English, Say::PlannedInto, {1, 1}), "1 byte into 1 cluster");
    EXPECT_EQ(say(Language::English, Say::PlannedInto, {11252, 6}), "11,252 bytes into 6 clusters");
    EXPECT_EQ(say(Language::English, Say::GivenTwice, {3, "a/003", "b/003"}),
              "file number 003 is given twice: 'a/003' and 'b/003'");
    EXPECT_EQ(say(Language::English, Say::EndMark, {0xF1}), "end mark F1");
    // A number wider than its field is written whole; a missing value writes nothing.
    EXPECT_EQ(say(Language::English, Say::EndMark, {0x1234}), "end mark 1234");
    // The template has two values and gets one. The second place stays empty, so the text ends
    // right after the arrow and its space.
    EXPECT_EQ(say(Language::English, Say::EndInvalidLink, {5}), "invalid link 05 -> ");
    // Values gathered at run time fill a template as a list written out does.
    EXPECT_EQ(say(Language::English, Say::GivenTwice, std::vector<Value>{3, "a/003", "b/003"}),
              say(Language::English, Say::GivenTwice, {3, "a/003", "b/003"}));
    EXPECT_EQ(say(Language::English, Say::PlannedInto, std::vector<Value>{11252, 6}), "11,252 bytes into 6 clusters");
    EXPECT_EQ(say(Language::English, Say::NothingWritten, std::vector<Value>{}), "nothing written");
    EXPECT_EQ(withCommas(0), "0");
    EXPECT_EQ(withCommas(999), "999");
    EXPECT_EQ(withCommas(1000), "1,000");
    // This is 2 to the power of 37, which needs more than 32 bits. It is also the sector size that
    // LayoutReasons expects for the largest size code, so the function has to take 64-bit values.
    EXPECT_EQ(withCommas(137438953472u), "137,438,953,472");
}

TEST(Sentences, LayoutReasons)
{
    const Words words;
    // Makes a gap with just its kind set. The other fields keep their defaults, and each case
    // fills in those its sentence reads.
    const auto gap = [](GapKind kind) {
        LayoutGap g;
        g.kind = kind;
        return g;
    };
    LayoutGap sectorSize = gap(GapKind::SectorSize);
    // A size code of 0 means 128 bytes, and each step up doubles it. Media type 0x00 adds the
    // "(2D)" at the end of the sentence.
    sectorSize.records = 26;
    sectorSize.sizeCode = 0;
    sectorSize.mediaType = 0x00;
    // A copy, so the kind stays SectorSize. The code 255 would shift 128 far out of any integer;
    // the expected 137,438,953,472 is 128 shifted by 30, the bound it is held to. Media type 0x11
    // has no name here, so the sentence ends without brackets.
    LayoutGap oneBig = sectorSize;
    oneBig.records = 1;
    oneBig.sizeCode = 255;  // a byte of the image: bounded all the same
    oneBig.mediaType = 0x11;
    LayoutGap count = gap(GapKind::SectorCount);
    count.records = 1;
    LayoutGap numbering = gap(GapKind::Numbering);
    numbering.lowestR = 0;
    numbering.highestR = 15;
    LayoutGap missing = gap(GapKind::Missing);
    // Neighbouring numbers join into a run, even when there are just two: 10, 11, 14 becomes
    // "10-11, 14", and the sectors 1, 2, 3, 9 become "1-3, 9". The lists are given in ascending
    // order.
    missing.absent = {10, 11, 14};
    missing.partial = {{20, {1, 2, 3, 9}}};
    // Ten tracks give ten clauses, more than a reason holds. Each is 24 characters and its "; "
    // adds two, so four take 104, and the closing "..." makes 107. A fifth clause would bring it
    // to 128, past the 120 at which the next test's long clause is cut.
    LayoutGap many = gap(GapKind::Missing);
    for (int32_t t = 20; t < 30; ++t)
        many.partial.push_back({t, {1, 3, 5}});
    struct Case {
        LayoutGap gap;
        const char* reason;
    };
    const Case cases[] = {
        {gap(GapKind::None), ""},
        {gap(GapKind::NoDataTracks), "tracks 2 to 79 are missing"},
        {gap(GapKind::SingleSided), "the disk is single-sided"},
        {gap(GapKind::MixedSizes), "tracks mix sector sizes"},
        {sectorSize, "tracks hold 26 sectors of 128 bytes (2D)"},
        {oneBig, "tracks hold 1 sector of 137,438,953,472 bytes"},
        {count, "1 sector per track"},
        {numbering, "sectors are numbered 0 to 15"},
        {gap(GapKind::OtherSide), "sector IDs name another cylinder or side than their track"},
        {gap(GapKind::NothingWhole), "no sector of tracks 2 to 79 is found whole"},
        {missing, "tracks 10-11, 14 not found; track 20 lacks R 1-3, 9"},
        {many, "track 20 lacks R 1, 3, 5; track 21 lacks R 1, 3, 5; track 22 lacks R 1, 3, 5; "
               "track 23 lacks R 1, 3, 5; ..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(words.layoutReason(c.gap), c.reason) << name(c.gap.kind);
    Layout partly;
    partly.fit = Fit::Partly;
    partly.gap = missing;
    EXPECT_EQ(words.layoutVerdict(partly), "fits partly: tracks 10-11, 14 not found; track 20 lacks R 1-3, 9");
    // With no gap there is no reason to give, so the verdict is the bare word, without the colon.
    EXPECT_EQ(words.layoutVerdict(Layout{Fit::Fits, gap(GapKind::None), false}), "fits");
}

TEST(Sentences, AFirstClauseOverTheCutIsCutInside)
{
    // A single-sided disk stored with cylinder k in track entry 2k: the odd
    // entries are empty, and the tracks not found make one long clause.
    imagebuilder::Disk disk;
    // Entries 0, 2, ... 78 are filled. The layout is judged on tracks 2 to 79, so the 39 odd
    // tracks from 3 to 79 are reported and the empty track 1 is not. No two of them are
    // neighbours, so none join into a run.
    for (int k = 0; k < 40; ++k)
        disk.tracks[2 * k] = imagebuilder::standardTrack(2 * k);
    D88Image image;
    image.openBytes(disk.bytes());
    TrackReader reader(image);
    const Layout layout = judgeLayout(image, 0, reader);
    ASSERT_EQ(layout.fit, Fit::Partly);
    // Without "fits partly: " the reason is exactly 120 characters: 7 for "tracks ", 100 for the
    // numbers 3 to 53 with their separators, and 13 for "... not found". The words after the list
    // are counted in, so that they are still there after the cut.
    EXPECT_EQ(Words(Language::English).layoutVerdict(layout),
              "fits partly: tracks 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37, 39, 41, "
              "43, 45, 47, 49, 51, 53, ... not found");
    // The limit counts characters and not bytes. A two-digit number with its 、 takes three
    // characters against four in English, so the list gets as far as 75: 5 + 107 + 7 = 119, and 77
    // would make it 122.
    EXPECT_EQ(Words(Language::Japanese).layoutVerdict(layout),
              "一部適合: トラック 3、5、7、9、11、13、15、17、19、21、23、25、27、29、31、33、35、37、39、41、"
              "43、45、47、49、51、53、55、57、59、61、63、65、67、69、71、73、75、... がない");

    // With more after it, "; ..." says so; a clause that fits is never cut.
    LayoutGap more = layout.gap;
    // The clause is cut at the same number, 53, as it was alone. The "; ..." for the clause left
    // out comes on top of the 120 characters.
    more.partial = {{2, {1, 2}}};
    EXPECT_EQ(Words(Language::English).layoutReason(more),
              "tracks 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37, 39, 41, "
              "43, 45, 47, 49, 51, 53, ... not found; ...");
    LayoutGap few;
    few.kind = GapKind::Missing;
    few.absent = {3, 5, 7};
    EXPECT_EQ(Words(Language::English).layoutReason(few), "tracks 3, 5, 7 not found");
    // A single run over the cut stays whole: a reason is never cut to nothing.
    LayoutGap one;
    one.kind = GapKind::Missing;
    // The parentheses matter: this is a vector of one element with the value 1. The loop adds 3 to
    // 199, which makes 100 odd numbers with no runs to shorten the list.
    one.partial = {{2, std::vector<int32_t>(1, 1)}};
    for (int32_t r = 3; r < 200; r += 2)
        one.partial[0].second.push_back(r);
    const std::string reason = Words(Language::English).layoutReason(one);
    EXPECT_EQ(reason.substr(0, 24), "track 2 lacks R 1, 3, 5,");
    // In this sentence the list of sectors comes last, so the dots end it; in "tracks ... not
    // found" they stand before the closing words.
    EXPECT_EQ(reason.substr(reason.size() - 4), " ...");
    // An upper bound and not an exact length, since the cut falls between two numbers.
    EXPECT_LE(reason.size(), 120u);
}

TEST(Sentences, ChainEndsAndBreakMessages)
{
    const Words words;
    struct Case {
        ChainEnd end;
        const char* text;
        const char* extracted;  // d88extract's message, in UTF-8
    };
    // A ChainEnd holds the kind, the cluster reached and the link found there. The English text
    // tells a link out of range from an empty cluster; breakText has one sentence for both and
    // tells them apart by the "next" value alone. It takes no language, so it gives Japanese
    // although words is English, and it gives nothing for a chain that ends properly.
    const Case cases[] = {
        {{LinkKind::EndMark, 3, 0xF1}, "end mark F1", ""},
        {{LinkKind::OutOfRange, 5, 0xA0}, "invalid link 05 -> A0",
         "\xe6\xac\xa1\xe3\x81\xae\xe3\x82\xaf\xe3\x83\xa9\xe3\x82\xb9\xe3\x82\xbf\xe7\xaf\x84\xe5\x9b\xb2\xe3\x81"
         "\x8c\xe7\x95\xb0\xe5\xb8\xb8\xe3\x81\xa7\xe3\x81\x99. now = 05, next = A0"},
        {{LinkKind::Empty, 0x32, 0}, "empty cluster 32",
         "\xe6\xac\xa1\xe3\x81\xae\xe3\x82\xaf\xe3\x83\xa9\xe3\x82\xb9\xe3\x82\xbf\xe7\xaf\x84\xe5\x9b\xb2\xe3\x81"
         "\x8c\xe7\x95\xb0\xe5\xb8\xb8\xe3\x81\xa7\xe3\x81\x99. now = 32, next = 00"},
        {{LinkKind::Loop, 0x31, 0x03}, "loop 31 -> 03",
         "\xe3\x82\xaf\xe3\x83\xa9\xe3\x82\xb9\xe3\x82\xbf\xe3\x81\x8c\xe5\xbe\xaa\xe7\x92\xb0\xe3\x81\x97\xe3\x81"
         "\xa6\xe3\x81\x84\xe3\x81\xbe\xe3\x81\x99. now = 31, next = 03"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(words.chainEnd(c.end), c.text);
        EXPECT_EQ(breakText(c.end), c.extracted) << c.text;
    }
}

TEST(Sentences, APlanIsWordedAsD88insertWordsIt)
{
    // The sample: 001 (1 cluster), 003 (03 2A), 005 (6 clusters), 008.
    D88Image image;
    image.openBytes(imagebuilder::sampleDisk().bytes());
    const std::vector<DiskFile> files = extractFiles(image, 0);
    // The indexes below depend on this: files[1] is 003 because the list follows the numbers of
    // the files present, not the numbers themselves. ASSERT stops the test before a shorter list
    // is read past its end.
    ASSERT_EQ(files.size(), 4u);
    std::vector<uint8_t> longer = files[1].bytes;
    longer.resize(3000, 'x');
    // The last argument says whether free clusters may be taken. The expected padding agrees with
    // 2,046 bytes to a full cluster and a last cluster filled up to whole 256-byte sectors less
    // two bytes. For 003 that is 3,000 - 2,046 = 954, and four sectors hold 1,022, so 68 are
    // added. For 005, 10 bytes go into one sector of 254, so 244 are added.
    const InsertPlan grown = planInsert(image, 0, {{3, longer}, {5, std::vector<uint8_t>(10, 'y')}}, false);
    const Words words;
    std::vector<std::string> lines;
    // A file that couldn't be read has no place in the plan, so the caller passes it separately,
    // and its refusal is worded with the others. The "run: " prefix makes ofRun part of the
    // compared text; its absence below shows that each line belongs to one file.
    for (const Words::Line& line : words.planLines(grown, {{8, "FILE/008", "Permission denied"}}))
        lines.push_back((line.ofRun ? "run: " : "") + line.text);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "003: 3,000 bytes into 2 clusters, padded by 68",
                         "005: 10 bytes into 1 cluster, padded by 244; clusters 30 31 32 40 41 are no longer "
                         "reached by it",
                         "008: refused: can't read 'FILE/008': Permission denied",
                     }));

    // 5,000 bytes need three clusters, and 001 has one. Since free clusters are not allowed, the
    // refusal names the option that would allow them. 002 is refused for having no file, whatever
    // its content, here empty.
    const InsertPlan refused = planInsert(image, 0, {{1, std::vector<uint8_t>(5000, 'z')}, {2, {}}}, false);
    lines.clear();
    for (const Words::Line& line : words.planLines(refused))
        lines.push_back(line.text);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "001: refused: it needs 3 clusters and its chain has 1 (--allocate lets it take free ones)",
                         "002: refused: there is no file under this number (its first cluster's link is 0)",
                     }));

    // Built by hand to test the wording alone. A conflict involves two files, so its line belongs
    // to the run and doesn't begin with a file number as the other refusals do.
    Refusal conflict;
    conflict.kind = RefusalKind::Conflict;
    conflict.number = 3;
    conflict.other = 5;
    conflict.cluster = 0x30;
    InsertPlan conflicting;
    conflicting.refusals = {conflict};
    const std::vector<Words::Line> run = words.planLines(conflicting);
    ASSERT_EQ(run.size(), 1u);
    EXPECT_TRUE(run[0].ofRun);
    EXPECT_EQ(run[0].text, "refused: files 003 and 005 would write different bytes into cluster 30");

    // The number in a check means a file or a cluster depending on the kind: 0x10 is written as
    // file 010 with three hexadecimal digits, 0x3C as cluster 3C with two. For Unreadable it isn't
    // used.
    EXPECT_EQ(words.checkFailure({CheckKind::Ok, 0}), "");
    EXPECT_EQ(words.checkFailure({CheckKind::NotAsPlanned, 3}), "file 003 does not come back as written");
    EXPECT_EQ(words.checkFailure({CheckKind::OtherChanged, 0x10}),
              "file 010, not inserted, does not come back as it was");
    EXPECT_EQ(words.checkFailure({CheckKind::Unplaced, 0x3C}), "cluster 3C is no longer where it was");
    EXPECT_EQ(words.checkFailure({CheckKind::Unreadable, 0}), "can't read the new image back");
}

TEST(Sentences, NamesOfEditedFilesTakenOrLeftOut)
{
    const Words english;
    const Words japanese(Language::Japanese);
    // The path is for the message; the number is read from the bare name. Both are passed because
    // a file may lie in a directory or an archive.
    EXPECT_EQ(english.takenAs("FILE/003.txt", editedName("003.txt")), "'FILE/003.txt' is taken as file 003");
    EXPECT_EQ(english.takenAs("e.zip/01a (1)", editedName("01a (1)")), "'e.zip/01a (1)' is taken as file 01A");
    EXPECT_EQ(japanese.takenAs("003.txt", editedName("003.txt")),
              "'003.txt' をファイル 003 として扱う");
    // A file named exactly, or not taken, has no note.
    EXPECT_EQ(english.takenAs("FILE/00a", editedName("00a")), "");
    EXPECT_EQ(english.takenAs("027.txt", editedName("027.txt")), "");

    EXPECT_EQ(english.leftOut("FILE/notes.txt", "notes.txt", NameFault::NotNumbered),
              "'FILE/notes.txt' is left out: it is not named like a file number, 001 to 026");
    // 03a reads as a hexadecimal number, but one above 026, so the fault differs from that of
    // notes.txt, which has no number at all. The message quotes the digits as they were typed,
    // without the extension.
    EXPECT_EQ(english.leftOut("FILE/03a.txt", "03a.txt", NameFault::OutOfRange),
              "'FILE/03a.txt' is left out: 03a is no file number (they run from 001 to 026, in hexadecimal)");
    EXPECT_EQ(japanese.leftOut("FILE/027", "027", NameFault::OutOfRange),
              "'FILE/027' は対象外: 027 はファイル番号ではない (ファイル番号は 16 進数で 001-026)");
    EXPECT_EQ(japanese.leftOut("FILE/notes.txt", "notes.txt", NameFault::NotNumbered),
              "'FILE/notes.txt' は対象外: 名前がファイル番号 001-026 ではない");
    EXPECT_EQ(english.leftOut("FILE/003", "003", NameFault::None), "");
}

TEST(Sentences, AClusterThatCantBeReadWholeNamesTheEndMarkOnlyWhenThereIsNone)
{
    // The cluster that lacks a sector and the end of the chain are separate facts and may name
    // different clusters: 31 is short in each case, while the loop is at 40.
    const auto shortCluster = [](ChainEnd end) {
        Refusal r;
        r.number = 6;
        r.kind = RefusalKind::ShortCluster;
        r.cluster = 0x31;
        r.end = end;
        return r;
    };
    struct Case {
        ChainEnd end;
        const char* english;
        const char* japanese;
    };
    // With an end mark the sentence says nothing about the end, since nothing is wrong there. For
    // the other kinds it closes with the same words chainEnd() gives.
    const Case cases[] = {
        {{LinkKind::EndMark, 0x31, 0xF8}, "cluster 31 of its chain can't be read whole: a sector of it is missing or short",
         "チェーンのクラスタ 31 を完全には読めない: セクタが欠けているか短い"},
        {{LinkKind::Loop, 0x40, 0x40},
         "cluster 31 of its chain can't be read whole (a sector of it is missing or short), and the chain has no "
         "end mark: loop 40 -> 40",
         "チェーンのクラスタ 31 を完全には読めず (セクタが欠けているか短い)、チェーンに終端マークもない: 循環 40 -> 40"},
        {{LinkKind::Empty, 0x33, 0x00},
         "cluster 31 of its chain can't be read whole (a sector of it is missing or short), and the chain has no "
         "end mark: empty cluster 33",
         "チェーンのクラスタ 31 を完全には読めず (セクタが欠けているか短い)、チェーンに終端マークもない: 空クラスタ 33"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(Words(Language::English).refusal(shortCluster(c.end)), c.english);
        EXPECT_EQ(Words(Language::Japanese).refusal(shortCluster(c.end)), c.japanese);
    }

    // As a plan says it: 005's clusters 31 and 32 lose sectors, and what is
    // read in their place has no end mark.
    imagebuilder::Disk disk = imagebuilder::sampleDisk();
    // Keeps the first four sector records of the track that holds cluster 31 and drops the rest.
    disk.tracks[imagebuilder::clusterTrack(0x31)].resize(4);
    D88Image image;
    image.openBytes(disk.bytes());
    // Ten bytes would fit into the first cluster, but the file is refused all the same, because
    // its present chain can't be read whole. Of the two short clusters, the message names the
    // first, 31.
    const InsertPlan plan = planInsert(image, 0, {{5, std::vector<uint8_t>(10, 'y')}}, false);
    std::vector<std::string> lines;
    for (const Words::Line& line : Words().planLines(plan))
        lines.push_back(line.text);
    EXPECT_EQ(lines, std::vector<std::string>{"005: refused: cluster 31 of its chain can't be read whole (a sector of "
                                              "it is missing or short), and the chain has no end mark: loop 32 -> 32"});
}

TEST(ShiftJis, NamesDecodeAsWindowsReadsThem)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string utf8;
    };
    // A pair that is no character becomes one U+FFFD (EF BF BD in UTF-8). If its second byte is
    // ASCII, that byte is kept as a character of its own: 85 40 gives the mark and "@", while 85
    // 9F gives the mark alone. The strings with a length are built that way because a zero byte
    // would otherwise end them.
    const Case cases[] = {
        {"ASCII, 5C and 7E as Windows shows them", "A\\B~", "A\\B~"},
        {"a trail byte 5C: so", "\x83\x5C", "ソ"},
        {"a trail byte 5C: hyou, nou", "\x95\x5C\x94\x5C", "表能"},
        {"a name", "\x83\x54\x83\x93\x83\x76\x83\x8B", "サンプル"},
        {"NEC special characters", "\x87\x40\x87\x55", "①Ⅱ"},
        {"an NEC-selected IBM extension and an IBM extension", "\xED\x40\xFA\x40", "纊ⅰ"},
        {"half-width katakana", "\xB1\xDF", "ｱﾟ"},
        {"a lone lead byte at the end", "AB\x83", "AB\xEF\xBF\xBD"},
        {"a lead byte before a byte that trails nothing: the byte is kept", "\x83\x20Z", "\xEF\xBF\xBD Z"},
        {"a pair that is no character, its ASCII trail byte kept", "\x85\x40", "\xEF\xBF\xBD@"},
        {"a pair that is no character", "\x85\x9F", "\xEF\xBF\xBD"},
        {"a user-defined character", "\xF0\x40", "\xEF\xBF\xBD@"},
        {"bytes that start nothing", std::string("\x80\xA0\xFD\xFE\xFF", 5),
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"control bytes kept", std::string("\x00\x01\x1F", 3), std::string("\x00\x01\x1F", 3)},
        {"nothing", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp932ToUtf8(c.bytes), c.utf8) << c.what;
    // One character at a time: its length and whether it is one.
    const auto at = [](const std::string& bytes) {
        // The size passed is the limit for reading, so a lead byte at the very end must not look
        // for its trail byte. The code is cast to a plain integer to compare with the numbers
        // below.
        const Cp932Char c = cp932At(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        return std::make_tuple(static_cast<uint32_t>(c.code), c.length, c.decoded);
    };
    EXPECT_EQ(at("\x83\x5C"), std::make_tuple(0x30BDu, 2, true));
    EXPECT_EQ(at("\x83"), std::make_tuple(0xFFFDu, 1, false));
    // The length is 1, so a line feed after a broken lead byte is read next as itself and not
    // swallowed with it.
    EXPECT_EQ(at("\x83\x0A"), std::make_tuple(0xFFFDu, 1, false));
    // Empty input has length 0: a loop that moves on by the length has to check for the end
    // itself, or it would stand still.
    EXPECT_EQ(at(""), std::make_tuple(0xFFFDu, 0, false));
}

TEST(ShiftJis, EveryCharacterOfTheTableIsOneUtf8Character)
{
    // Every pair decodes to one valid UTF-8 sequence, or is undecodable, and
    // the table holds the JIS X 0208 rows the disks' names use.
    int32_t characters = 0;
    // The range takes in A1 to DF, which are not lead bytes but half-width katakana of one byte.
    // They come back with length 1, and the length check below leaves them out of the count.
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const uint8_t pair[2] = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
            const Cp932Char c = cp932At(pair, 2);
            if (c.decoded && c.length == 2) {
                ++characters;
                // A pair has to give something beyond ASCII, and the replacement character must
                // not be reported as decoded.
                EXPECT_TRUE(c.code >= 0x80 && c.code != kReplacement) << lead << " " << trail;
            }
        }
    }
    // This counts pairs and not different characters, as code page 932 has more than one pair for
    // some. An entry lost from the table or added to it changes the number; two entries swapped
    // would not.
    EXPECT_EQ(characters, 7724);
}

TEST(Sentences, WhyAFileIsNoImage)
{
    const Words words;
    struct Case {
        ImageKind kind;
        const char* line;
    };
    const Case cases[] = {
        {ImageKind::D88, ""},
        {ImageKind::Zip, "not a D88 image: a zip archive"},
        {ImageKind::Lha, "not a D88 image: an LHA archive"},
        {ImageKind::Cabinet, "not a D88 image: a cabinet (.cab) archive"},
        {ImageKind::SevenZip, "not a D88 image: a 7z archive"},
        {ImageKind::Gzip, "not a D88 image: gzip-compressed data"},
        {ImageKind::Xz, "not a D88 image: xz-compressed data"},
        {ImageKind::Bzip2, "not a D88 image: bzip2-compressed data"},
        {ImageKind::Tar, "not a D88 image: a tar archive"},
        {ImageKind::Png, "not a D88 image: a PNG picture"},
        {ImageKind::Jpeg, "not a D88 image: a JPEG picture"},
        {ImageKind::Text, "not a D88 image: a text file"},
        {ImageKind::SizePastFile, "not a D88 image: its header says 2,537,941,760 bytes, the file has 213,124"},
        {ImageKind::TrackTable, "not a D88 image: its track table points at no sector records"},
        {ImageKind::EmptyHeader, "not a D88 image: its header gives no size and lists no track"},
    };
    // Every kind gets the same two sizes, though SizePastFile is the one whose sentence shows
    // them. The first is above the largest signed 32-bit number, so a size kept as signed would
    // come out negative.
    for (const Case& c : cases)
        EXPECT_EQ(words.notImage({c.kind, 2537941760u, 213124}), c.line) << name(c.kind);
    // The reason alone, without "not a D88 image: ", for use inside another sentence.
    EXPECT_EQ(words.notImageReason({ImageKind::Zip, 0, 0}), "a zip archive");
}

TEST(Sentences, InJapanese)
{
    // The same facts in the other language: the pieces a sentence is made of
    // are Japanese too.
    const Words words(Language::Japanese);
    LayoutGap missing;
    missing.kind = GapKind::Missing;
    missing.absent = {10, 11, 14};
    missing.partial = {{20, {1, 2, 3, 9}}};
    EXPECT_EQ(words.layoutVerdict(Layout{Fit::Partly, missing, false}),
              "一部適合: トラック 10-11、14 がない; トラック 20 に R 1-3、9 がない");
    // A long list is cut after about as many characters as in English.
    LayoutGap many;
    many.kind = GapKind::Missing;
    for (int32_t t = 20; t < 30; ++t)
        many.partial.push_back({t, {1, 3, 5}});
    // Five clauses fit here where English has four: each takes 21 characters and two for "; ", so
    // five make 115, and the dots bring it to 118. A sixth would make 136.
    EXPECT_EQ(words.layoutReason(many), "トラック 20 に R 1、3、5 がない; トラック 21 に R 1、3、5 がない; "
                                        "トラック 22 に R 1、3、5 がない; トラック 23 に R 1、3、5 がない; "
                                        "トラック 24 に R 1、3、5 がない; ...");
    EXPECT_EQ(words.chainEnd({LinkKind::OutOfRange, 5, 0xA0}), "リンク異常 05 -> A0");
    DiskMap map;
    // One count is set and the others stay at zero. The sentence lists every state even so, in a
    // fixed order.
    map.counts[static_cast<size_t>(ClusterState::Free)] = 146;
    EXPECT_EQ(words.stateCounts(map), "読込不可 0、破損 0、共有 0、終端 0、ファイル 0、空き 146、孤立 0");

    D88Image image;
    image.openBytes(imagebuilder::sampleDisk().bytes());
    // Two files are refused and one is accepted in the same plan, each with its own line. 003
    // shrinks to one byte: one sector holds 254, so 253 are added, and the second cluster of its
    // chain, 2A, is dropped.
    const InsertPlan plan = planInsert(image, 0, {{1, std::vector<uint8_t>(5000, 'z')}, {2, {}}, {3, {'a'}}}, false);
    std::vector<std::string> lines;
    for (const Words::Line& line : words.planLines(plan))
        lines.push_back(line.text);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "001: 拒否: クラスタが 3 個必要だがチェーンには 1 個 (--allocate で空きクラスタを使える)",
                         "002: 拒否: この番号のファイルはない (先頭クラスタのリンクが 0)",
                         "003: 1 バイトをクラスタ 1 個に、253 バイトを詰める。クラスタ 2A はこのファイルのチェーンから外れる",
                     }));
}

TEST(Sentences, PatchFaultsAreWordedAlone)
{
    const Words words;
    // The version is read for PatchFault::Version alone, so the other faults leave it at 0.
    const auto read = [](PatchFault fault, int32_t version = 0) {
        PatchRead r;
        r.fault = fault;
        r.version = version;
        return r;
    };
    EXPECT_EQ(words.patchFault(read(PatchFault::None)), "");
    // Fault texts are clauses beginning with "it" or "its" and have no full stop, so that they can
    // follow a colon in a longer message, as here.
    EXPECT_EQ(words(Say::PatchUnusable, {"fix.d88p", words.patchFault(read(PatchFault::NotPatch))}),
              "can't use the patch 'fix.d88p': it is not a patch file of d88patch");
    EXPECT_EQ(words.patchFault(read(PatchFault::Version, 2)),
              "it was made by a later version of d88patch (patch version 2)");
    EXPECT_EQ(words.patchFault(read(PatchFault::Cut)), "it is cut short");
    EXPECT_EQ(words.patchFault(read(PatchFault::PatchCrc)), "it is damaged: its CRC-32 doesn't match its bytes");
    EXPECT_EQ(words.patchFault(read(PatchFault::TooLarge)), "its body would be larger than 33,554,432 bytes");
    EXPECT_EQ(words.patchFault(read(PatchFault::Body)), "its body is damaged");
    EXPECT_EQ(words.patchFault(read(PatchFault::NoDeflate)),
              "this build can't read or write patch files (it has no deflate)");
    EXPECT_EQ(words.bpsFault(BpsFault::None), "");
    EXPECT_EQ(words.bpsFault(BpsFault::SourceCrc), "it was made for other source bytes (their CRC-32 differs)");
    EXPECT_EQ(words.bpsFault(BpsFault::TargetCrc), "what it makes is not what it was made for (its CRC-32 differs)");
    EXPECT_EQ(words.ipsFault(IpsFault::None), "");
    EXPECT_EQ(words.ipsFault(IpsFault::Cut), "it is cut short, or bytes follow its end");

    // One fault is changed step by step, and the fields set earlier stay. The kind decides which
    // of them are read: Layout names the track and ignores the number 01A still held from the step
    // before.
    CreateFault fault;
    EXPECT_EQ(words.createFault(fault), "");
    fault.kind = CreateFaultKind::FileGone;
    fault.number = 8;
    EXPECT_EQ(words.createFault(fault), "008: it is on the original disk and not on the edited one");
    fault.kind = CreateFaultKind::NewFile;
    fault.number = 0x1A;
    EXPECT_EQ(words.createFault(fault),
              "01A: it is on the edited disk and not on the original one (a patch changes files, it adds none)");
    fault.kind = CreateFaultKind::Layout;
    fault.track = 12;
    EXPECT_EQ(words.createFault(fault), "track 12 holds other sectors on the two disks (their IDs or data sizes differ)");
    fault.kind = CreateFaultKind::NotSame;
    fault.number = 0x0B;
    EXPECT_EQ(words.createFault(fault), "00B: the patch put into the original doesn't give the edited file");
    // The whole sentence comes from the refusal inside, including its number: the text says 003
    // although fault.number is still 00B. The count of free clusters isn't set, hence "0 are
    // free".
    fault.kind = CreateFaultKind::Refused;
    fault.refusal.number = 3;
    fault.refusal.kind = RefusalKind::NotEnoughFree;
    fault.refusal.needed = 3;
    fault.refusal.held = 2;
    EXPECT_EQ(words.createFault(fault), "003: refused: it needs 3 clusters, its chain has 2 and 0 are free");
    fault.refusal.kind = RefusalKind::Conflict;
    fault.refusal.other = 5;
    fault.refusal.cluster = 0x30;
    EXPECT_EQ(words.createFault(fault), "refused: files 003 and 005 would write different bytes into cluster 30");
    fault.kind = CreateFaultKind::NoChange;
    EXPECT_EQ(words.createFault(fault), "no file and no sector differs: there is nothing to patch");
}

TEST(Sentences, APatchAndItsPlanAreWordedAsD88insertWordsAPlan)
{
    const Words words;
    const auto texts = [](const std::vector<Words::Line>& lines) {
        std::vector<std::string> out;
        for (const Words::Line& line : lines)
            out.push_back((line.ofRun ? "run: " : "") + line.text);
        return out;
    };
    // Track, C and H keep their defaults of 0, which the expected lines show as "track 0" and "C
    // 00 H 00".
    SectorChange loader;
    loader.r = 1;
    loader.n = 1;
    loader.bytes.assign(256, 0x99);
    PatchMade made;
    // Each entry gives the length before and the length after. When they are equal, one is written
    // (254 bytes); otherwise both are (2,300 -> 3,000). The "bytes of change" is the size of the
    // stored change, the vector at the end, and not the number of bytes that differ.
    made.patch.files = {FileChange{1, 254, 0, 254, 0, std::vector<uint8_t>(40)},
                        FileChange{3, 2300, 0, 3000, 0, std::vector<uint8_t>(1)}};
    made.patch.sectors = {loader};
    made.leftOut = 3;
    EXPECT_EQ(texts(words.madeLines(made)), (std::vector<std::string>{
                                                 "001: 254 bytes, 40 bytes of change",
                                                 "003: 2,300 -> 3,000 bytes, 1 byte of change",
                                                 "track 0 sector 01 (C 00 H 00 N 1): 256 bytes replaced",
                                                 "run: 3 sectors of clusters that no file reaches differ too: left out "
                                                 "of the patch",
                                             }));
    // Once a fault is set there is no patch to describe, so nothing is listed even though the
    // changes are still filled in.
    made.fault.kind = CreateFaultKind::NoChange;
    EXPECT_TRUE(words.madeLines(made).empty());

    // This one object serves all the cases below, and its fields add up. The kind decides whether
    // the line begins with the file number or with the sector's place, and which of the other
    // fields are read.
    Mismatch m;
    EXPECT_EQ(words.mismatch(m), "");
    m.number = 3;
    m.kind = MismatchKind::Length;
    m.expected = 2300;
    m.found = 2310;
    EXPECT_EQ(words.mismatch(m), "003: refused: it is 2,310 bytes long, the patch was made for 2,300");
    m.kind = MismatchKind::Crc;
    m.expectedCrc = 0x5E6F7081;
    // Six digits on purpose: a CRC-32 is always written with eight, so this becomes 001A2B3C.
    m.foundCrc = 0x1A2B3C;
    EXPECT_EQ(words.mismatch(m),
              "003: refused: its bytes differ from those the patch was made for (CRC-32 001A2B3C, the patch's 5E6F7081)");
    m.kind = MismatchKind::NoFile;
    EXPECT_EQ(words.mismatch(m), "003: refused: there is no file under this number");
    m.kind = MismatchKind::Patched;
    EXPECT_EQ(words.mismatch(m), "003: refused: it already holds the patch's change");
    m.kind = MismatchKind::BadBps;
    m.bps = BpsFault::PatchCrc;
    EXPECT_EQ(words.mismatch(m), "003: refused: its change can't be made: it is damaged: its CRC-32 doesn't match its bytes");
    m.track = 1;
    m.c = 0;
    m.h = 1;
    m.r = 0x0B;
    m.n = 2;
    m.kind = MismatchKind::NoSector;
    EXPECT_EQ(words.mismatch(m), "track 1 sector 0B (C 00 H 01 N 2): refused: there is no such sector on the disk");
    m.kind = MismatchKind::SectorLength;
    m.expected = 512;
    m.found = 1;
    EXPECT_EQ(words.mismatch(m), "track 1 sector 0B (C 00 H 01 N 2): refused: it holds 1 byte, the patch was made for 512");
    m.kind = MismatchKind::SectorPatched;
    EXPECT_EQ(words.mismatch(m), "track 1 sector 0B (C 00 H 01 N 2): refused: it already holds the patch's change");
    m.kind = MismatchKind::SectorInFile;
    // The number 3 set at the start is still there and is read here as the file written into the
    // cluster, while the line itself begins with the sector.
    m.cluster = 0x2A;
    EXPECT_EQ(words.mismatch(m),
              "track 1 sector 0B (C 00 H 01 N 2): refused: it lies in cluster 2A, which file 003 is written into");

    // A plan that goes: the disk when there are several, d88insert's lines,
    // the sectors.
    D88Image image;
    image.openBytes(imagebuilder::sampleDisk().bytes());
    std::vector<uint8_t> longer = extractFiles(image, 0)[1].bytes;
    // 5,114 is twice 2,046 and 1,022, which fills three clusters to the end of a sector, so the
    // line has no "padded by". The chain of 003 has two clusters; the true passed to planInsert
    // lets it take 27 as the third.
    longer.resize(5114, 'x');
    PatchPlan plan;
    plan.disk = 1;
    plan.disks = 2;
    plan.plan = planInsert(image, 0, {{3, longer}}, true);
    plan.records = {loader};
    EXPECT_EQ(texts(words.patchLines(plan)), (std::vector<std::string>{
                                                  "run: disk 1 takes the patch",
                                                  "003: 5,114 bytes into 3 clusters; took free clusters 27",
                                                  "track 0 sector 01 (C 00 H 00 N 1): 256 bytes replaced",
                                              }));
    // With a single disk there is no choice to report, so the "takes the patch" line goes and two
    // lines are left.
    plan.disks = 1;
    EXPECT_EQ(words.patchLines(plan).size(), 2u);
    // None takes it.
    PatchPlan refused;
    // No disk is chosen here. The lines name the closest one and say what kept it from matching,
    // and not what was wrong with each of the three.
    refused.disks = 3;
    refused.closest = 2;
    refused.mismatch = m;
    EXPECT_EQ(texts(words.patchLines(refused)),
              (std::vector<std::string>{
                  "run: disk 2 doesn't take the patch",
                  "track 1 sector 0B (C 00 H 01 N 2): refused: it lies in cluster 2A, which file 003 is written into",
              }));
    // Already having the patch outweighs the mismatch, which is still set but no longer shown. The
    // disk named is still closest, 2, and not the value of already.
    refused.already = 1;
    EXPECT_EQ(texts(words.patchLines(refused)), (std::vector<std::string>{"run: disk 2 already has this patch"}));
    refused.disks = 1;
    EXPECT_EQ(texts(words.patchLines(refused)), (std::vector<std::string>{"run: the image already has this patch"}));

    PatchCheck check;
    EXPECT_EQ(words.patchCheckFailure(check), "");
    check.sectorsOk = false;
    // Just the sector's place is taken from m; its kind, SectorInFile, plays no part in this
    // sentence.
    check.sector = m;
    EXPECT_EQ(words.patchCheckFailure(check), "track 1 sector 0B (C 00 H 01 N 2): it does not come back as written");
    // A file's failure is reported ahead of a sector's: sectorsOk is still false, yet the message
    // is about the file.
    check.files = {CheckKind::NotAsPlanned, 3};
    EXPECT_EQ(words.patchCheckFailure(check), "file 003 does not come back as written");

    // The same in Japanese.
    const Words japanese(Language::Japanese);
    m.kind = MismatchKind::Length;
    m.number = 3;
    m.expected = 2300;
    m.found = 2310;
    EXPECT_EQ(japanese.mismatch(m), "003: 拒否: 長さが 2,310 バイトだが、パッチは 2,300 バイトのものに作られている");
    // plan.disks is 1 since the check above, so no line names a disk.
    EXPECT_EQ(texts(japanese.patchLines(plan)), (std::vector<std::string>{
                                                     "003: 5,114 バイトをクラスタ 3 個に。空きクラスタ 27 を使う",
                                                     "トラック 0 セクタ 01 (C 00 H 00 N 1): 256 バイトを置き換える",
                                                 }));
}
