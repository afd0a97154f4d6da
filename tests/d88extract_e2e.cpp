// End-to-end tests of d88extract: each case runs the tool in a scratch
// directory of its own and compares stdout, stderr, the exit status and every
// file the run leaves behind, byte for byte. Here: the command line, the disk
// it reads, and its messages at a terminal; the chains and the files they
// make, and the faults and outputs, lie beside it (d88extract_e2e_*.cpp),
// sources of the same executable.
//
//     d88extract-e2e [gtest options] [--windows | --node] COMMAND...

#include "d88extract_e2e.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace extracte2e;

namespace {

// ---- The command line ----

TEST_F(Extract, NoImagePathPrintsTheUsage)
{
    const Result result = run({});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, text("Usage: " + toolArgv0() + " [d88file] [-d] [-a]\n" + kUsageOption));
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(tree({}).empty());
}

TEST_F(Extract, ImageThatCantBeOpened)
{
    // "-d" or "--version" first is taken as the image path.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"missing.d88"}, {"missing.d88", "-d"}, {"-d", "image.d88"}, {"--version"}}) {
        put("image.d88", diskWith({{1, 0xF8}}).bytes());
        const Result result = run(args);
        EXPECT_EQ(result.out, "") << args[0];
        EXPECT_EQ(result.err, text(kCantOpen)) << args[0];
        EXPECT_EQ(result.status, 1) << args[0];
        EXPECT_TRUE(tree({"image.d88"}).empty()) << args[0];
    }
}

TEST_F(Extract, OptionsChooseTheOutputDirectory)
{
    const Disk disk = diskWith({{1, 0xF8}});
    const Tree files = {{"001", data({{1, 0xF8}}, 8)}};
    struct Case {
        std::vector<std::string> options;
        std::string directory;
    };
    const Case cases[] = {
        {{}, "FILE"},          {{"-a"}, "FILE"},     {{"-D"}, "FILE"},
        {{"-x", "--d"}, "FILE"}, {{"-d"}, ""},       {{"-a", "-d", "-a"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "no options" : c.options[0]);
        fs::remove_all(work() / "FILE");
        fs::remove(work() / "001");
        expectRun(disk, c.options, "01 ", under(c.directory, files));
    }
}

TEST_F(Extract, ExistingFileDirectoryIsReused)
{
    fs::create_directory(work() / "FILE");
    put("FILE/001", Bytes(10000, 0xEE));
    put("FILE/KEEP", Bytes{1, 2, 3});
    expectRun(diskWith({{1, 0xF1}}), {}, "01 ",
              {{"FILE", std::nullopt}, {"FILE/001", data({{1, 0xF1}}, 1)},
               {"FILE/KEEP", Bytes{1, 2, 3}}});
}

TEST_F(Extract, RegularFileNamedFileSendsTheOutputsHere)
{
    put("FILE", Bytes{'x'});
    expectRun(diskWith({{1, 0xF1}}), {}, "01 ",
              {{"FILE", Bytes{'x'}}, {"001", data({{1, 0xF1}}, 1)}});
}

TEST_F(Extract, ImageWithoutAUsableDisk)
{
    // A blank disk, a file too short for a header, an empty file: nothing to
    // extract, but the directory is still made.
    const std::vector<Bytes> images = {imagebuilder::formattedDisk(80).bytes(), Bytes(100, 0x41),
                                       Bytes()};
    for (const Bytes& image : images) {
        SCOPED_TRACE(image.size());
        fs::remove_all(work() / "FILE");
        expectRunOn(image, {}, "", "", 0, {{"FILE", std::nullopt}});
        fs::remove_all(work() / "FILE");
        expectRunOn(image, {"-d"}, "", "", 0, {});
    }
}

// ---- The disk it reads ----

// Three disks, each with files of its own.
Bytes threeDisks()
{
    Disk first = diskWith({{1, 0xF1}});
    Disk second = diskWith({{2, 0xF2}, {5, 0x06}, {6, 0xF3}});
    Disk third = diskWith({{0x26, 0xF8}});
    second.name = "SECOND";
    third.name = "THIRD";
    return imagebuilder::concat({first.bytes(), second.bytes(), third.bytes()});
}

TEST_F(Extract, DiskOptionChoosesTheDisk)
{
    struct Case {
        std::vector<std::string> options;
        std::string out;
        Tree files;
    };
    const Tree second = {{"002", data({{2, 0xF2}}, 2)}, {"005", data({{5, 0x06}, {6, 0xF3}}, 3)},
                         {"006", data({{6, 0xF3}}, 3)}};
    const Case cases[] = {
        {{"--disk=0"}, "01 ", under("FILE", {{"001", data({{1, 0xF1}}, 1)}})},
        {{"--disk=1"}, "02 05 06 ", under("FILE", second)},
        {{"--disk=2", "-a"}, "26 ", under("FILE", {{"026", data({{0x26, 0xF8}}, 8)}})},
        {{"--disk=1", "-d"}, "02 05 06 ", second},
        {{"-d", "--disk=2", "--disk=1"}, "02 05 06 ", second},  // the last one counts
        {{"--disk=002"}, "26 ", under("FILE", {{"026", data({{0x26, 0xF8}}, 8)}})},
        {{"--disk", "2"}, "01 ", under("FILE", {{"001", data({{1, 0xF1}}, 1)}})},  // no effect
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.back());
        expectRunOn(threeDisks(), c.options, c.out, "", 0, c.files);
        fs::remove_all(work());
        fs::create_directories(work());
    }
}

