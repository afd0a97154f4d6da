// End-to-end tests of d88info: its command line, images that can't be read
// and output that can't be written, paths outside the ANSI code page. The
// other cases lie beside it (d88info_e2e_*.cpp), sources of the same
// executable.
//
//     d88info-e2e [gtest options] COMMAND...

#include "d88info_e2e.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace infoe2e;

namespace {

// ---- The command line ----

TEST_F(Info, CommandLine)
{
    put("image.d88", imagebuilder::formattedDisk(2).bytes());
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
        int status;
    };
    const Case cases[] = {
        {{}, "", "d88info: no image given\n" + kUsage, 2},
        {{"-h"}, kUsage, "", 0},
        {{"image.d88", "--help"}, kUsage, "", 0},
        {{"--version"}, "d88info " D88_VERSION "\n", "", 0},
        {{"image.d88", "--version", "-x"}, "d88info " D88_VERSION "\n", "", 0},
        {{"--", "--version"}, "", "d88info: can't open '--version': No such file or directory\n", 1},
        {{"image.d88", "-x"}, "", "d88info: unknown option '-x'\n" + kUsage, 2},
        {{"--chain", "image.d88"}, "", "d88info: unknown option '--chain'\n" + kUsage, 2},
        {{"image.d88", "other.d88"}, "", "d88info: more than one image given\n" + kUsage, 2},
        {{"missing.d88"}, "", "d88info: can't open 'missing.d88': No such file or directory\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args.back());
        const Result result = run(c.args);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
    }
}

// ---- Images that can't be read, output that can't be written ----

TEST_F(Info, ImageThatCantBeRead)
{
    std::filesystem::create_directories(work() / "directory.d88");
    const Result directory = run({"directory.d88"});
    EXPECT_EQ(directory.out, "");
    EXPECT_EQ(directory.err, "d88info: can't read 'directory.d88': Is a directory\n");
    EXPECT_EQ(directory.status, 1);

    if (std::string(D88_READ_FAULT).empty())
        GTEST_SKIP() << "the tool runs under an emulator here";
    if (e2e::toolCommand().node)
        GTEST_SKIP() << "the fault is preloaded into a native tool's fread; the node build reads through node";
    // A read that fails part-way: the report goes as far as the image could
    // be read, then the error.
    put("image.d88", sampleImage());
    e2e::RunOptions fault;
    fault.environment = e2e::readFaultEnvironment(D88_READ_FAULT, 100000);
    const Result failed = run({"image.d88", "--chains"}, fault);
    EXPECT_EQ(failed.out.substr(0, 21), "348848 bytes, 1 disk\n");
    EXPECT_EQ(failed.err, "d88info: can't read 'image.d88': Input/output error\n");
    EXPECT_EQ(failed.status, 1);
    fault.environment = e2e::readFaultEnvironment(D88_READ_FAULT, 0);
    const Result unreadable = run({"image.d88"}, fault);
    EXPECT_EQ(unreadable.out, "");
    EXPECT_EQ(unreadable.err, "d88info: can't read 'image.d88': Input/output error\n");
    EXPECT_EQ(unreadable.status, 1);
}

TEST_F(Info, ImageFromAFifo)
{
    put("image.d88", sampleImage());
    const Result file = run({"image.d88", "--chains"});
    e2e::FifoFeeder fifo(work() / "fifo.d88", sampleImage());
    ASSERT_TRUE(fifo.made());
    const Result piped = run({"fifo.d88", "--chains"});
    EXPECT_EQ(piped.out, file.out);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.status, 0);
}

TEST_F(Info, PathsThatCantBeOpened)
{
    // The reason is the system's, in its own words: a link that leads to
    // itself, a name longer than a file system takes (never cut short to
    // one that might open another file).
    std::filesystem::create_symlink("loop.d88", work() / "loop.d88");
    const std::string longName = std::string(300, 'x') + ".d88";
    put(longName.substr(0, 255), sampleImage());
    const std::pair<std::string, std::string> cases[] = {
        {"loop.d88", "Too many levels of symbolic links"},
        {longName, "File name too long"},
    };
    for (const auto& [path, reason] : cases) {
        const Result result = run({path});
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "d88info: can't open '" + path + "': " + reason + "\n");
        EXPECT_EQ(result.status, 1);
    }
}

TEST_F(Info, OutputThatCantBeWritten)
{
    // A full disk, and a pipe whose reader has gone (`d88info IMAGE | head
    // -1`): with SIGPIPE at its default the write would kill the tool.
    put("image.d88", sampleImage());
    e2e::RunOptions full;
    full.standardOutput = "/dev/full";
    e2e::RunOptions closed;
    closed.closedPipe = true;
    for (const e2e::RunOptions& options : {full, closed}) {
        for (const char* arg : {"-h", "--version", "image.d88"}) {
            SCOPED_TRACE(std::string(arg) + (options.closedPipe ? ", closed pipe" : ", full disk"));
            const Result result = run({arg}, options);
            EXPECT_EQ(result.err, "d88info: can't write the output\n");
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.signal, 0);
        }
    }
    // A file that a limit cuts, with SIGXFSZ at its default: the tool ignores
    // the signal, as the other two do, and says the output is short.
    if (!e2e::toolCommand().windows) {
        e2e::RunOptions limit;
        limit.standardOutput = (work() / "report.txt").string();
        limit.fileSizeLimit = 1000;
        limit.ignoreFileSizeSignal = false;
        const Result result = run({"image.d88"}, limit);
        EXPECT_EQ(result.err, "d88info: can't write the output\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(std::filesystem::file_size(work() / "report.txt"), 1000u);
    }
}

// Runs on Windows too (with InfoMap, the only cases that do, under Wine: see
// CMakeLists.txt).
class InfoPaths : public e2e::ScratchTest {};

TEST_F(InfoPaths, NamesOutsideTheAnsiCodePage)
{
    put("ディスク/ゲーム 1.d88", sampleImage());
    e2e::RunOptions japanese;
    japanese.directory = "ディスク";
    japanese.environment = {"LANG=C.UTF-8"};
    const Result result = run({"ゲーム 1.d88"}, japanese);
    const std::string head = text("348848 bytes, 1 disk\n\n");
    EXPECT_EQ(result.out.substr(0, head.size()), head);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const Result missing = run({"ない.d88"}, japanese);
    EXPECT_EQ(missing.err, text("d88info: can't open 'ない.d88': No such file or directory\n"));
    EXPECT_EQ(missing.status, 1);
}

}  // namespace

int main(int argc, char** argv)
{
    return runE2eMain(argc, argv);
}
