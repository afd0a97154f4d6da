// End-to-end tests of d88info in a Japanese locale: the report, the layout
// lines, the chains, the map, what went wrong and the usage, in Japanese,
// byte for byte; JSON as in English; Shift_JIS where the locale's codeset
// is. Runs under Wine too (see tests/other_builds), where the locale allows.

#include "d88info_e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace infoe2e;

namespace {

// Expected both on standard error, after the one line that names a command-line mistake, and alone
// on standard output for -h. Any change to the tool's Japanese help has to be made here to the
// byte, the final newline included.
const std::string kJapaneseUsage =
    "使い方: d88info IMAGE [-v] [--chains] [--map] [--json] [--disk=N] [--svg=FILE]\n"
    "                [--color=WHEN]\n"
    "        d88info --format=jsonl|csv [--jobs=N] [--hashes] [--dat=FILE] PATH...\n"
    "  -v        全トラックのセクタ ID をすべて表示\n"
    "  --chains  d88extract がたどる各ディスクのクラスタチェーンを表示\n"
    "  --map     各クラスタの持ち主のファイルと、空き・共有・破損を表示\n"
    "  --json    すべてを一つの JSON 文書として出力\n"
    "  --disk=N  ディスク N だけを表示\n"
    "  --svg=FILE  ディスク N (--disk がなければ 0) のマップを FILE に描く (-: 標準出力)\n"
    "  --color=WHEN  マップの色: auto (端末なら色付き)、always、never\n"
    "  --format=jsonl|csv  PATH にあるすべてのイメージの各ディスクを 1 行ずつ出力:\n"
    "            イメージ、ディレクトリ (下までたどる)、アーカイブ .zip .lzh .cab .7z\n"
    "            .tar .gz .tgz .xz .bz2 (圧縮した tar も)\n"
    "            (Windows 版と node 版では読まず、イメージとディレクトリのみ)。\n"
    "            アーカイブ内のファイルは ARCHIVE//MEMBER と表示\n"
    "  --jobs=N  --format で N 個のスレッドで読む (既定: すべてのコア)\n"
    "  --hashes  --format で各イメージファイルの CRC-32、MD5、SHA-1 も出力\n"
    "  --dat=FILE  --format で各イメージを DAT ファイル FILE (Logiqx XML) と照合し、\n"
    "            最後に PATH にないものを出力 (Windows 版と node 版にはない)\n"
    "  -h, --help  このヘルプを表示\n"
    "  --version   バージョンを表示\n";

// A standard track's line in the Japanese listing: its columns are as wide
// as their headings.
std::string japaneseTrackLine(int track, long position)
{
    // トラック is four full-width characters, so eight columns, and オフセット is five, so ten: exactly 0x
    // and eight hex digits. The sector count, R range and N are fixed text, so this fits a track
    // with sectors 1-16 and N 1 and no remark after it.
    return format("  %8ld  0x%08lX        16  1-16       1", track, position);
}

// Runs the tool under a Japanese environment and turns expected UTF-8 text into the bytes the tool
// should write.
class InfoJapanese : public Info {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the locale check, because GoogleTest still calls
        // TearDown after a skip in SetUp; the skip keeps the test body from running.
        Info::SetUp();
        if (const char* reason = e2e::noJapaneseLocale())
            GTEST_SKIP() << reason;
    }

    // Stores the image as image.d88, then runs the tool with that name first and the options after
    // it. Each call replaces the image of the call before, and the file stays there for a later
    // run() that names it itself.
    Result japanese(const Bytes& image, const std::vector<std::string>& options,
                    const std::vector<std::string>& environment = e2e::kJapanese)
    {
        put("image.d88", image);
        std::vector<std::string> args = {"image.d88"};
        args.insert(args.end(), options.begin(), options.end());
        e2e::RunOptions run;
        run.environment = environment;
        // The local variable run hides the inherited method of that name, hence this->.
        return this->run(args, run);
    }

    // A Japanese text as the tool writes it into a pipe: UTF-8, or on
    // Windows, whose ANSI code page is 932 in a Japanese locale, Shift_JIS.
    std::string japaneseText(const std::string& lines) const
    {
        // The conversion to Shift_JIS comes first, since the literals here are UTF-8, and text()
        // gets the result. SVG and JSON output must not go through this function: their bytes
        // don't follow the code page.
        return text(e2e::toolCommand().windows ? e2e::shiftJis(lines) : lines);
    }
};