TEST_F(Extract, DiskThatIsNotInTheImage)
{
    // Refused after the image is opened, before anything is created.
    for (const std::string value : {"3", "-1", "", "x", "1x", " 1", "+1", "99999999999999999999"}) {
        SCOPED_TRACE(value);
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{"--disk=" + value}, {"-d", "--disk=" + value}})
            expectRunOn(threeDisks(), options, "", badDisk(value, 3), 1, {});
    }
    expectRunOn(Bytes(100, 0), {"--disk=0"}, "", badDisk("0", 0), 1, {});
    put("image.d88", threeDisks());
    const Result missing = run({"missing.d88", "--disk=9"});
    EXPECT_EQ(missing.err, text(kCantOpen));
}

// ---- Messages at a terminal ----

// The locale of the tool's environment: LANG, with nothing overriding it.
std::vector<std::string> localeNamed(const std::string& name)
{
    return {"LC_ALL=", "LC_CTYPE=", "LANG=" + name};
}

TEST_F(Extract, MessagesAtATerminal)
{
    // At a terminal whose locale is UTF-8 the messages are written in UTF-8;
    // at a terminal of another locale, and wherever else they go, they are
    // the Shift_JIS bytes.
    if (e2e::toolCommand().windows)
        GTEST_SKIP() << "a Windows program's console can't be reached through a pseudo-terminal here";
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "no C.UTF-8 locale can be loaded here";
    std::setlocale(LC_CTYPE, "C");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        uint64_t fileSizeLimit;
        std::string utf8;
        std::string shiftJis;
    };
    const uint64_t noLimit = e2e::RunOptions().fileSizeLimit;
    const Case cases[] = {
        {"messages on both streams", {"image.d88"}, noLimit,
         "01 ファイルを作成できません. file = 002\n"
         "03 次のクラスタ範囲が異常です. now = 03, next = A0\n"
         "04 05 クラスタが循環しています. now = 05, next = 05\n",
         "01 " + cantCreate(0x002) + "03 " + invalidLink(0x03, 0xA0) + "04 05 " + loop(0x05, 0x05)},
        {"no image path", {}, noLimit,
         "Usage: " + toolArgv0() + " [d88file] [-d] [-a]\n       -d : サブディレクトリを作成しない\n",
         "Usage: " + toolArgv0() + " [d88file] [-d] [-a]\n" + kUsageOption},
        {"no image", {"missing.d88"}, noLimit, "ファイルをオープンできません\n", kCantOpen},
        {"no such disk", {"image.d88", "--disk=9"}, noLimit,
         "ディスク番号が異常です. disk = 9, disks = 1\n", badDisk("9", 1)},
        {"a file that can't be written", {"image.d88", "-d"}, 3000,
         "01 ファイルに書き込めません. file = 001\n"
         "02 03 次のクラスタ範囲が異常です. now = 03, next = A0\n"
         "04 05 クラスタが循環しています. now = 05, next = 05\n",
         "01 " + cantWrite(0x001) + "02 03 " + invalidLink(0x03, 0xA0) + "04 05 " + loop(0x05, 0x05)},
    };
    struct Place {
        const char* what;
        bool terminal;
        const char* locale;
        bool utf8;
    };
    const Place places[] = {
        {"a UTF-8 terminal", true, "C.UTF-8", true},
        {"a terminal of the C locale", true, "C", false},
        {"a file, with a UTF-8 locale", false, "C.UTF-8", false},
    };
    for (const Place& place : places) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", at " + place.what);
            // File 1 is 6,138 bytes; FILE/002 can't be created; 3 links to
            // no cluster; 5 links to itself.
            fs::create_directories(work() / "FILE" / "002");
            put("image.d88", diskWith({{1, 0x30}, {0x30, 0x31}, {0x31, 0xF8}, {2, 0xF1},
                                       {3, 0xA0}, {4, 0xF2}, {5, 0x05}})
                                 .bytes());
            e2e::RunOptions options;
            options.terminal = place.terminal;
            options.mergeErrorIntoOutput = !place.terminal;
            options.environment = localeNamed(place.locale);
            options.fileSizeLimit = c.fileSizeLimit;
            const Result result = run(c.args, options);
            EXPECT_EQ(result.out, place.utf8 ? c.utf8 : c.shiftJis);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 1);
            fs::remove_all(work());
            fs::create_directories(work());
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return runE2eMain(argc, argv);
}
