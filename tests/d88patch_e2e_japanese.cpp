// End-to-end tests of d88patch in a Japanese locale: what a patch holds, a
// refusal, a damaged patch, the usage and the end of a run, in Japanese,
// byte for byte; and the same run writes the same image in either language.

#include "d88patch_e2e.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace patche2e;

namespace {

const std::string kUsage =
    "使い方: d88patch create ORIGINAL EDITED -o PATCH [--disk=N] [--edited-disk=N] [--force]\n"
    "        d88patch apply IMAGE PATCH -o OUT [--disk=N] [--force] [--dry-run]\n"
    "  create             EDITED のファイルのうち ORIGINAL と異なるもの (とファイルの\n"
    "                     届かないセクタ) を記録する。EDITED は ORIGINAL 用に作った\n"
    "                     イメージ全体のパッチ (.ips、.bps) でもよい\n"
    "  apply              IMAGE のうちファイルがパッチと一致するディスクにパッチの\n"
    "                     ファイルを入れ、新しいイメージ OUT にする\n"
    "  -o, --output=FILE  パッチ (create) または新しいイメージ (apply) を FILE に書き込む\n"
    "  --disk=N           create: ORIGINAL のディスク N (指定がなければ 0)。\n"
    "                     apply: IMAGE のディスク N (指定がなければ一致する最初のディスク)\n"
    "  --edited-disk=N    create: EDITED のディスク N (指定がなければ --disk と同じ)\n"
    "  --force            出力が既にあれば置き換える\n"
    "  --dry-run          apply: 何をするかを表示するだけで、何も書き込まない\n"
    "  -h, --help         このヘルプを表示\n"
    "  --version          バージョンを表示\n";

class PatchJapanese : public Patch {
protected:
    e2e::RunOptions japanese() const
    {
        e2e::RunOptions options;
        options.environment = e2e::kJapanese;
        return options;
    }

    // The bytes of a Japanese text as the tool writes it into a pipe: UTF-8,
    // or Shift_JIS on Windows in a Japanese locale.
    std::string encoded(const std::string& lines) const
    {
        return e2e::toolCommand().windows ? e2e::shiftJis(lines) : lines;
    }
};

TEST_F(PatchJapanese, LinesRefusalsAndUsage)
{
    if (const char* reason = e2e::noJapaneseLocale())
        GTEST_SKIP() << reason;
    put("original.d88", imagebuilder::sampleDisk().bytes());
    put("edited.d88", editedDisk().bytes());
    const Result made = run({"create", "original.d88", "edited.d88", "-o", "fix.d88patch"}, japanese());
    EXPECT_EQ(made.status, 0);
    const Bytes file = contents("fix.d88patch");
    const d88::PatchRead read = d88::readPatch(file.data(), file.size());
    ASSERT_EQ(read.fault, d88::PatchFault::None);
    ASSERT_EQ(read.patch.files.size(), 3u);
    const std::string first =
        text(encoded("001: 254 バイト、変更 " + d88::withCommas(read.patch.files[0].bps.size()) + " バイト\n"));
    EXPECT_EQ(made.err.substr(0, first.size()), first);
    EXPECT_NE(made.err.find(text(encoded("d88patch: 'fix.d88patch' を書き込んだ\n"))), std::string::npos);

    // The edited image takes it no more; a damaged patch; a bad command line.
    expectRun({"apply", "edited.d88", "fix.d88patch", "-o", "out.d88"},
              encoded("d88patch: イメージには既にこのパッチが当たっている\nd88patch: 何も書き込んでいない\n"), 1,
              {"edited.d88", "fix.d88patch"}, japanese());
    put("bad.d88patch", Bytes(file.begin(), file.begin() + 12));
    expectRun({"apply", "original.d88", "bad.d88patch", "-o", "out.d88"},
              encoded("d88patch: パッチ 'bad.d88patch' を使えません: 途中で切れている\n"), 1, {"original.d88"},
              japanese());
    const Result usage = run({"apply", "original.d88"}, japanese());
    EXPECT_EQ(usage.err, text(encoded("d88patch: パッチが指定されていない\n" + kUsage)));
    EXPECT_EQ(usage.status, 2);

    // The same run in either language writes the same image.
    const Result english = run({"apply", "original.d88", "fix.d88patch", "-o", "english.d88"});
    EXPECT_EQ(english.status, 0);
    const Result inJapanese = run({"apply", "original.d88", "fix.d88patch", "-o", "japanese.d88"}, japanese());
    EXPECT_EQ(inJapanese.status, 0);
    EXPECT_NE(inJapanese.err.find(text(encoded("d88patch: 'japanese.d88' を書き込んだ\n"))), std::string::npos);
    EXPECT_TRUE(contents("english.d88") == contents("japanese.d88"));
    expectNoTemporary();
}

}  // namespace
