// End-to-end tests of d88insert in a Japanese locale: the plan's lines, the
// refusals, the check of the new image, what went wrong and the usage, in
// Japanese, byte for byte; and the same run writes the same image in either
// language.

#include "d88insert_e2e.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace inserte2e;

namespace {

// Runs d88insert under a Japanese environment and compares what it prints with the literals kept
// here, which also serve as the usage text for both --help and command-line errors. Each test
// skips itself when the locale is missing, fills the work directory, then starts the tool through
// expectInsert or run with the options from japanese(). Expected text goes through encoded() first
// and has its line ends adapted afterwards, by expectInsert itself or by text() where a test calls
// run directly.
const std::string kUsage =
    "使い方: d88insert IMAGE OUTPUT [--disk=N] [--force] [--allocate] [--dry-run] FILE...\n"
    "  FILE        ファイル番号 001-026 (d88extract の出力と同じ名前) のファイル、\n"
    "              またはそうしたファイルのあるディレクトリ\n"
    "  --disk=N    ファイルをディスク N に入れる (指定がなければ 0)\n"
    "  --force     OUTPUT が既にあれば置き換える\n"
    "  --allocate  チェーンのクラスタより多くを要するファイルに空きクラスタ\n"
    "              (どのチェーンもたどらない 27-9C) を割り当てる\n"
    "  --dry-run   何をするかを表示するだけで、何も書き込まない\n"
    "  -h, --help  このヘルプを表示\n"
    "  --version   バージョンを表示\n";

class InsertJapanese : public Insert {
protected:
    // Passed with each run instead of set for the whole fixture, so one test can run the tool in
    // both languages.
    e2e::RunOptions japanese() const
    {
        e2e::RunOptions options;
        options.environment = e2e::kJapanese;
        return options;
    }

    // The bytes of a Japanese text as the tool writes it into a pipe: UTF-8,
    // or on Windows, whose ANSI code page is 932 in a Japanese locale,
    // Shift_JIS (expectInsert then ends its lines as the platform does).
    std::string encoded(const std::string& lines) const;
};

}  // namespace

std::string InsertJapanese::encoded(const std::string& lines) const
{
    return e2e::toolCommand().windows ? e2e::shiftJis(lines) : lines;
}

