// tool_common_test.cpp -- unit tests of what the tools share about
// languages: which one the locale asks for, the codeset it names, and
// Japanese text as Shift_JIS.

#include "common/console.h"
#include "common/language.h"
#include "common/paths.h"
#include "common/shift_jis.h"
#include "d88/words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

using d88::Language;
using tool::Codeset;

// Runs tables of settings and strings through the functions the tools share, comparing row by row.
// The first two tests pass locale values as arguments instead of setting them in the environment,
// so rows have nothing to restore and can stand in any order. The last two cover the way to
// Shift_JIS: first fixed spellings byte for byte, then the Japanese catalogue, where a '?' that
// the text didn't have gives away a character without a spelling.
TEST(Locale, TheFirstVariableSetNamesTheLanguage)
{
    // The strings stand in order of precedence; null is a variable that isn't set.
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        Language language;
    };
    // The first value that is neither null nor empty decides alone, even for English: LC_ALL "C"
    // wins over two Japanese settings. The jv_ID row keeps a match on the letter j from passing.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, Language::English},
        {nullptr, nullptr, "ja_JP.UTF-8", Language::Japanese},
        {nullptr, nullptr, "ja", Language::Japanese},
        {nullptr, nullptr, "ja_JP.SJIS", Language::Japanese},
        {nullptr, nullptr, "C", Language::English},
        {nullptr, nullptr, "POSIX", Language::English},
        {nullptr, nullptr, "C.UTF-8", Language::English},
        {nullptr, nullptr, "en_US.UTF-8", Language::English},
        {nullptr, nullptr, "jv_ID", Language::English},        // Javanese
        {nullptr, "ja_JP.UTF-8", "C", Language::Japanese},     // LC_MESSAGES before LANG
        {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", Language::English},  // LC_ALL before both
        {"", "", "ja_JP.UTF-8", Language::Japanese},           // empty is not set
        {"", "en_GB.UTF-8", "ja_JP.UTF-8", Language::English},
    };
    // Streaming a null char pointer is undefined, hence the "-".
    for (const Case& c : cases)
        EXPECT_EQ(tool::languageOfLocale(c.lcAll, c.lcMessages, c.lang), c.language)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
}

// The precedence is the same, with LC_CTYPE in the middle place.
TEST(Locale, TheCodesetInTheNameDecidesTheEncoding)
{
    struct Case {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        Codeset codeset;
    };
    // Case, '-' and '_' make no difference, and "@cjk" is no part of the codeset. The name must
    // match whole: SJISX falls back to UTF-8, as eucJP and a missing codeset do.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, Codeset::Utf8},
        {nullptr, nullptr, "ja_JP.UTF-8", Codeset::Utf8},
        {nullptr, nullptr, "ja_JP.utf8", Codeset::Utf8},
        {nullptr, nullptr, "ja_JP", Codeset::Utf8},
        {nullptr, nullptr, "ja_JP.eucJP", Codeset::Utf8},
        {nullptr, nullptr, "ja_JP.SJIS", Codeset::ShiftJis},
        {nullptr, nullptr, "ja_JP.sjis", Codeset::ShiftJis},
        {nullptr, nullptr, "ja_JP.Shift_JIS", Codeset::ShiftJis},
        {nullptr, nullptr, "ja_JP.shift-jis@cjk", Codeset::ShiftJis},
        {nullptr, nullptr, "ja_JP.CP932", Codeset::ShiftJis},
        {nullptr, nullptr, "ja_JP.windows-31j", Codeset::ShiftJis},
        {nullptr, nullptr, "ja_JP.PCK", Codeset::ShiftJis},
        {nullptr, nullptr, "ja_JP.SJISX", Codeset::Utf8},
        {nullptr, "ja_JP.SJIS", "ja_JP.UTF-8", Codeset::ShiftJis},  // LC_CTYPE before LANG
        {"ja_JP.UTF-8", "ja_JP.SJIS", nullptr, Codeset::Utf8},      // LC_ALL before both
        {"", "", "ja_JP.SJIS", Codeset::ShiftJis},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tool::codesetOfLocale(c.lcAll, c.lcCtype, c.lang), c.codeset)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " " << (c.lang ? c.lang : "-");
}

