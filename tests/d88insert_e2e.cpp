// End-to-end tests of d88insert: each case runs the tool in a scratch
// directory of its own and compares what it says, its exit status, and the
// image it writes byte for byte with one the image builder makes.
//
//     d88insert-e2e [gtest options] COMMAND...

#include "e2e_harness.h"
#include "image_builder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using e2e::Result;
using e2e::Tree;
using imagebuilder::Bytes;
using imagebuilder::Disk;

namespace {

Bytes cluster(int number, uint8_t link)
{
    return imagebuilder::clusterBytes(link, static_cast<uint8_t>(number));
}

// A disk with every kind of chain that can take a file: an end mark with no
// sectors (F0), one past the cluster (F9, FF), clusters shared by two files,
// a file number in lower-case hex (00a); and chains that can't.
Disk chainsDisk()
{
    Disk disk = imagebuilder::formattedDisk(80);
    const std::vector<std::pair<int, uint8_t>> links = {
        {1, 0xF0},    {2, 0xF9},    {3, 0x27},    {0x27, 0xFF}, {4, 0x05},    {5, 0x30},
        {0x30, 0xF3}, {6, 0x31},    {0x31, 0xF8}, {0x0A, 0xF2}, {7, 0x32},    {0x32, 0x07},  // a loop
        {8, 0xA0},    {9, 0x33},    // into an empty cluster
    };
    for (const auto& [number, link] : links)
        imagebuilder::setCluster(disk, number, cluster(number, link));
    return disk;
}

// Sets the link byte and the data of a cluster of disk, as d88insert writes
// them: data from cluster byte 2 on, the rest of the cluster as it was.
void writeCluster(Disk& disk, int number, uint8_t link, const Bytes& data)
{
    Bytes bytes(2048);
    const int track = imagebuilder::clusterTrack(number);
    for (int i = 0; i < 8; ++i) {
        const imagebuilder::Sector* s = imagebuilder::findSector(disk, track, imagebuilder::clusterFirstSector(number) + i);
        std::copy(s->data.begin(), s->data.begin() + 256, bytes.begin() + i * 256);
    }
    bytes[1] = link;
    std::copy(data.begin(), data.end(), bytes.begin() + 2);
    imagebuilder::setCluster(disk, number, bytes);
}

Bytes pattern(size_t length, uint8_t seed)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 7));
    return bytes;
}

Bytes part(const Bytes& bytes, size_t from, size_t count)
{
    return Bytes(bytes.begin() + static_cast<long>(from),
                 bytes.begin() + static_cast<long>(std::min(bytes.size(), from + count)));
}

class Insert : public e2e::ScratchTest {
protected:
    // Extracts image.d88 into directory `into` with d88extract.
    void extract(const std::string& into, const std::vector<std::string>& options = {})
    {
        fs::create_directories(work() / into);
        std::vector<std::string> args = {"../image.d88", "-d"};
        args.insert(args.end(), options.begin(), options.end());
        e2e::RunOptions there;
        there.directory = into;
        ASSERT_EQ(runCommand({D88EXTRACT_COMMAND}, args, there).status, 0);
    }

    // Runs d88insert image.d88 out.d88 with args and checks what it said,
    // its status, and out.d88: `expected`, or none when empty. image.d88
    // is never changed, and no temporary file is left.
    void expectInsert(const Bytes& image, const std::vector<std::string>& args, const std::string& err,
                      int status, const Bytes& expected, const e2e::RunOptions& options = {})
    {
        put("image.d88", image);
        std::vector<std::string> words = {"image.d88", "out.d88"};
        words.insert(words.end(), args.begin(), args.end());
        const Result result = run(words, options);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, text(err));
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(contents("image.d88"), image);
        EXPECT_EQ(fs::exists(work() / "out.d88"), !expected.empty());
        if (!expected.empty()) {
            EXPECT_TRUE(contents("out.d88") == expected) << "out.d88 differs";
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(work())) {
            EXPECT_EQ(entry.path().filename().string().find(".d88insert-"), std::string::npos)
                << entry.path();
        }
    }
};