TEST_F(InfoJapanese, Report)
{
    // The size is that of 80 standard tracks: a header of 0x2B0 (688) bytes and 80 times 0x1100
    // (4352) make 348848, or 0x552B0.
    std::string expected = "348848 バイト、ディスク 1 枚\n"
                           "\n"
                           "ディスク 0: \"SAMPLE\"\n"
                           "  先頭 0 (0x00000000)、サイズ 348848 (0x000552B0)、メディア種別 0x00 (2D)、トラック数 80\n"
                           "  レイアウト: 適合\n"
                           "  トラック  オフセット  セクタ数  R          N\n";
    // A track takes 0x1100 bytes: 16 sectors, each with a 16-byte header and 256 bytes of data.
    // Track 0 thus starts at 0x2B0, track 1 at 0x13B0 and track 79 at 0x541B0.
    for (int track = 0; track < 80; ++track)
        expected += japaneseTrackLine(track, 0x2B0 + track * 0x1100L) + "\n";
    const Result result = japanese(sampleImage(), {});
    EXPECT_EQ(result.out, japaneseText(expected));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);

    // A flagged track, and the IDs -v lists under a track.
    Disk flagged = imagebuilder::formattedDisk(3);
    // Track 1 is cylinder 0, head 1. With H 0 in its first sector alone, the first ID reads
    // 00/00/01/01 and the other fifteen keep 00/01, which is enough to flag the whole track.
    flagged.tracks[1][0].h = 0;
    const std::string listed = japanese(flagged.bytes(), {"-v"}).out;
    EXPECT_NE(listed.find(japaneseText("  レイアウト: 一部適合: トラック 3-79 がない\n")), std::string::npos) << listed;
    // The IDs wrap after eight, so the text to find ends with the newline after R 8; the second
    // row isn't compared.
    EXPECT_NE(listed.find(japaneseText("         1  0x000013B0        16  1-16       1  ! C/H がトラックと一致しない\n"
                                       "            C/H/R/N 00/00/01/01 00/01/02/01 00/01/03/01 00/01/04/01 "
                                       "00/01/05/01 00/01/06/01 00/01/07/01 00/01/08/01\n")),
              std::string::npos)
        << listed;

    // The picture's titles are Japanese, in UTF-8 as the XML says, on every
    // platform: its bytes are never converted.
    const Result svg = japanese(sampleImage(), {"--svg=-"});
    EXPECT_NE(svg.out.find("<title>image.d88 のディスク 0 \"SAMPLE\": ディスクのクラスタ</title>"), std::string::npos)
        << svg.out.substr(0, 400);
    EXPECT_EQ(svg.status, 0);

    // JSON is never translated.
    const Result json = japanese(sampleImage(), {"--json", "--chains", "--map"});
    // Compared with what the base fixture's info() gets for the same image and options, so no JSON
    // text is spelled out here.
    EXPECT_EQ(json.out, info(sampleImage(), {"--json", "--chains", "--map"}).out);
    EXPECT_EQ(json.status, 0);
}

TEST_F(InfoJapanese, LayoutLines)
{
    // One disk with each kind of gap. Erased tracks 30, 31 and 33 are reported as a range and a
    // single number. Track 40 keeps its first eight sectors, so R 9-16 are missing. In track 41,
    // index 3 is R 4: it is still there, but with 128 bytes it counts as missing.
    Disk partly = imagebuilder::formattedDisk(80);
    partly.tracks.erase(30);
    partly.tracks.erase(31);
    partly.tracks.erase(33);
    partly.tracks[40].resize(8);
    partly.tracks[41][3].data.resize(128);
    // Two formatted tracks are reported as no fit at all, while the three of the Report test are
    // still a partial one, so the track counts in these two tests lie on either side of that
    // limit.
    std::vector<std::pair<Bytes, std::string>> cases = {
        {partly.bytes(), "一部適合: トラック 30-31、33 がない; トラック 40 に R 9-16 がない; トラック 41 に R 4 がない"},
        {imagebuilder::formattedDisk(2).bytes(), "不適合: トラック 2-79 がない"},
    };
    // In the order in which otherLayouts() returns its disks: the two lists are paired by index
    // alone.
    const std::vector<std::string> reasons = {
        "トラックは 1,024 バイトのセクタ 8 個 (2HD)", "セクタ番号が 0 から 15", "トラックあたりセクタ 26 個",
        "片面のディスク", "トラックは 128 バイトのセクタ 16 個 (2D)",
    };
    const std::vector<imagebuilder::NamedDisk> others = imagebuilder::otherLayouts();
    // Fatal, because the loop below indexes reasons by the position in others and would read past
    // its end if a layout were added there without its reason here.
    ASSERT_EQ(others.size(), reasons.size());
    for (size_t i = 0; i < others.size(); ++i)
        cases.push_back({others[i].disk.bytes(), "不適合: " + reasons[i]});
    for (const auto& [image, layout] : cases) {
        SCOPED_TRACE(layout);
        const Result result = japanese(image, {});
        // A layout that doesn't fit is a finding, not a failure: the status stays 0.
        EXPECT_EQ(result.status, 0);
        // The label and the newline are part of the text to find, so a reason followed by more
        // text, or 適合 inside 不適合, can't pass for a match.
        const std::string line = japaneseText("  レイアウト: " + layout + "\n");
        EXPECT_NE(result.out.find(line), std::string::npos) << result.out.substr(0, 400);
    }
}

