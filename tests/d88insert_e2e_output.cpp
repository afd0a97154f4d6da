// End-to-end tests of d88insert: the dry run, the command line, OUTPUT that
// exists, is an input, is no regular file or can't be made, names outside
// the ANSI code page, a new image that can't be written whole or made to
// last, another writer that gets there first, and a run killed while it
// writes.

#include "d88insert_e2e.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace inserte2e;

namespace {

const char* noWriteMoments()
{
    return e2e::noPreload(D88_WRITE_SHIM);
}

e2e::RunOptions atMoment(const std::vector<std::string>& variables, bool unnamed)
{
    return e2e::atWriteMoment(D88_WRITE_SHIM, variables, unnamed);
}

using e2e::namesIn;

// The sample disk as d88insert writes it for a 001 of pattern(10, 0): one
// cluster, end mark F1, padded with zeros.
Bytes sampleWithShort001()
{
    Disk expected = imagebuilder::sampleDisk();
    Bytes one = pattern(10, 0);
    one.resize(254, 0);
    writeCluster(expected, 1, 0xF1, one);
    return expected.bytes();
}

std::string describe(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "  " + line + "\n";
    return text;
}

TEST_F(Insert, DryRun)
{
    // --dry-run says all a run would say, writes nothing, and ends as the
    // run would.
    const Disk disk = imagebuilder::sampleDisk();
    put("FILE/003", pattern(3000, 1));
    put("FILE/005", pattern(100, 2));
    put("FILE/008", pattern(5000, 3));
    put("one/008", pattern(5000, 3));
    const std::string lines = "003: 3,000 bytes into 2 clusters, padded by 68\n"
                              "005: 100 bytes into 1 cluster, padded by 154; clusters 30 31 32 40 41 are no "
                              "longer reached by it\n";
    expectInsert(disk.bytes(), {"--dry-run", "FILE", "--allocate"},
                 lines + "008: 5,000 bytes into 3 clusters, padded by 114; took free clusters 27 28\n"
                         "d88insert: would write 'out.d88' (--dry-run: nothing written)\n",
                 0, {});
    expectInsert(disk.bytes(), {"FILE", "--dry-run"},
                 lines + "008: refused: it needs 3 clusters and its chain has 1 (--allocate lets it take free "
                         "ones)\nd88insert: nothing written\n",
                 1, {});
    put("out.d88", Bytes(5, 0x55));
    const Result result = run({"image.d88", "out.d88", "--dry-run", "one"});
    EXPECT_EQ(result.err, text("d88insert: 'out.d88' exists (--force replaces it)\n"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(contents("out.d88"), Bytes(5, 0x55));
}

TEST_F(Insert, OutputAndCommandLine)
{
    const Bytes image = imagebuilder::sampleDisk().bytes();
    put("001", pattern(10, 0));
    put("notes.txt", pattern(10, 0));
    const Bytes edited = sampleWithShort001();
    const std::string wrote = "001: 10 bytes into 1 cluster, padded by 244\nd88insert: wrote 'out.d88'\n";
    // OUTPUT exists: refused, then replaced with --force.
    put("out.d88", Bytes(5, 0x55));
    put("image.d88", image);
    Result result = run({"image.d88", "out.d88", "001"});
    EXPECT_EQ(result.err, text("d88insert: 'out.d88' exists (--force replaces it)\n"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(contents("out.d88"), Bytes(5, 0x55));
    fs::remove(work() / "out.d88");
    put("out.d88", Bytes(5, 0x55));
    expectInsert(image, {"--force", "001"}, wrote, 0, edited);
    // OUTPUT that is the image: refused even with --force.
    result = run({"image.d88", "./image.d88", "--force", "001"});
    EXPECT_EQ(result.err, text("d88insert: './image.d88' is the image itself: it is never written\n"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(contents("image.d88"), image);

    const std::string usage =
        "usage: d88insert IMAGE OUTPUT [--disk=N] [--force] [--allocate] [--dry-run] FILE...\n";
    // Two files of one number: in two directories, in one directory (in
    // upper and lower case, where names differ by case), as two paths.
    put("a/003", Bytes(3, 1));
    put("b/003", Bytes(3, 2));
    const bool caseSensitive = !e2e::toolCommand().windows;
    if (caseSensitive) {
        put("low2/00a", Bytes(3, 1));
        put("low2/00A", Bytes(3, 2));
    }
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    std::vector<Case> cases = {
        {{}, "no image given"},
        {{"image.d88", "new.d88"}, "no file given"},
        {{"image.d88", "new.d88", "notes.txt"}, "'notes.txt' is not named like a file number, 001 to 026"},
        {{"image.d88", "new.d88", "001", "./001"}, "file number 001 is given twice: '001' and './001'"},
        {{"image.d88", "new.d88", "a", "b"},
         "file number 003 is given twice: '" + native("a/003") + "' and '" + native("b/003") + "'"},
        {{"image.d88", "new.d88", "-x", "001"}, "unknown option '-x'"},
        // A bad --disk= is found before anything is opened: whatever OUTPUT
        // and IMAGE are.
        {{"image.d88", "new.d88", "--disk=x", "001"}, "--disk takes a disk number, not 'x'"},
        {{"image.d88", "out.d88", "--disk=-1", "001"}, "--disk takes a disk number, not '-1'"},
        {{"missing.d88", "new.d88", "--disk=", "001"}, "--disk takes a disk number, not ''"},
    };
    if (caseSensitive)
        cases.push_back({{"image.d88", "new.d88", "low2"},
                         "file number 00A is given twice: 'low2/00A' and 'low2/00a'"});
    put("out.d88", Bytes(5, 0x55));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        result = run(c.args);
        const std::string expected = text("d88insert: " + c.message + "\n" + usage);
        EXPECT_EQ(result.err.substr(0, expected.size()), expected);
        EXPECT_EQ(result.status, 2);
        EXPECT_FALSE(fs::exists(work() / "new.d88"));
    }
    fs::remove(work() / "out.d88");
    result = run({"image.d88", "new.d88", "--disk=1", "001"});
    EXPECT_EQ(result.err, text("d88insert: 'image.d88' has no disk 1 (it has 1)\n"));
    EXPECT_EQ(result.status, 1);
    result = run({"missing.d88", "new.d88", "001"});
    EXPECT_EQ(result.err, text("d88insert: can't read 'missing.d88': No such file or directory\n"));
    EXPECT_EQ(result.status, 1);
    // OUTPUT where it can't be made: the message names OUTPUT.
    result = run({"image.d88", "nowhere/new.d88", "001"});
    const std::string cantCreate = text("001: 10 bytes into 1 cluster, padded by 244\n"
                                        "d88insert: can't create 'nowhere/new.d88' (");
    EXPECT_EQ(result.err.substr(0, cantCreate.size()), cantCreate);
    EXPECT_NE(result.err.find(text("): No such file or directory; nothing written\n")), std::string::npos)
        << result.err;
    EXPECT_EQ(result.status, 1);
    // --version: on standard output.
    result = run({"--version"});
    EXPECT_EQ(result.out, text("d88insert " D88_VERSION "\n"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST_F(Insert, NamesOfEditedFiles)
{
    // A file renamed on its way back (an editor's extension, a browser's
    // count) is taken under its number with a note; of a directory, every
    // entry not taken gets a line.
    const Bytes image = imagebuilder::sampleDisk().bytes();
    put("exact/001", pattern(10, 0));
    put("exact/003", pattern(3000, 1));
    put("image.d88", image);
    ASSERT_EQ(run({"image.d88", "out.d88", "exact"}).status, 0);
    const Bytes edited = contents("out.d88");
    fs::remove(work() / "out.d88");

    put("001.txt", pattern(10, 0));
    put("001", pattern(10, 0));
    put("FILE/003.txt", pattern(3000, 1));
    put("FILE/027.txt", Bytes(3, 1));
    put("FILE/notes.txt", Bytes(3, 1));
    put("FILE/sub/003", Bytes(3, 1));
    put("FILE (1)/001 (1).TXT", pattern(10, 0));
    const std::string three = "003: 3,000 bytes into 2 clusters, padded by 68\n";
    const std::string one = "001: 10 bytes into 1 cluster, padded by 244\n";
    expectInsert(image, {"001.txt", "FILE"},
                 "d88insert: '001.txt' is taken as file 001\n"
                 "d88insert: '" + native("FILE/003.txt") + "' is taken as file 003\n"
                 "d88insert: '" + native("FILE/027.txt") +
                     "' is left out: 027 is no file number (they run from 001 to 026, in hexadecimal)\n"
                 "d88insert: '" + native("FILE/notes.txt") +
                     "' is left out: it is not named like a file number, 001 to 026\n"
                 "d88insert: '" + native("FILE/sub") + "' is left out: it is not a regular file\n" +
                     one + three + "d88insert: wrote 'out.d88'\n",
                 0, edited);
    fs::remove(work() / "out.d88");
    // Windows's count and an upper-case extension, in a directory of its own.
    expectInsert(image, {"FILE (1)", "exact/003"},
                 "d88insert: '" + native("FILE (1)/001 (1).TXT") + "' is taken as file 001\n" + one + three +
                     "d88insert: wrote 'out.d88'\n",
                 0, edited);
    fs::remove(work() / "out.d88");

    const std::string usage =
        "usage: d88insert IMAGE OUTPUT [--disk=N] [--force] [--allocate] [--dry-run] FILE...\n";
    // The same number twice, one of them renamed; a directory with nothing
    // taken says why of each entry, then refuses as before.
    Result result = run({"image.d88", "out.d88", "001.txt", "001"});
    std::string expected = text("d88insert: '001.txt' is taken as file 001\n"
                                "d88insert: file number 001 is given twice: '001.txt' and '001'\n" + usage);
    EXPECT_EQ(result.err.substr(0, expected.size()), expected);
    EXPECT_EQ(result.status, 2);
    put("none/notes.txt", Bytes(3, 1));
    result = run({"image.d88", "out.d88", "none"});
    expected = text("d88insert: '" + native("none/notes.txt") +
                    "' is left out: it is not named like a file number, 001 to 026\n"
                    "d88insert: no file named like a file number, 001 to 026, in what was given\n" + usage);
    EXPECT_EQ(result.err.substr(0, expected.size()), expected);
    EXPECT_EQ(result.status, 2);
    EXPECT_FALSE(fs::exists(work() / "out.d88"));
}

TEST_F(Insert, DanglingLinkAsOutputExists)
{
    // A symbolic link that points nowhere is still something at OUTPUT.
    if (e2e::toolCommand().windows)
        GTEST_SKIP() << "a symbolic link needs privileges on Windows";
    const Bytes image = imagebuilder::sampleDisk().bytes();
    put("image.d88", image);
    put("001", pattern(10, 0));
    fs::create_symlink("nowhere.d88", work() / "out.d88");
    Result result = run({"image.d88", "out.d88", "001"});
    EXPECT_EQ(result.err, "d88insert: 'out.d88' exists (--force replaces it)\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(fs::is_symlink(work() / "out.d88"));
    EXPECT_FALSE(fs::exists(work() / "nowhere.d88"));
    // --force replaces the link itself, not what it would point to.
    result = run({"image.d88", "out.d88", "--force", "001"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(fs::is_symlink(work() / "out.d88"));
    EXPECT_FALSE(fs::exists(work() / "nowhere.d88"));
}

TEST_F(Insert, OutputThatIsAnInputIsNeverWritten)
{
    // OUTPUT is compared with IMAGE and every FILE, given or found in a
    // directory, whatever path leads to it; and an OUTPUT named like a file
    // to put in (OUTPUT forgotten) is no image. --force changes none of it,
    // and nothing anywhere changes.
    put("image.d88", imagebuilder::sampleDisk().bytes());
    put("FILE/001", pattern(10, 1));
    put("FILE/003", pattern(20, 3));
    fs::create_hard_link(work() / "FILE/003", work() / "edited.d88");
    struct Case {
        std::vector<std::string> args;
        std::string err;
        bool links;  // through a symbolic link
    };
    const std::string never = ": it is never written\n";
    const Case cases[] = {
        {{"image.d88", "FILE/001", "FILE/003", "--force"},
         "d88insert: 'FILE/001' is named like a file to put in, not like an image: it is never written "
         "(OUTPUT comes before FILE)\n",
         false},
        {{"image.d88", "FILE/002 (1)", "FILE/003"},
         "d88insert: 'FILE/002 (1)' is named like a file to put in, not like an image: it is never written "
         "(OUTPUT comes before FILE)\n",
         false},
        {{"image.d88", "edited.d88", "FILE", "--force"}, "d88insert: 'edited.d88' is an input" + never, false},
        {{"image.d88", "edited.d88", "FILE/003"}, "d88insert: 'edited.d88' is an input" + never, false},
        {{"image.d88", "one.d88", "FILE/001", "--force"}, "d88insert: 'one.d88' is an input" + never, true},
        {{"image.d88", "link.d88", "FILE", "--force"}, "d88insert: 'link.d88' is the image itself" + never, true},
    };
    const bool links = !e2e::toolCommand().windows;  // a symbolic link needs privileges on Windows
    if (links) {
        fs::create_symlink("FILE/001", work() / "one.d88");
        fs::create_symlink("image.d88", work() / "link.d88");
    }
    const Tree before = tree({});
    for (const Case& c : cases) {
        if (c.links && !links)
            continue;
        SCOPED_TRACE(c.args[1]);
        const Result result = run(c.args);
        EXPECT_EQ(result.err, text(c.err));
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(tree({}) == before) << e2e::describe(tree({}));
    }
    // An image may well be named by a number, with its extension.
    const Result named = run({"image.d88", "001.d88", "FILE/003"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(fs::exists(work() / "001.d88"));
}

TEST_F(Insert, OutputThatIsNoRegularFileIsNeverOpened)
{
    // A FIFO with no reader, a device, a directory: refused at once, with or
    // without --force, never opened (a FIFO would block) nor replaced.
    if (e2e::toolCommand().windows)
        GTEST_SKIP() << "a Windows program has no FIFO or device at a path";
    put("image.d88", imagebuilder::sampleDisk().bytes());
    put("001", pattern(10, 1));
    ASSERT_EQ(mkfifo((work() / "pipe").c_str(), 0644), 0);
    fs::create_directory(work() / "dir");
    const std::pair<const char*, bool> cases[] = {{"pipe", false}, {"pipe", true}, {"/dev/null", true}, {"dir", false}};
    for (const auto& [output, force] : cases) {
        SCOPED_TRACE(std::string(output) + (force ? " --force" : ""));
        std::vector<std::string> args = {"image.d88", output, "001"};
        if (force)
            args.push_back("--force");
        const Result result = run(args);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.err, text("d88insert: '" + std::string(output) + "' is not a regular file: it is never written\n"));
        EXPECT_EQ(result.status, 1);
    }
    EXPECT_TRUE(fs::is_fifo(work() / "pipe"));
    EXPECT_TRUE(fs::is_empty(work() / "dir"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(Insert, OfTwoWritersOneWrites)
{
    // Another run writes OUTPUT between this run's look and its naming of the
    // new image (made to happen: it runs to its end just before that): one
    // says it wrote, the other that OUTPUT appeared, and OUTPUT is the first
    // one's, whole; with unnamed files and without.
    if (const char* why = noWriteMoments())
        GTEST_SKIP() << why;
    const Bytes image = imagebuilder::sampleDisk().bytes();
    put("001", pattern(10, 0));
    const Bytes expected = sampleWithShort001();
    const std::string line = "001: 10 bytes into 1 cluster, padded by 244\n";
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        expectInsert(image, {"001"},
                     line + line + "d88insert: wrote 'out.d88'\n" +
                         "d88insert: 'out.d88' appeared meanwhile; nothing written\n",
                     1, expected, atMoment({"D88_RACE=1"}, unnamed));
        fs::remove(work() / "out.d88");
    }
}

TEST_F(Insert, KilledWhileWritingLeavesNothing)
{
    // A run ended by a signal in the middle of copying the image or just
    // before its sync: OUTPUT as it was, no temporary file. An unnamed new
    // image is gone whatever ends the run; a named one, on SIGINT, SIGTERM
    // and SIGHUP (SIGKILL can't be caught).
    if (const char* why = noWriteMoments())
        GTEST_SKIP() << why;
    struct Case {
        int signal;
        const char* at;
        bool unnamed;
    };
    const Case cases[] = {
        {SIGTERM, "fwrite:3", true}, {SIGINT, "fsync:1", true},   {SIGKILL, "fwrite:3", true},
        {SIGKILL, "fsync:1", true},  {SIGTERM, "fsync:1", false}, {SIGINT, "fwrite:3", false},
        {SIGHUP, "fwrite:3", false},
    };
    put("image.d88", imagebuilder::sampleDisk().bytes());
    put("001", pattern(10, 0));
    put("out.d88", Bytes(5, 0x55));
    const std::set<std::string> names = namesIn(work());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " at " + c.at + (c.unnamed ? ", unnamed" : ", named"));
        const Result result = run({"image.d88", "out.d88", "--force", "001"},
                                  atMoment({"D88_SIGNAL=" + std::to_string(c.signal),
                                            std::string("D88_SIGNAL_AT=") + c.at},
                                           c.unnamed));
        EXPECT_EQ(result.signal, c.signal) << result.err;
        EXPECT_EQ(namesIn(work()), names);
        EXPECT_EQ(contents("out.d88"), Bytes(5, 0x55));
    }
}

TEST_F(Insert, NamesOutsideTheAnsiCodePage)
{
    const Bytes image = imagebuilder::sampleDisk().bytes();
    put("ディスク/ゲーム.d88", image);
    put("ディスク/編集/001", Bytes());
    Disk expected = imagebuilder::sampleDisk();
    writeCluster(expected, 1, 0xF0, Bytes());
    e2e::RunOptions japanese;
    japanese.directory = "ディスク";
    japanese.environment = {"LANG=C.UTF-8"};
    const Result result = run({"ゲーム.d88", "新しい.d88", "編集"}, japanese);
    EXPECT_EQ(result.err, text("001: 0 bytes into 1 cluster\nd88insert: wrote '新しい.d88'\n"));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(contents("ディスク/新しい.d88") == expected.bytes());
}

TEST_F(Insert, FailurePartWayLeavesNothing)
{
    // The new image can't be written whole (a file-size limit, as a full
    // disk would): no OUTPUT, no temporary file, the image as it was; also
    // when the limit's signal is at its default, as a shell leaves it.
    if (e2e::toolCommand().windows)
        GTEST_SKIP() << "a file-size limit can't be set for a Windows program";
    const Bytes image = imagebuilder::sampleDisk().bytes();
    put("001", pattern(10, 0));
    for (const bool ignored : {true, false}) {
        SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ at its default");
        e2e::RunOptions limit;
        limit.fileSizeLimit = 100000;
        limit.ignoreFileSizeSignal = ignored;
        expectInsert(image, {"001"},
                     "001: 10 bytes into 1 cluster, padded by 244\n"
                     "d88insert: can't write: File too large; nothing written\n",
                     1, {}, limit);
    }
    // A named new image too, where the file system has no unnamed files.
    if (noWriteMoments() == nullptr) {
        e2e::RunOptions limit = atMoment({}, false);
        limit.fileSizeLimit = 100000;
        expectInsert(image, {"001"},
                     "001: 10 bytes into 1 cluster, padded by 244\n"
                     "d88insert: can't write: File too large; nothing written\n",
                     1, {}, limit);
        EXPECT_EQ(namesIn(work()), (std::set<std::string>{"001", "image.d88"}));
    }
}

TEST_F(Insert, ClosedPipeStillWritesTheImage)
{
    // `d88insert ... 2>&1 | head -1`, once head has gone: the messages are
    // lost, the run is not, and no failed message is reported.
    put("001", pattern(10, 0));
    e2e::RunOptions closed;
    closed.closedPipe = true;
    closed.mergeErrorIntoOutput = true;
    expectInsert(imagebuilder::sampleDisk().bytes(), {"001"}, "", 0, sampleWithShort001(), closed);
}

TEST_F(Insert, SyncsBeforeAndAfterTheRename)
{
    // The new image is on the disk before it is renamed into place, and the
    // rename is on the disk before the run says it wrote it. A sync that
    // fails: of the new image, nothing is written; of the directory, OUTPUT
    // is in place, and the run says that and fails.
    if (std::string(D88_SYNC_LOG).empty() || e2e::toolCommand().windows)
        GTEST_SKIP() << "the tool runs under an emulator here";
    if (e2e::toolCommand().node)
        GTEST_SKIP() << "the sync log is preloaded into a native tool's C library; the node build syncs through node";
    const Bytes image = imagebuilder::sampleDisk().bytes();
    put("001", pattern(10, 0));
    const Bytes expected = sampleWithShort001();
    const std::string line = "001: 10 bytes into 1 cluster, padded by 244\n";
    struct Case {
        const char* failAt;
        std::string err;
        int status;
        Bytes written;
    };
    const Case cases[] = {
        {"0", line + "d88insert: wrote 'out.d88'\n", 0, expected},
        {"1", line + "d88insert: can't write: Input/output error; nothing written\n", 1, {}},
        {"2", line + "d88insert: wrote 'out.d88', but can't sync its directory: Input/output error\n", 1,
         expected},
    };
    const fs::path log = work().parent_path() / "sync.log";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("the sync that fails: ") + c.failAt);
        fs::remove(log);
        e2e::RunOptions logged;
        // As for the read fault: a sanitizer's runtime can't be loaded first here.
        const char* asan = std::getenv("ASAN_OPTIONS");
        logged.environment = {std::string("LD_PRELOAD=") + D88_SYNC_LOG, "D88_SYNC_LOG=" + log.string(),
                              std::string("D88_SYNC_FAIL_AT=") + c.failAt,
                              std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                                  ":verify_asan_link_order=0"};
        expectInsert(image, {"001"}, c.err, c.status, c.written, logged);
        std::ifstream in(log);
        std::vector<std::string> lines;
        for (std::string text; std::getline(in, text);)
            lines.push_back(text);
        ASSERT_EQ(lines.size(), c.failAt[0] == '1' ? 1u : 3u) << describe(lines);
        // The new image is synced in OUTPUT's directory: unnamed, or under a
        // name of its own; then named OUTPUT in one step.
        const std::string directory = fs::canonical(work()).string();
        const std::string prefix = "fsync " + directory + "/";
        ASSERT_EQ(lines[0].substr(0, prefix.size()), prefix) << describe(lines);
        if (lines.size() == 3) {
            const std::string temporary = lines[0].substr(lines[0].rfind('/') + 1);
            const std::string unnamed = "link /proc/self/fd/";
            if (lines[1].substr(0, unnamed.size()) == unnamed)
                EXPECT_EQ(lines[1].substr(lines[1].rfind(' ')), " out.d88") << describe(lines);
            else
                EXPECT_EQ(lines[1], "rename " + temporary + " out.d88") << describe(lines);
            EXPECT_EQ(lines[2], "fsync " + directory);
        }
        fs::remove(work() / "out.d88");
    }
}

TEST_F(Insert, HelpIntoAClosedPipe)
{
    // `d88insert -h | true` once true has gone: SIGPIPE is ignored, so the
    // write of the help fails as into a full disk, and the tool says so.
    if (e2e::toolCommand().windows)
        GTEST_SKIP() << "a Windows program gets no SIGPIPE";
    e2e::RunOptions closed;
    closed.closedPipe = true;
    for (const char* option : {"-h", "--version"}) {
        SCOPED_TRACE(option);
        const Result result = run({option}, closed);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "d88insert: can't write the output\n");
    }
}

}  // namespace
