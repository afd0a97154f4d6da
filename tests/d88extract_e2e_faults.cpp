// End-to-end tests of d88extract: output files that can't be created or
// written, images that are a directory, a FIFO or fail part-way, names
// outside the ANSI code page, the image never overwritten, and standard
// output that can't be written.

#include "d88extract_e2e.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace extracte2e;

namespace {

// ---- Output errors ----

TEST_F(Extract, FileThatCantBeCreated)
{
    // A directory stands where output file 002 should go.
    fs::create_directories(work() / "FILE" / "002");
    const Disk disk = diskWith({{1, 0xF1}, {2, 0x30}, {0x30, 0xF1}, {3, 0xF2}});
    expectRunOn(disk.bytes(), {}, "01 03 ", cantCreate(0x002), 1,
                {{"FILE", std::nullopt},
                 {"FILE/001", data({{1, 0xF1}}, 1)},
                 {"FILE/002", std::nullopt},
                 {"FILE/003", data({{3, 0xF2}}, 2)}});
}

TEST_F(Extract, MessagesFollowTheNumbersBeforeThem)
{
    // Both streams to one file, as to one terminal: each message comes after
    // the numbers printed before it, though standard output is a file here.
    fs::create_directories(work() / "FILE" / "002");
    const Disk disk = diskWith({{1, 0xF1}, {2, 0xF1}, {3, 0xA0}, {4, 0xF2}});
    e2e::RunOptions merged;
    merged.mergeErrorIntoOutput = true;
    expectRunOn(disk.bytes(), {}, "01 " + cantCreate(0x002) + "03 " + invalidLink(3, 0xA0) + "04 ",
                "", 1,
                {{"FILE", std::nullopt},
                 {"FILE/001", data({{1, 0xF1}}, 1)},
                 {"FILE/002", std::nullopt},
                 {"FILE/003", Bytes()},
                 {"FILE/004", data({{4, 0xF2}}, 2)}},
                merged);
}

TEST_F(Extract, FileThatCantBeWritten)
{
    if (e2e::toolCommand().windows)
        GTEST_SKIP() << "a file-size limit can't be set for a Windows program";
    // Files may hold 3,000 bytes: file 1 needs more, file 2 only 254. The rest
    // of file 1's chain is abandoned: its invalid link is never reached. No
    // part of file 1 is left under its name.
    const std::vector<std::pair<int, uint8_t>> chain = {
        {1, 0x30}, {0x30, 0x31}, {0x31, 0x32}, {0x32, 0x33}, {0x33, 0x34}, {0x34, 0xA0}};
    Disk disk = diskWith(chain);
    imagebuilder::setCluster(disk, 2, cluster(2, 0xF1));
    e2e::RunOptions limit;
    limit.fileSizeLimit = 3000;
    expectRunOn(disk.bytes(), {"-d"}, "01 02 ", cantWrite(0x001), 1, {{"002", data({{2, 0xF1}}, 1)}}, limit);
}

TEST_F(Extract, FileCutByALimitTellsNoBreak)
{
    if (e2e::toolCommand().windows)
        GTEST_SKIP() << "a file-size limit can't be set for a Windows program";
    // A broken chain whose bytes the limit cuts, however near their end: the
    // file can't be written whole, and its break is not told, only that.
    const std::vector<std::pair<int, uint8_t>> chain = {{1, 0x30}, {0x30, 0x31}, {0x31, 0xA0}};
    e2e::RunOptions limit;
    for (uint64_t most : {uint64_t{3000}, uint64_t{4000}}) {
        SCOPED_TRACE(most);
        limit.fileSizeLimit = most;
        expectRunOn(diskWith(chain).bytes(), {"-d"}, "01 ", cantWrite(0x001), 1, {}, limit);
        fs::remove_all(work());
        fs::create_directories(work());
    }
}

// ---- Reading the image ----

TEST_F(Extract, ImageThatIsADirectory)
{
    fs::create_directories(work() / "image.d88");
    const Result result = run({"image.d88"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, text(kCantOpen));
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(tree({"image.d88"}).empty()) << e2e::describe(tree({"image.d88"}));
}

TEST_F(Extract, ImageFromAFifo)
{
    // As d88extract <(cat image.d88) gives it: read whole, extracted whole.
    if (e2e::toolCommand().windows)
        GTEST_SKIP() << "a FIFO is a POSIX thing";
    const Bytes image = sampleImage();
    e2e::FifoFeeder fifo(work() / "image.d88", image);
    ASSERT_TRUE(fifo.made());
    const Result result = run({"image.d88", "-d"});
    std::string out;
    const Tree files = sampleFiles("", &out);
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(tree({"image.d88"}) == files) << e2e::describe(tree({"image.d88"}));
}

TEST_F(Extract, ReadThatFailsPartWay)
{
    // A read error at offset N counts as the end of the image there: the run
    // gives what the image cut at N gives, then says the image can't be read,
    // with status 1. At 0 the image can't be read at all; past its end, no
    // read fails.
    if (std::string(D88_READ_FAULT).empty() || e2e::toolCommand().windows)
        GTEST_SKIP() << "the tool runs under an emulator here";
    if (e2e::toolCommand().node)
        GTEST_SKIP() << "the fault is preloaded into a native tool's fread; the node build reads through node";
    const Bytes image = sampleImage();
    for (const size_t fault : {size_t{0}, size_t{700}, size_t{12000}, size_t{96500}, size_t{200000},
                               image.size() - 100, image.size()}) {
        SCOPED_TRACE(fault);
        put("cut.d88", Bytes(image.begin(), image.begin() + static_cast<long>(fault)));
        const Result cut = run({"cut.d88", "-d"});
        ASSERT_EQ(cut.status, 0);
        const Tree expected = tree({"cut.d88"});
        fs::remove_all(work());
        fs::create_directories(work());

        put("image.d88", image);
        e2e::RunOptions options;
        options.environment = e2e::readFaultEnvironment(D88_READ_FAULT, fault);
        const Result result = run({"image.d88", "-d"}, options);
        if (fault == 0) {
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, kCantOpen);
            EXPECT_EQ(result.status, 1);
        } else if (fault == image.size()) {
            EXPECT_EQ(result.out, cut.out);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 0);
        } else {
            EXPECT_EQ(result.out, cut.out);
            EXPECT_EQ(result.err, cut.err + kCantReadImage);
            EXPECT_EQ(result.status, 1);
        }
        EXPECT_TRUE(tree({"image.d88"}) == (fault == 0 ? Tree() : expected))
            << e2e::describe(tree({"image.d88"}));
        EXPECT_EQ(contents("image.d88"), image);
        fs::remove_all(work());
        fs::create_directories(work());
    }
}