TEST_F(InfoJapanese, ChainsAndMap)
{
    const Result chains = japanese(imagebuilder::damagedDisk().bytes(), {"--chains"});
    // The sizes can be checked against the chains: 2046 bytes for each cluster but the last, and
    // 256 * n - 2 for a last one with end mark Fn. File 05 has five clusters before its F4, so 5 *
    // 2046 + 1022 = 11252. Where a chain breaks off without an end mark, its last cluster adds
    // nothing: file 0D has 2046 for 0D and none for 5C.
    const std::string expected = "\n"
                                 "d88extract がたどるディスク 0 のチェーン:\n"
                                 "  ファイル  サイズ  終端                   クラスタ\n"
                                 "        01     254  終端マーク F1          01\n"
                                 "        03    2300  終端マーク F1          03 2A\n"
                                 "        05   11252  終端マーク F4          05 30 31 32 40 41\n"
                                 "        08     510  終端マーク F2          08\n"
                                 "        0A    4602  終端マーク F2          0A 50 51\n"
                                 "        0B    4602  終端マーク F2          0B 50 51\n"
                                 "        0C    4092  循環 59 -> 58          0C 58 59\n"
                                 "        0D    2046  リンク異常 5C -> C5    0D 5C\n"
                                 "        0E    2046  空クラスタ 60          0E 60\n"
                                 "        10    5114  終端マーク F4          10 11 64\n"
                                 "        11    3068  終端マーク F4          11 64\n"
                                 "        12    3068  終端マーク F4          12 68\n"
                                 "複数のファイルがたどるクラスタ:\n"
                                 "  11: ファイル 10 11\n"
                                 "  50: ファイル 0A 0B\n"
                                 "  51: ファイル 0A 0B\n"
                                 "  64: ファイル 10 11\n";
    const std::string shown = japaneseText(expected);
    // Must be fatal: with output shorter than the expected text, the unsigned subtraction below
    // would wrap and substr would throw. The chains come last in the output, so its end is what is
    // compared.
    ASSERT_GE(chains.out.size(), shown.size());
    EXPECT_EQ(chains.out.substr(chains.out.size() - shown.size()), shown);
    EXPECT_EQ(chains.status, 0);

    // Empty lists have wording of their own: one line for no files, and なし on the heading's own
    // line for no shared clusters.
    const Result none = japanese(imagebuilder::formattedDisk(80).bytes(), {"--chains", "--disk=0"});
    EXPECT_NE(none.out.find(japaneseText("ディスク 0 のチェーン:\n  ファイルなし\n複数のファイルがたどるクラスタ: なし\n")),
              std::string::npos);

    // Color is turned off explicitly, so that the bytes compared don't depend on what auto would
    // choose.
    const Result map = japanese(imagebuilder::damagedDisk().bytes(), {"--map", "--color=never"});
    const std::string head = "\n"
                             "ディスク 0 のマップ (d88extract がたどるチェーンでの各クラスタの持ち主):\n"
                             "  シリンダ  ヘッド 0  ヘッド 1  クラスタ\n"
                             "  セクタ    1-8 9-16  1-8 9-16\n"
                             "         1  01]  .    03   .    01-04\n";
    // The counts put every cluster in one class: 2 + 3 + 2 + 5 + 15 + 127 + 2 = 156, which is four
    // clusters for each of the cylinders 1 to 39. Cluster numbers are hexadecimal, so the last
    // row, from 38 * 4 + 1 = 153, is 99-9C.
    const std::string tail = "        39   .   ?     .   .    99-9C\n"
                             "  05  ファイル 05 のクラスタ\n"
                             "  05] 終端: ファイルの最後のクラスタ\n"
                             "  05* 共有: 二つのファイルのチェーンが合流\n"
                             "  05! 破損: 終端マークなしにチェーンがここで終わる\n"
                             "  05? 読込不可: セクタがないか短い\n"
                             "   ?  読込不可、どのチェーンにもない\n"
                             "   .  空き: どのチェーンにもなく、リンクバイトが 0\n"
                             "   o  孤立: どのチェーンにもなく、リンクバイトが 0 でない\n"
                             "  読込不可 2、破損 3、共有 2、終端 5、ファイル 15、空き 127、孤立 2\n";
    // The head is searched for, because the ordinary report comes before it. The rows between the
    // first and the last cylinder aren't compared.
    EXPECT_NE(map.out.find(japaneseText(head)), std::string::npos);
    const std::string shownTail = japaneseText(tail);
    ASSERT_GE(map.out.size(), shownTail.size());
    EXPECT_EQ(map.out.substr(map.out.size() - shownTail.size()), shownTail);
}