TEST(ShiftJis, TextIsSpelledAsCodePage932SpellsIt)
{
    struct Case {
        std::string utf8;
        std::string shiftJis;
    };
    // A character outside the code page becomes one '?' whatever its UTF-8 length: the emoji has
    // four bytes, é two. Input that isn't UTF-8 comes back whole, so text already in Shift_JIS
    // isn't converted twice.
    const Case cases[] = {
        {"", ""},
        {"ascii \\ ~ 0x7F\x7f", "ascii \\ ~ 0x7F\x7f"},
        {"\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xb9\xe3\x82\xaf 0", "\x83\x66\x83\x42\x83\x58\x83\x4e 0"},  // ディスク
        {"\xe8\xa1\xa8\xe7\xa4\xba", "\x95\x5c\x8e\xa6"},          // 表示: the second byte is '\'
        {"\xef\xbd\xb1\xef\xbe\x9f", "\xb1\xdf"},                  // ｱﾟ: half-width kana, one byte each
        {"\xe3\x80\x81\xe3\x83\xbb", "\x81\x41\x81\x45"},          // 、・
        {"\xe2\x91\xa0", "\x87\x40"},                              // ①, an NEC extension
        {"\xf0\x9f\x98\x80|\xc3\xa9|\xea\xb0\x80", "?|?|?"},       // none in the code page
        {"\x83\x66\x83\x42\xff\xe3\x83", "\x83\x66\x83\x42\xff\xe3\x83"},  // no UTF-8: kept
    };
    for (const Case& c : cases)
        EXPECT_EQ(tool::shiftJisFromUtf8(c.utf8), c.shiftJis) << c.utf8;
}

TEST(ShiftJis, EveryJapaneseMessageHasItsShiftJisSpelling)
{
    for (int32_t i = 0; i < d88::kSayCount; ++i) {
        const std::string text = d88::messageTemplate(static_cast<d88::Say>(i), Language::Japanese);
        const std::string spelled = tool::shiftJisFromUtf8(text);
        EXPECT_EQ(std::count(spelled.begin(), spelled.end(), '?'), std::count(text.begin(), text.end(), '?'))
            << d88::messageName(static_cast<d88::Say>(i));
    }
}

#ifndef _WIN32
TEST(Paths, WritingANameReachesWhatItLeadsTo)
{
    // A plain name is itself; a symbolic link leads where it leads, to a
    // file there or not yet there, relative to the link's directory.
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("d88-paths-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "FILE");
    fs::create_directories(dir / "mine");
    std::ofstream(dir / "mine" / "001") << "x";
    fs::create_symlink("../mine/001", dir / "FILE" / "001");
    fs::create_symlink("../mine/002", dir / "FILE" / "002");
    EXPECT_EQ(tool::writtenPath(dir / "FILE" / "003"), dir / "FILE" / "003");
    EXPECT_EQ(tool::writtenPath(dir / "FILE" / "001"), fs::canonical(dir / "mine" / "001"));
    EXPECT_EQ(tool::writtenPath(dir / "FILE" / "002"), dir / "FILE" / "../mine/002");
    EXPECT_TRUE(tool::mayWriteOver(dir / "FILE" / "003"));  // nothing there
    EXPECT_TRUE(tool::mayWriteOver(dir / "mine" / "001"));
    fs::remove_all(dir);
}
#endif

// The progress line's cut: a text that fits stays as it is; a longer one is
// cut after a whole character, kanji and kana two columns each, with "..."
// in the columns left, and never takes more than it is given.
TEST(Columns, TextIsCutOnACharacterToFitAWidth)
{
    const std::string japanese = "\xE5\x85\xA5\xE5\x8A\x9B 12 \xE5\x80\x8B";  // 入力 12 個: 2+2+1+2+1+2
    EXPECT_EQ(tool::textColumns(japanese), 10u);
    EXPECT_EQ(tool::textColumns("a\xEF\xBD\xB1"), 2u);  // a halfwidth katakana takes one column
    EXPECT_EQ(tool::textColumns("\xFF\xE5"), 2u);       // bytes that are no UTF-8: one each
    const struct {
        std::string text;
        size_t columns;
        std::string cut;
    } cases[] = {
        {japanese, 10, japanese},
        {japanese, 9, "\xE5\x85\xA5\xE5\x8A\x9B 1..."},
        {japanese, 8, "\xE5\x85\xA5\xE5\x8A\x9B ..."},
        {japanese, 7, "\xE5\x85\xA5\xE5\x8A\x9B..."},
        {japanese, 6, "\xE5\x85\xA5..."},  // the second kanji would leave no room
        {japanese, 4, "..."},
        {japanese, 2, ".."},
        {"12 of 40 inputs: set/abc.d88", 12, "12 of 40 ..."},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        const std::string cut = tool::fitColumns(c.text, c.columns);
        EXPECT_EQ(cut, c.cut) << c.columns;
        EXPECT_LE(tool::textColumns(cut), c.columns);
    }
}