namespace {

TEST_F(InsertJapanese, PlanLinesAndRefusals)
{
    // A null reason means that the locale is there; otherwise the text tells why the test is
    // skipped.
    if (const char* reason = e2e::noJapaneseLocale())
        GTEST_SKIP() << reason;
    // The sample: 001 (1 cluster), 003 (03 2A), 005 (6 clusters), 008.
    const Bytes sample = imagebuilder::sampleDisk().bytes();
    Disk shared = chainsDisk();  // 004 runs 04 05 30, 005 runs 05 30, 00C here 0C 05 30
    // Links 0C to 05, so that three chains run through cluster 05. Writing 005 then changes 004
    // and 00C as well, although neither was given.
    imagebuilder::setCluster(shared, 0x0C, cluster(0x0C, 0x05));
    struct Case {
        const char* what;
        Bytes image;
        std::vector<std::pair<std::string, Bytes>> files;
        std::vector<std::string> args;
        std::string err;
        int status;
    };
    // A cluster with a successor holds 2,302 bytes, the last one 256 for each sector used, less 2.
    // So 3,000 bytes leave 698 for the second cluster, which grow to 3 * 256 - 2 = 766: padded by
    // 68. 5,000 leave 396 for the third, padded by 114 to 510. 2,812 (2,302 + 510) and 4,858 (2 *
    // 2,302 + 254) fit exactly, so their lines name no padding. In the last case 002 is put last
    // but reported first: lines go by file number, and one refusal doesn't hide the others.
    const std::vector<Case> cases = {
        {"planned, padded, took free clusters, dropped clusters", sample,
         {{"FILE/003", pattern(3000, 1)}, {"FILE/005", pattern(100, 2)}, {"FILE/008", pattern(5000, 3)}},
         {"--dry-run", "--allocate", "FILE"},
         "003: 3,000 バイトをクラスタ 2 個に、68 バイトを詰める\n"
         "005: 100 バイトをクラスタ 1 個に、154 バイトを詰める。クラスタ 30 31 32 40 41 はこのファイルの"
         "チェーンから外れる\n"
         "008: 5,000 バイトをクラスタ 3 個に、114 バイトを詰める。空きクラスタ 27 28 を使う\n"
         "d88insert: 'out.d88' を書き込む予定 (--dry-run のため何も書き込んでいない)\n",
         0},
        {"files not given that change too", shared.bytes(), {{"FILE/005", pattern(2812, 9)}}, {"--dry-run", "FILE"},
         "005: 2,812 バイトをクラスタ 2 個に\n"
         "004: これも変わる: クラスタ 05 を 005 と共有\n"
         "00C: これも変わる: クラスタ 05 を 005 と共有\n"
         "d88insert: 'out.d88' を書き込む予定 (--dry-run のため何も書き込んでいない)\n",
         0},
        {"files that write different bytes into one cluster", shared.bytes(),
         {{"FILE/004", pattern(4858, 1)}, {"FILE/005", pattern(2812, 9)}}, {"FILE"},
         "004: 4,858 バイトをクラスタ 3 個に\n"
         "005: 2,812 バイトをクラスタ 2 個に\n"
         "d88insert: 拒否: ファイル 004 と 005 がクラスタ 05 に異なるバイトを書き込む\n"
         "d88insert: 何も書き込んでいない\n",
         1},
        {"every chain that can't take a file", chainsDisk().bytes(),
         {{"FILE/007", pattern(10, 0)}, {"FILE/008", pattern(10, 0)}, {"FILE/009", pattern(10, 0)},
          {"FILE/00A", pattern(3000, 0)}, {"FILE/00B", pattern(10, 0)}, {"FILE/002", pattern(2302, 4)}},
         {"FILE"},
         "002: 拒否: 終端マーク F9 では最後のクラスタを越える部分ができ、そこは 0 でなければならない\n"
         "007: 拒否: チェーンに終端マークがない: クラスタ 32 が 07 に戻る\n"
         "008: 拒否: チェーンに終端マークがない: クラスタ 08 のリンク先 A0 はクラスタではない\n"
         "009: 拒否: チェーンに終端マークがない: 空クラスタ 33 に行き着く\n"
         "00A: 拒否: クラスタが 2 個必要だがチェーンには 1 個 (--allocate で空きクラスタを使える)\n"
         "00B: 拒否: この番号のファイルはない (先頭クラスタのリンクが 0)\n"
         "d88insert: 何も書き込んでいない\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, bytes] : c.files)
            put(name, bytes);
        // No image is expected from any case: the first two are dry runs, the last two are
        // refused.
        expectInsert(c.image, c.args, encoded(c.err), c.status, {}, japanese());
        // The argument FILE takes whatever lies in that directory, so a file left by one case
        // would be put in by the next.
        fs::remove_all(work());
        fs::create_directories(work());
    }
}

TEST_F(InsertJapanese, WritesTheImageItWritesInEnglish)
{
    if (const char* reason = e2e::noJapaneseLocale())
        GTEST_SKIP() << reason;
    const Bytes image = imagebuilder::sampleDisk().bytes();
    put("image.d88", image);
    put("FILE/003", pattern(3000, 1));
    // The run without options gives the English image to compare with. It has to succeed, or the
    // comparison below would have nothing to go by.
    ASSERT_EQ(run({"image.d88", "english.d88", "FILE"}).status, 0);
    expectInsert(image, {"FILE"},
                 encoded("003: 3,000 バイトをクラスタ 2 個に、68 バイトを詰める\n"
                              "d88insert: 'out.d88' を書き込んだ\n"),
                 0, contents("english.d88"), japanese());
}

TEST_F(InsertJapanese, TheCheckOfTheNewImage)
{
    if (const char* reason = e2e::noJapaneseLocale())
        GTEST_SKIP() << reason;
    // As in Insert.SelfCheckSeesHowEveryChainEnds: writing 013 turns 015's
    // end mark, which lies in 013's cluster, into a loop.
    Disk disk = imagebuilder::formattedDisk(80);
    // End mark F1 makes 013 one sector long, 254 bytes of content; F0 makes 015 an empty file.
    imagebuilder::setCluster(disk, 0x13, cluster(0x13, 0xF1));
    imagebuilder::setCluster(disk, 0x15, cluster(0x15, 0xF0));
    // The track's first sector goes to its end, still declaring 256 bytes but with only 32 of its
    // own. Read at full size, it runs on into the next track: 32 bytes of its own, the 16-byte D88
    // header of the sector that follows, then that sector's data.
    std::vector<imagebuilder::Sector>& track = disk.tracks[11];
    imagebuilder::Sector first = track.front();
    track.erase(track.begin());
    first.data.resize(32);
    first.sizeField = 256;
    track.push_back(first);
    put("image.d88", disk.bytes());
    extract("FILE");
    Bytes content = contents("FILE/013");
    // Stops the test before the write to content[47] if the layout above didn't give one full
    // sector.
    ASSERT_EQ(content.size(), 254u);
    // Two link bytes precede the content, so content byte 47 is sector byte 49 = 32 + 16 + 1: the
    // second data byte of the sector that follows, where 015 has its link. The value 15 makes
    // cluster 15 its own successor.
    content[47] = 0x15;
    put("FILE/013", content);
    // Only 013 is named, not the directory: the check must find the damage in a file that wasn't
    // inserted.
    expectInsert(disk.bytes(), {"FILE/013"},
                 encoded("013: 254 バイトをクラスタ 1 個に\n"
                              "d88insert: 挿入していないファイル 015 が元のとおりに読み戻せない。何も書き込んでいない\n"),
                 1, {}, japanese());
}

TEST_F(InsertJapanese, CommandLinesThatCantBeRunAndWhatWentWrong)
{
    if (const char* reason = e2e::noJapaneseLocale())
        GTEST_SKIP() << reason;
    put("image.d88", imagebuilder::sampleDisk().bytes());
    put("FILE/003", pattern(10, 1));
    put("other/003", pattern(10, 2));
    put("notes.txt", pattern(10, 3));
    put("exists.d88", Bytes(5, 0x55));
    // Serves twice: as a FILE directory with nothing to take, and as an OUTPUT that is no regular
    // file.
    fs::create_directories(work() / "empty");
    // A second name for an input, which a comparison of the paths as text would not notice.
    fs::create_hard_link(work() / "FILE/003", work() / "same.d88");
    struct Case {
        std::vector<std::string> args;
        std::string err;
        int status;
    };
    // Status 2 goes with a command line that can't be run and is followed by the usage; status 1
    // stands alone, without it. The cases with --force show that it doesn't lift those refusals.
    // In the one with FILE/003 as second argument, OUTPUT was left out, so the first file falls
    // into its place.
    const Case cases[] = {
        {{}, "d88insert: イメージが指定されていない\n" + kUsage, 2},
        {{"image.d88"}, "d88insert: 出力が指定されていない\n" + kUsage, 2},
        {{"image.d88", "out.d88"}, "d88insert: ファイルが指定されていない\n" + kUsage, 2},
        {{"image.d88", "out.d88", "-x", "FILE"}, "d88insert: 不明なオプション '-x'\n" + kUsage, 2},
        {{"image.d88", "out.d88", "--disk=one", "FILE"},
         "d88insert: --disk にはディスク番号を指定 ('one' は不可)\n" + kUsage, 2},
        {{"image.d88", "out.d88", "notes.txt"},
         "d88insert: 'notes.txt' の名前はファイル番号 001-026 ではない\n" + kUsage, 2},
        {{"image.d88", "out.d88", "FILE", "other/003"},
         "d88insert: ファイル番号 003 が二度指定されている: '" + native("FILE/003") + "' と 'other/003'\n" + kUsage, 2},
        {{"image.d88", "out.d88", "empty"},
         "d88insert: 指定されたもののうちに、名前がファイル番号 001-026 のファイルがない\n" + kUsage, 2},
        {{"image.d88", "exists.d88", "FILE"}, "d88insert: 'exists.d88' は既にある (--force で置き換える)\n", 1},
        {{"image.d88", "image.d88", "FILE", "--force"}, "d88insert: 'image.d88' はイメージそのもの: 書き込みません\n", 1},
        {{"image.d88", "same.d88", "FILE", "--force"}, "d88insert: 'same.d88' は入力: 書き込むことはない\n", 1},
        {{"image.d88", "empty", "FILE", "--force"}, "d88insert: 'empty' は通常のファイルではない: 書き込みません\n", 1},
        {{"image.d88", "FILE/003", "other/003", "--force"},
         "d88insert: 'FILE/003' の名前は入れるファイルのもので、イメージのものではない: 書き込みません (OUTPUT は FILE の前)\n", 1},
        {{"missing.d88", "out.d88", "FILE"}, "d88insert: 'missing.d88' を読めません: No such file or directory\n", 1},
        {{"FILE", "out.d88", "FILE"}, "d88insert: 'FILE' を読めません: 通常のファイルではない\n", 1},
        {{"image.d88", "out.d88", "--disk=1", "FILE"}, "d88insert: 'image.d88' にディスク 1 はない (ディスク数 1)\n", 1},
    };
    for (const Case& c : cases) {
        // The first case has no arguments, and back() on an empty vector is undefined.
        SCOPED_TRACE(c.args.empty() ? "" : c.args.back());
        const Result result = run(c.args, japanese());
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, text(encoded(c.err)));
        EXPECT_EQ(result.status, c.status);
    }
    // Checked once after all cases, since none of them may create out.d88 or touch exists.d88.
    EXPECT_FALSE(fs::exists(work() / "out.d88"));
    EXPECT_EQ(contents("exists.d88"), Bytes(5, 0x55));

    // Help that was asked for goes to standard output with status 0, unlike the same text after an
    // error.
    const Result help = run({"--help"}, japanese());
    EXPECT_EQ(help.out, text(encoded(kUsage)));
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.status, 0);
}

}  // namespace