TEST_F(InfoJapanese, CommandLinesThatCantBeRunAndWhatWentWrong)
{
    // Both images and the folder exist, so that the cases fail for the reason they name and not
    // for want of a file.
    put("image.d88", sampleImage());
    put("other.d88", sampleImage());
    std::filesystem::create_directories(work() / "folder");
    struct Case {
        std::vector<std::string> args;
        std::string err;
        int status;
    };
    // Status 2 goes with a command line that can't be understood, and the usage follows the
    // message. Status 1 is for a request that is understood but can't be met, and the message
    // stands alone. The system's own error text stays English inside the Japanese line.
    const Case cases[] = {
        {{}, "d88info: イメージが指定されていない\n" + kJapaneseUsage, 2},
        {{"image.d88", "-x"}, "d88info: 不明なオプション '-x'\n" + kJapaneseUsage, 2},
        {{"image.d88", "other.d88"}, "d88info: イメージが複数指定されている\n" + kJapaneseUsage, 2},
        {{"image.d88", "--color=red"},
         "d88info: --color には auto、always、never のいずれかを指定 ('red' は不可)\n" + kJapaneseUsage, 2},
        {{"image.d88", "--disk=one"}, "d88info: --disk にはディスク番号を指定 ('one' は不可)\n" + kJapaneseUsage, 2},
        {{"image.d88", "--disk=3"}, "d88info: 'image.d88' にディスク 3 はない (ディスク数 1)\n", 1},
        {{"missing.d88"}, "d88info: 'missing.d88' を開けません: No such file or directory\n", 1},
        {{"image.d88", "--svg=image.d88"}, "d88info: 'image.d88' はイメージそのもの: 書き込みません\n", 1},
        {{"image.d88", "--svg=folder"}, "d88info: 'folder' は通常のファイルではない: 書き込みません\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        e2e::RunOptions options;
        options.environment = e2e::kJapanese;
        const Result result = run(c.args, options);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, japaneseText(c.err));
        EXPECT_EQ(result.status, c.status);
    }
    // One case named the image itself as the SVG to write; the refusal must have left its bytes as
    // they were.
    EXPECT_EQ(contents("image.d88"), sampleImage());
    e2e::RunOptions options;
    options.environment = e2e::kJapanese;
    const Result help = run({"-h"}, options);
    // Help that was asked for goes to standard output with status 0; the same text after a mistake
    // goes to standard error.
    EXPECT_EQ(help.out, japaneseText(kJapaneseUsage));
    EXPECT_EQ(help.status, 0);
}

TEST_F(InfoJapanese, FilesThatAreNoImage)
{
    // The one line goes out as every other line does: in the locale's
    // encoding, and on Windows in its code page.
    Bytes zip(40000, 0x5A);
    // The length is given because the signature ends in a NUL, which a plain C string would lose.
    // These six bytes are all that is zip here: the rest of the 40000 stay 0x5A.
    const std::string signature("PK\x03\x04\x14\0", 6);
    std::copy(signature.begin(), signature.end(), zip.begin());
    const std::string listing = "10 PRINT \"A DISK?\"\r\n20 GOTO 10\r\n";
    Bytes text;
    // Whole listings of 32 bytes are added until there are at least 2000: 63 of them, 2016 bytes.
    while (text.size() < 2000)
        text.insert(text.end(), listing.begin(), listing.end());
    struct Case {
        const char* what;
        Bytes image;
        std::string line;
    };
    const Case cases[] = {
        {"zip", zip, "D88 イメージではない: zip アーカイブ\n"},
        {"text", text, "D88 イメージではない: テキストファイル\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result result = japanese(c.image, {"--chains"});
        EXPECT_EQ(result.out, japaneseText(c.line));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 1);
        // With --svg=- standard output is kept for the picture, so the same line moves to standard
        // error and gets the program's name in front.
        const Result picture = japanese(c.image, {"--svg=-"});
        EXPECT_EQ(picture.out, "");
        EXPECT_EQ(picture.err, japaneseText("d88info: " + c.line));
        EXPECT_EQ(picture.status, 1);
        if (e2e::toolCommand().windows)
            continue;  // a Windows program takes its encoding from its code page, not LANG
        const Result shiftJis = japanese(c.image, {}, {"LANG=ja_JP.SJIS"});
        // Converted directly, since japaneseText() leaves the text in UTF-8 on every platform but
        // Windows.
        EXPECT_EQ(shiftJis.out, e2e::shiftJis(c.line));
        EXPECT_EQ(shiftJis.status, 1);
    }
}