TEST_F(Extract, ABadSpotInATrackItNeverReads)
{
    // An image of more than 4 MiB (not read whole) that stores track 0,
    // which no file lies on, 5 MiB past its other tracks and past its size
    // field, with a bad spot in its first record (every read from there on
    // fails): looking at the image reads that record, but what d88extract
    // gives is what it gives without the bad spot.
    if (std::string(D88_READ_FAULT).empty() || e2e::toolCommand().windows)
        GTEST_SKIP() << "the tool runs under an emulator here";
    if (e2e::toolCommand().node)
        GTEST_SKIP() << "the fault is preloaded into a native tool's fread; the node build reads through node";
    const Bytes sample = imagebuilder::sampleDisk().bytes();
    const size_t track0 = size_t{sample[32]} | size_t{sample[33]} << 8 | size_t{sample[34]} << 16;
    imagebuilder::Disk disk = imagebuilder::sampleDisk();
    disk.tracks.erase(0);
    const size_t tracks = disk.bytes().size();
    const size_t far = tracks + (size_t{5} << 20);
    disk.sizeField = static_cast<uint32_t>(tracks);
    disk.trailer.assign(size_t{5} << 20, 0xE5);
    disk.trailer.insert(disk.trailer.end(), sample.begin() + static_cast<long>(track0),
                        sample.begin() + static_cast<long>(track0 + 16 * 272));
    disk.trackOffsets[0] = static_cast<uint32_t>(far);
    const Bytes image = disk.bytes();
    put("image.d88", image);
    const Result whole = run({"image.d88", "-d"});
    ASSERT_EQ(whole.status, 0);
    const Tree expected = tree({"image.d88"});
    fs::remove_all(work());
    fs::create_directories(work());

    put("image.d88", image);
    e2e::RunOptions options;
    options.environment = e2e::readFaultEnvironment(D88_READ_FAULT, far + 4);
    const Result result = run({"image.d88", "-d"}, options);
    EXPECT_EQ(result.out, whole.out);
    EXPECT_EQ(result.err, whole.err);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(tree({"image.d88"}) == expected) << e2e::describe(tree({"image.d88"}));
}