// ---- The round trip ----

TEST_F(Insert, UnchangedFilesGiveTheImageBack)
{
    // Extract, insert every file that ends in an end mark: byte for byte the
    // image again. The sample; a disk of every kind of end; its disk 1.
    const Disk disk = chainsDisk();
    const Bytes sample = imagebuilder::sampleDisk().bytes();
    const Bytes twoDisks = imagebuilder::concat({sample, disk.bytes()});
    struct Case {
        const char* what;
        Bytes image;
        std::vector<std::string> options;
        std::vector<std::string> files;
        std::string err;
    };
    const Case cases[] = {
        {"sample", sample, {}, {"FILE"},
         "001: 254 bytes into 1 cluster\n003: 2,300 bytes into 2 clusters\n"
         "005: 11,252 bytes into 6 clusters\n008: 510 bytes into 1 cluster\n"},
        {"every end", disk.bytes(), {}, {"FILE/001", "FILE/002", "FILE/003", "FILE/004", "FILE/005",
                                         "FILE/006", "FILE/00A"},
         "001: 0 bytes into 1 cluster\n002: 2,302 bytes into 1 cluster\n003: 5,884 bytes into 2 clusters\n"
         "004: 4,858 bytes into 3 clusters\n005: 2,812 bytes into 2 clusters\n"
         "006: 4,092 bytes into 2 clusters\n00A: 510 bytes into 1 cluster\n"},
        {"disk 1", twoDisks, {"--disk=1"}, {"FILE/002", "FILE/00A"},
         "002: 2,302 bytes into 1 cluster\n00A: 510 bytes into 1 cluster\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("image.d88", c.image);
        extract("FILE", c.options);
        if (fs::exists(work() / "FILE" / "00A"))
            fs::rename(work() / "FILE" / "00A", work() / "FILE" / "00a");  // lower case names it too
        std::vector<std::string> args = c.options;
        for (std::string file : c.files)
            args.push_back(file == "FILE/00A" ? "FILE/00a" : file);
        expectInsert(c.image, args, c.err + "d88insert: wrote 'out.d88'\n", 0, c.image);
        fs::remove_all(work());
        fs::create_directories(work());
    }
}

TEST_F(Insert, EditedFilesComeBackAsWritten)
{
    // Files that grow within their clusters, shrink by clusters, and take
    // free clusters; the new image is the old one with just those bytes and
    // end marks changed, and extracting it gives the files back padded.
    const Disk disk = imagebuilder::sampleDisk();
    const Bytes grown = pattern(3000, 1);   // 003: 2 clusters, F1 -> F4
    const Bytes shrunk = pattern(100, 2);   // 005: 6 clusters -> 1, F1
    const Bytes larger = pattern(5000, 3);  // 008: 1 cluster -> 3, taking 27 and 28
    put("FILE/003", grown);
    put("FILE/005", shrunk);
    put("FILE/008", larger);

    Disk expected = disk;
    Bytes padded = grown;
    padded.resize(2046 + 4 * 256 - 2, 0);
    writeCluster(expected, 0x03, 0x2A, part(padded, 0, 2046));
    writeCluster(expected, 0x2A, 0xF4, part(padded, 2046, 2046));
    Bytes one = shrunk;
    one.resize(254, 0);
    writeCluster(expected, 0x05, 0xF1, one);
    Bytes three = larger;
    three.resize(2 * 2046 + 4 * 256 - 2, 0);
    writeCluster(expected, 0x08, 0x27, part(three, 0, 2046));
    writeCluster(expected, 0x27, 0x28, part(three, 2046, 2046));
    writeCluster(expected, 0x28, 0xF4, part(three, 4092, 2046));

    expectInsert(disk.bytes(), {"FILE", "--allocate"},
                 "003: 3,000 bytes into 2 clusters, padded by 68\n"
                 "005: 100 bytes into 1 cluster, padded by 154; clusters 30 31 32 40 41 are no longer "
                 "reached by it\n"
                 "008: 5,000 bytes into 3 clusters, padded by 114; took free clusters 27 28\n"
                 "d88insert: wrote 'out.d88'\n",
                 0, expected.bytes());

    fs::create_directories(work() / "again");
    e2e::RunOptions there;
    there.directory = "again";
    ASSERT_EQ(runCommand({D88EXTRACT_COMMAND}, {"../out.d88", "-d"}, there).out, "01 03 05 08 ");
    EXPECT_EQ(contents("again/003"), padded);
    EXPECT_EQ(contents("again/005"), one);
    EXPECT_EQ(contents("again/008"), three);
}

// ---- What is refused ----

TEST_F(Insert, FilesThatCantGoIn)
{
    // Each refused with status 1: no out.d88, the image as it was.
    Disk full = imagebuilder::formattedDisk(80);  // no free cluster: one chain reaches them all
    imagebuilder::setCluster(full, 1, cluster(1, 0x27));
    for (int a = 0x27; a <= 0x9C; ++a)
        imagebuilder::setCluster(full, a, cluster(a, a < 0x9C ? static_cast<uint8_t>(a + 1) : 0xF1));
    imagebuilder::setCluster(full, 2, cluster(2, 0xF1));
    Disk missing = chainsDisk();
    missing.tracks[imagebuilder::clusterTrack(0x31)].resize(4);  // cluster 31 lacks its sectors 5-8
    Bytes past = pattern(2302, 4);  // 002 ends in F9: its last 256 bytes lie past the cluster
    struct Case {
        const char* what;
        Bytes image;
        std::string file;
        Bytes content;
        std::vector<std::string> options;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"no file", chainsDisk().bytes(), "00B", pattern(10, 0), {},
         "00B: refused: there is no file under this number (its first cluster's link is 0)\n"},
        {"loop", chainsDisk().bytes(), "007", pattern(10, 0), {},
         "007: refused: its chain has no end mark: cluster 32 links back to 07\n"},
        {"invalid link", chainsDisk().bytes(), "008", pattern(10, 0), {},
         "008: refused: its chain has no end mark: cluster 08 links to A0, which is no cluster\n"},
        {"empty cluster", chainsDisk().bytes(), "009", pattern(10, 0), {},
         "009: refused: its chain has no end mark: it runs into the empty cluster 33\n"},
        {"sector missing", missing.bytes(), "006", pattern(10, 0), {},
         "006: refused: its chain has no end mark: cluster 31 can't be read whole\n"},
        {"bytes past the cluster", chainsDisk().bytes(), "002", past, {},
         "002: refused: its end mark F9 yields bytes past its last cluster, which must be zeros\n"},
        {"more clusters", chainsDisk().bytes(), "00A", pattern(3000, 0), {},
         "00A: refused: it needs 2 clusters and its chain has 1 (--allocate lets it take free ones)\n"},
        {"none free", full.bytes(), "002", pattern(3000, 0), {"--allocate"},
         "002: refused: it needs 2 clusters, its chain has 1 and 0 are free\n"},
        {"larger than a disk", chainsDisk().bytes(), "001", Bytes(157 * 2046, 1), {"--allocate"},
         "001: refused: it is larger than a disk can hold\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.file, c.content);
        std::vector<std::string> args = c.options;
        args.push_back(c.file);
        expectInsert(c.image, args, c.err + "d88insert: nothing written\n", 1, {});
        fs::remove_all(work());
        fs::create_directories(work());
    }
}

TEST_F(Insert, SharedClusters)
{
    // 004 runs 04 05 30, 005 runs 05 30: inserted unchanged together they
    // agree; a new 005 of the same length would change 004's clusters too.
    const Disk disk = chainsDisk();
    put("image.d88", disk.bytes());
    extract("FILE");
    expectInsert(disk.bytes(), {"FILE/004", "FILE/005"},
                 "004: 4,858 bytes into 3 clusters\n005: 2,812 bytes into 2 clusters\n"
                 "d88insert: wrote 'out.d88'\n",
                 0, disk.bytes());
    fs::remove(work() / "out.d88");
    put("FILE/005", pattern(2812, 9));
    expectInsert(disk.bytes(), {"FILE/004", "FILE/005"},
                 "004: 4,858 bytes into 3 clusters\n005: 2,812 bytes into 2 clusters\n"
                 "d88insert: refused: files 004 and 005 would write different bytes into cluster 05\n"
                 "d88insert: nothing written\n",
                 1, {});
}

TEST_F(Insert, OutputAndCommandLine)
{
    const Bytes image = imagebuilder::sampleDisk().bytes();
    put("001", pattern(10, 0));
    put("notes.txt", pattern(10, 0));
    Bytes edited = image;
    {
        Disk expected = imagebuilder::sampleDisk();
        Bytes one = pattern(10, 0);
        one.resize(254, 0);
        writeCluster(expected, 1, 0xF1, one);
        edited = expected.bytes();
    }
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

    const std::string usage = "usage: d88insert IMAGE OUTPUT [--disk=N] [--force] [--allocate] FILE...\n";
    struct Case {
        std::vector<std::string> args;
        std::string message;
        int status;
    };
    const Case cases[] = {
        {{}, "no image given", 2},
        {{"image.d88", "new.d88"}, "no file given", 2},
        {{"image.d88", "new.d88", "notes.txt"}, "'notes.txt' is not named like a file number, 001 to 026", 2},
        {{"image.d88", "new.d88", "001", "./001"}, "file number 001 is given twice", 2},
        {{"image.d88", "new.d88", "-x", "001"}, "unknown option '-x'", 2},
        {{"image.d88", "new.d88", "--disk=x", "001"}, "--disk takes a disk number, not 'x'", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        result = run(c.args);
        const std::string expected = text("d88insert: " + c.message + "\n" + usage);
        EXPECT_EQ(result.err.substr(0, expected.size()), expected);
        EXPECT_EQ(result.status, c.status);
        EXPECT_FALSE(fs::exists(work() / "new.d88"));
    }
    result = run({"image.d88", "new.d88", "--disk=1", "001"});
    EXPECT_EQ(result.err, text("d88insert: 'image.d88' has no disk 1 (it has 1)\n"));
    EXPECT_EQ(result.status, 1);
    result = run({"missing.d88", "new.d88", "001"});
    EXPECT_EQ(result.err, text("d88insert: can't read 'missing.d88': No such file or directory\n"));
    EXPECT_EQ(result.status, 1);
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
    // disk would): no OUTPUT, no temporary file, the image as it was.
    if (e2e::toolCommand().windows)
        GTEST_SKIP() << "a file-size limit can't be set for a Windows program";
    const Bytes image = imagebuilder::sampleDisk().bytes();
    put("001", pattern(10, 0));
    e2e::RunOptions limit;
    limit.fileSizeLimit = 100000;
    expectInsert(image, {"001"},
                 "001: 10 bytes into 1 cluster, padded by 244\n"
                 "d88insert: can't write: File too large; nothing written\n",
                 1, {}, limit);
}

TEST_F(Insert, HelpIntoAClosedPipe)
{
    // `d88insert -h | true` once true has gone: the write of the help raises
    // SIGPIPE, which ends the tool, as it ends any other. (What it says on
    // standard error is not compared: a memory checker running the tool
    // reports there what it still held.)
    if (e2e::toolCommand().windows)
        GTEST_SKIP() << "a Windows program gets no SIGPIPE";
    e2e::RunOptions closed;
    closed.closedPipe = true;
    const Result result = run({"-h"}, closed);
    EXPECT_EQ(result.signal, SIGPIPE);
}

}  // namespace

int main(int argc, char** argv)
{
    return runE2eMain(argc, argv);
}