TEST_F(InfoJapanese, TheLocaleDecides)
{
    // LC_ALL, then LC_MESSAGES, then LANG name the language; a Shift_JIS
    // codeset, the encoding. The disk's name is written as it is stored.
    Disk named = imagebuilder::formattedDisk(2);
    // Written as bytes because this source is UTF-8 and a literal ゲーム would store other bytes in
    // the image.
    named.name = "\x83\x51\x81\x5b\x83\x80";  // ゲーム in Shift_JIS
    // The first lines of the report in Shift_JIS, with the name's six bytes unchanged between the
    // quotes. Two tracks make the size: 688 + 2 * 4352 = 9392.
    const std::string shiftJis = "9392 \x83\x6f\x83\x43\x83\x67\x81\x41\x83\x66\x83\x42\x83\x58\x83\x4e 1 "
                                 "\x96\x87\n\n\x83\x66\x83\x42\x83\x58\x83\x4e 0: \"\x83\x51\x81\x5b\x83\x80\"\n";
    struct Case {
        std::vector<std::string> environment;
        std::string head;
    };
    // The second case takes its language from LANG and its encoding from LC_CTYPE. The fifth has
    // LC_ALL=C win over a Japanese LANG. The last two expect the name's raw bytes, even in a UTF-8
    // locale, as the report there is English.
    const Case cases[] = {
        {{"LANG=ja_JP.SJIS"}, shiftJis},
        {{"LANG=ja_JP.UTF-8", "LC_CTYPE=ja_JP.SJIS"}, shiftJis},
        // Japanese text in UTF-8 has the disk's name decoded into it.
        {{"LC_ALL=ja_JP.UTF-8", "LANG=C"}, "9392 バイト、ディスク 1 枚\n\nディスク 0: \"ゲーム\"\n"},
        {{"LC_MESSAGES=ja_JP.UTF-8", "LANG=C"}, "9392 バイト、ディスク 1 枚\n\nディスク 0: \"ゲーム\"\n"},
        {{"LC_ALL=C", "LANG=ja_JP.UTF-8"}, "9392 bytes, 1 disk\n\ndisk 0: \"\x83\x51\x81\x5b\x83\x80\"\n"},
        {{"LANG=en_US.UTF-8"}, "9392 bytes, 1 disk\n\ndisk 0: \"\x83\x51\x81\x5b\x83\x80\"\n"},
    };
    if (e2e::toolCommand().windows)
        GTEST_SKIP() << "a Windows program takes its language from the user's UI language, not these variables";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment.front());
        const Result result = japanese(named.bytes(), {}, c.environment);
        // Only the start is compared: the language, the encoding and the name all show in it.
        EXPECT_EQ(result.out.substr(0, c.head.size()), c.head);
        EXPECT_EQ(result.status, 0);
    }

    // At a terminal too: the locale's codeset, not the terminal, decides.
    e2e::RunOptions terminal;
    terminal.terminal = true;
    // One Shift_JIS case and one UTF-8 case, picked by index, so reordering the table above
    // changes what is tested here.
    for (const Case& c : {cases[0], cases[2]}) {
        SCOPED_TRACE("at a terminal, " + c.environment.front());
        terminal.environment = c.environment;
        // Reads the image.d88 that the last japanese() call of the loop above left behind, so that
        // loop has to come first.
        const Result result = run({"image.d88"}, terminal);
        EXPECT_EQ(result.out.substr(0, c.head.size()), c.head);
        EXPECT_EQ(result.status, 0);
    }
}

}  // namespace