TEST_F(Extract, NamesOutsideTheAnsiCodePage)
{
    // An image and a working directory named in Japanese, on a system whose
    // locale is UTF-8: on Windows, names no ANSI code page but Japanese can
    // spell, which the tool must take as they are.
    const Disk disk = diskWith({{1, 0xF1}});
    put("ディスク/ゲーム 1.d88", disk.bytes());
    e2e::RunOptions japanese;
    japanese.directory = "ディスク";
    japanese.environment = {"LANG=C.UTF-8"};
    const Result result = run({"ゲーム 1.d88"}, japanese);
    EXPECT_EQ(result.out, "01 ");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const Tree files = {{"ディスク", std::nullopt},
                        {"ディスク/FILE", std::nullopt},
                        {"ディスク/FILE/001", data({{1, 0xF1}}, 1)}};
    EXPECT_TRUE(tree({"ディスク/ゲーム 1.d88"}) == files) << e2e::describe(tree({"ディスク/ゲーム 1.d88"}));
}

// ---- Protecting the image ----

TEST_F(Extract, OutputFileThatWouldBeTheImage)
{
    // The image lies where an output file goes: that file is refused, the
    // image stays as it was, the others are written.
    const Disk disk = diskWith({{1, 0xF1}, {3, 0xF2}});
    struct Case {
        const char* image;
        std::vector<std::string> options;
        unsigned refused;
        Tree files;
    };
    const Case cases[] = {
        {"001", {"-d"}, 0x001, {{"003", data({{3, 0xF2}}, 2)}}},
        {"FILE/003", {}, 0x003, {{"FILE", std::nullopt}, {"FILE/001", data({{1, 0xF1}}, 1)}}},
    };
    // The image as a file, then as a FIFO fed the same bytes (read whole
    // when opened, it is still the file its path names).
    for (const bool fifo : {false, true}) {
        if (fifo && e2e::toolCommand().windows)
            continue;  // a FIFO is a POSIX thing
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.image) + (fifo ? " as a FIFO" : ""));
            std::optional<e2e::FifoFeeder> feeder;
            if (fifo) {
                fs::create_directories((work() / c.image).parent_path());
                feeder.emplace(work() / c.image, disk.bytes());
                ASSERT_TRUE(feeder->made());
            } else {
                put(c.image, disk.bytes());
            }
            std::vector<std::string> args = {c.image};
            args.insert(args.end(), c.options.begin(), c.options.end());
            const Result result = run(args);
            EXPECT_EQ(result.out, text(c.refused == 1 ? "03 " : "01 "));
            EXPECT_EQ(result.err, text(cantCreate(c.refused)));
            EXPECT_EQ(result.status, 1);
            if (fifo)
                EXPECT_TRUE(fs::is_fifo(work() / c.image));
            else
                EXPECT_EQ(contents(c.image), disk.bytes());
            EXPECT_TRUE(tree({c.image}) == c.files) << e2e::describe(tree({c.image}));
            feeder.reset();
            fs::remove_all(work());
            fs::create_directories(work());
        }
    }
}

// ---- Output errors the system makes ----

TEST_F(Extract, FileSizeLimitWithTheSignalAtItsDefault)
{
    // Run from a shell with "ulimit -f", the signal would kill the tool in
    // the middle of a file; it ignores it and reports the file instead.
    if (e2e::toolCommand().windows)
        GTEST_SKIP() << "a file-size limit can't be set for a Windows program";
    // The file the limit cuts is never under its name: an older 005, from an
    // earlier run, stays as it was.
    const Bytes image = sampleImage();
    e2e::RunOptions limit;
    limit.fileSizeLimit = 4096;
    limit.ignoreFileSizeSignal = false;
    std::string out;
    Tree files = sampleFiles("", &out);
    const Bytes older = {'o', 'l', 'd', 'e', 'r'};
    files["005"] = older;  // the only file larger than the limit
    put("005", older);
    expectRunOn(image, {"-d"}, out, cantWrite(0x005), 1, files, limit);
}

// ---- A file is under its name only when whole ----

// Three files, written in six writes: file 1 in writes 1 to 3 (2,046, 2,046
// and 510 bytes), file 2 in write 4, file 3 in writes 5 and 6.
const std::vector<std::pair<int, uint8_t>> kFirst = {{1, 0x30}, {0x30, 0x31}, {0x31, 0xF2}};
const std::vector<std::pair<int, uint8_t>> kSecond = {{2, 0xF1}};
const std::vector<std::pair<int, uint8_t>> kThird = {{3, 0x32}, {0x32, 0xF1}};

Disk threeFiles()
{
    std::vector<std::pair<int, uint8_t>> links = kFirst;
    links.insert(links.end(), kSecond.begin(), kSecond.end());
    links.insert(links.end(), kThird.begin(), kThird.end());
    return diskWith(links);
}

const Bytes kOlder1 = {'o', 'l', 'd', ' ', '1'};
const Bytes kOlder3 = {'o', 'l', 'd', ' ', '3'};

// FILE as an earlier run (or the user's edits) left it: files 001 and 003.
Tree olderFiles(bool first, bool second, bool third)
{
    Tree files = {{"FILE", std::nullopt}, {"FILE/001", kOlder1}, {"FILE/003", kOlder3}};
    if (first)
        files["FILE/001"] = data(kFirst, 2);
    if (second)
        files["FILE/002"] = data(kSecond, 1);
    if (third)
        files["FILE/003"] = data(kThird, 1);
    return files;
}

TEST_F(Extract, FullFileSystemLeavesNoCutFile)
{
    // From the Nth write on, every write fails, as on a full disk (or past a
    // file-size limit): each file it reaches is told as before, and is never
    // under its name, cut or empty; the older file of that name stays as it
    // was, and nothing else is left in FILE.
    if (const char* why = e2e::noPreload(D88_WRITE_SHIM))
        GTEST_SKIP() << why;
    struct Case {
        long at;
        const char* error;
        std::string err;
        Tree files;
    };
    const Case cases[] = {
        {2, "ENOSPC", cantWrite(1) + cantWrite(2) + cantWrite(3), olderFiles(false, false, false)},
        {4, "ENOSPC", cantWrite(2) + cantWrite(3), olderFiles(true, false, false)},
        {6, "EFBIG", cantWrite(3), olderFiles(true, true, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at) + " " + c.error);
        put("FILE/001", kOlder1);
        put("FILE/003", kOlder3);
        e2e::RunOptions options;
        options.environment = e2e::writeFaultEnvironment(D88_WRITE_SHIM, c.at, c.error);
        expectRunOn(threeFiles().bytes(), {}, "01 02 03 ", c.err, 1, c.files, options);
        fs::remove_all(work());
        fs::create_directories(work());
    }
}

TEST_F(Extract, KillMidFileLeavesNoCutFile)
{
    // A signal in the middle of a file, once its first bytes are in it: the
    // files finished before it are whole under their names, the one it cut
    // is not there (the older file of its name stays), and no temporary file
    // is left, SIGKILL included. Then the same where the file system has no
    // unnamed files, so that the file is written under a temporary name until
    // whole: a SIGINT, SIGTERM or SIGHUP removes it.
    if (const char* why = e2e::noPreload(D88_WRITE_SHIM))
        GTEST_SKIP() << why;
    struct Case {
        long at;
        int signal;
        bool unnamed;
        std::string out;
        Tree files;
    };
    const Case cases[] = {
        {2, SIGKILL, true, "01 ", olderFiles(false, false, false)},
        {2, SIGTERM, true, "01 ", olderFiles(false, false, false)},
        {5, SIGKILL, true, "01 02 03 ", olderFiles(true, true, false)},
        {5, SIGTERM, true, "01 02 03 ", olderFiles(true, true, false)},
        {5, SIGINT, true, "01 02 03 ", olderFiles(true, true, false)},
        {5, SIGHUP, true, "01 02 03 ", olderFiles(true, true, false)},
        {2, SIGTERM, false, "01 ", olderFiles(false, false, false)},
        {5, SIGINT, false, "01 02 03 ", olderFiles(true, true, false)},
        {5, SIGHUP, false, "01 02 03 ", olderFiles(true, true, false)},
    };
    const std::map<int, std::string> names = {
        {SIGKILL, "SIGKILL"}, {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at) + " " + names.at(c.signal) + (c.unnamed ? "" : ", named"));
        put("FILE/001", kOlder1);
        put("FILE/003", kOlder3);
        put("image.d88", threeFiles().bytes());
        // Unnamed: raised once the write is in the file. Named: raised in the
        // write, the temporary there with what came before.
        e2e::RunOptions options;
        if (c.unnamed)
            options.environment = e2e::writeFaultEnvironment(D88_WRITE_SHIM, c.at, names.at(c.signal));
        else
            options = e2e::atWriteMoment(D88_WRITE_SHIM, {"D88_SIGNAL=" + std::to_string(c.signal),
                                                            "D88_SIGNAL_AT=fwrite:" + std::to_string(c.at)},
                                         false);
        const Result result = run({"image.d88"}, options);
        // Standard error is not looked at: a run ended by a signal writes
        // nothing there itself, but a memory checker running it reports.
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.signal, c.signal);
        const Tree found = tree({"image.d88"});
        EXPECT_TRUE(found == c.files) << "found:\n" << e2e::describe(found) << "expected:\n" << e2e::describe(c.files);
        fs::remove_all(work());
        fs::create_directories(work());
    }
}

TEST_F(Extract, ExtractionOverAnOlderOne)
{
    // Every file of a run replaces the older file of its name, whole (a
    // longer one too); a file of no number of this disk stays. A name that
    // is a symbolic link leads the file where it leads, as it always did:
    // the link stays, the file it names is replaced.
    put("FILE/001", Bytes(9000, 'x'));
    put("FILE/003", kOlder3);
    put("FILE/026", kOlder1);
    put("mine/002", kOlder1);
    const bool links = !e2e::toolCommand().windows;
    if (links)
        fs::create_symlink("../mine/002", work() / "FILE" / "002");
    else
        put("FILE/002", kOlder1);
    put("image.d88", threeFiles().bytes());
    const Result result = run({"image.d88"});
    EXPECT_EQ(result.out, "01 02 03 ");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    Tree expected = {{"FILE", std::nullopt},          {"FILE/001", data(kFirst, 2)},
                     {"FILE/002", data(kSecond, 1)},  {"FILE/003", data(kThird, 1)},
                     {"FILE/026", kOlder1},           {"mine", std::nullopt},
                     {"mine/002", links ? data(kSecond, 1) : kOlder1}};
    const Tree found = tree({"image.d88"});
    EXPECT_TRUE(found == expected) << "found:\n" << e2e::describe(found) << "expected:\n" << e2e::describe(expected);
    if (links) {
        EXPECT_TRUE(fs::is_symlink(work() / "FILE" / "002"));
    }
}

TEST_F(Extract, NameThatIsNoRegularFile)
{
    // A FIFO where output file 002 goes is not opened, not waited on and not
    // replaced: file 002 can't be created, the others are written.
    if (e2e::toolCommand().windows)
        GTEST_SKIP() << "a FIFO is a POSIX thing";
    fs::create_directories(work() / "FILE");
    ASSERT_EQ(::mkfifo((work() / "FILE" / "002").c_str(), 0666), 0);
    put("image.d88", threeFiles().bytes());
    const Result result = run({"image.d88"});
    EXPECT_EQ(result.out, "01 03 ");
    EXPECT_EQ(result.err, cantCreate(2));
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(fs::is_fifo(work() / "FILE" / "002"));
    const Tree expected = {{"FILE", std::nullopt}, {"FILE/001", data(kFirst, 2)}, {"FILE/003", data(kThird, 1)}};
    const Tree found = tree({"image.d88", "FILE/002"});
    EXPECT_TRUE(found == expected) << "found:\n" << e2e::describe(found);
}

TEST_F(Extract, StandardOutputThatCantBeWritten)
{
    // A full disk, and a pipe whose reader has gone (`d88extract IMAGE -d |
    // true`), where SIGPIPE at its default would kill the tool at its first
    // number: every file is still extracted, and the run says so at the end.
    e2e::RunOptions full;
    full.standardOutput = "/dev/full";
    e2e::RunOptions closed;
    closed.closedPipe = true;
    for (const e2e::RunOptions& options : {full, closed}) {
        SCOPED_TRACE(options.closedPipe ? "closed pipe" : "full disk");
        std::string out;
        const Tree files = sampleFiles("", &out);
        expectRunOn(sampleImage(), {"-d"}, "", kCantWriteOutput, 1, files, options);
        fs::remove_all(work());
        fs::create_directories(work());
    }
}

}  // namespace
