// End-to-end tests of d88insert: each case runs the tool in a scratch
// directory of its own and compares what it says, its exit status, and the
// image it writes byte for byte with one the image builder makes.
//
//     d88insert-e2e [gtest options] COMMAND...

#include "e2e_harness.h"
#include "image_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

std::string describe(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "  " + line + "\n";
    return text;
}

Bytes part(const Bytes& bytes, size_t from, size_t count)
{
    return Bytes(bytes.begin() + static_cast<long>(from),
                 bytes.begin() + static_cast<long>(std::min(bytes.size(), from + count)));
}

class Insert : public e2e::ScratchTest {
protected:
    // A relative path as the tool spells the paths it finds in a directory.
    std::string native(std::string path) const
    {
        if (e2e::toolCommand().windows)
            std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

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
    // 004 runs 04 05 30, 005 runs 05 30, and here 00C runs 0C 05 30: three
    // chains that meet. Inserted unchanged they agree, and change nothing.
    Disk disk = chainsDisk();
    imagebuilder::setCluster(disk, 0x0C, cluster(0x0C, 0x05));
    put("image.d88", disk.bytes());
    extract("FILE");
    const Bytes old005 = contents("FILE/005");
    expectInsert(disk.bytes(), {"FILE/004", "FILE/005"},
                 "004: 4,858 bytes into 3 clusters\n005: 2,812 bytes into 2 clusters\n"
                 "d88insert: wrote 'out.d88'\n",
                 0, disk.bytes());
    fs::remove(work() / "out.d88");
    expectInsert(disk.bytes(), {"FILE/005"}, "005: 2,812 bytes into 2 clusters\nd88insert: wrote 'out.d88'\n",
                 0, disk.bytes());
    fs::remove(work() / "out.d88");

    // A new 005 alone changes 004 and 00C too, which is said, one line for
    // each, naming the first cluster where what it reads changes.
    const Bytes new005 = pattern(2812, 9);
    Bytes late005 = old005;  // the same bytes in cluster 05, others in 30
    late005[2100] ^= 0xFF;
    struct Case {
        const char* what;
        Bytes content;
        std::string shares;
    };
    const Case cases[] = {{"in cluster 05", new005, "05"}, {"in cluster 30", late005, "30"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("FILE/005", c.content);
        Disk expected = disk;
        writeCluster(expected, 0x05, 0x30, part(c.content, 0, 2046));
        writeCluster(expected, 0x30, 0xF3, part(c.content, 2046, 2046));
        expectInsert(disk.bytes(), {"FILE/005"},
                     "005: 2,812 bytes into 2 clusters\n004: changes too: it shares cluster " + c.shares +
                         " with 005\n00C: changes too: it shares cluster " + c.shares +
                         " with 005\nd88insert: wrote 'out.d88'\n",
                     0, expected.bytes());
        fs::remove(work() / "out.d88");
    }

    // Given together, files that would write different bytes into a shared
    // cluster are refused: every such pair is named.
    put("FILE/005", new005);
    expectInsert(disk.bytes(), {"FILE/004", "FILE/005", "FILE/00C"},
                 "004: 4,858 bytes into 3 clusters\n005: 2,812 bytes into 2 clusters\n"
                 "00C: 4,858 bytes into 3 clusters\n"
                 "d88insert: refused: files 004 and 005 would write different bytes into cluster 05\n"
                 "d88insert: refused: files 005 and 00C would write different bytes into cluster 05\n"
                 "d88insert: nothing written\n",
                 1, {});
}

TEST_F(Insert, EndMarksPastTheCluster)
{
    // A new length takes the fewest clusters, then the fewest sectors, among
    // the forms that hold it; an end mark of F9 to FF holds a file only
    // where its bytes past the last cluster are zeros. 00B runs 0B 34 and
    // ends in FB: 4,860 bytes, the last 768 of them zeros. 00D is 0D, F1.
    Disk disk = imagebuilder::formattedDisk(80);
    imagebuilder::setCluster(disk, 0x0B, cluster(0x0B, 0x34));
    imagebuilder::setCluster(disk, 0x34, cluster(0x34, 0xFB));
    imagebuilder::setCluster(disk, 0x0D, cluster(0x0D, 0xF1));
    put("image.d88", disk.bytes());
    extract("FILE");
    const Bytes whole = contents("FILE/00B");
    ASSERT_EQ(whole.size(), 4860u);
    Bytes grown = pattern(2046, 5);  // 00D grows into the zeros an FA yields past its cluster
    grown.resize(2500, 0);
    Bytes notZeros = part(whole, 0, 4304);
    notZeros[4200] = 1;
    struct Case {
        const char* what;
        std::string file;
        Bytes content;
        std::string err;
        int status;
        int last;             // the cluster that gets the end mark, when written
        uint8_t endMark;
        size_t from;          // where that cluster's bytes begin in the file
        size_t stored;        // the file's length as stored
    };
    const Case cases[] = {
        {"cut short", "00B", part(whole, 0, 4304), "00B: 4,304 bytes into 2 clusters, padded by 44\n", 0, 0x34,
         0xF9, 2046, 4348},
        {"cut to the clusters", "00B", part(whole, 0, 4092), "00B: 4,092 bytes into 2 clusters\n", 0, 0x34, 0xF8,
         2046, 4092},
        {"cut to one cluster", "00B", part(whole, 0, 100),
         "00B: 100 bytes into 1 cluster, padded by 154; cluster 34 is no longer reached by it\n", 0, 0x0B, 0xF1,
         0, 254},
        {"grown", "00D", grown, "00D: 2,500 bytes into 1 cluster, padded by 58\n", 0, 0x0D, 0xFA, 0, 2558},
        {"one byte", "00D", Bytes(1, 0x41), "00D: 1 byte into 1 cluster, padded by 253\n", 0, 0x0D, 0xF1, 0, 254},
        {"not zeros past the cluster", "00B", notZeros,
         "00B: refused: it needs 3 clusters and its chain has 2 (--allocate lets it take free ones)\n", 1, 0, 0,
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.file, c.content);
        Bytes expected;
        if (c.status == 0) {
            Disk written = disk;
            Bytes stored = c.content;
            stored.resize(c.stored, 0);
            writeCluster(written, c.last, c.endMark, part(stored, c.from, 2046));
            expected = written.bytes();
        }
        expectInsert(disk.bytes(), {c.file},
                     c.err + (c.status == 0 ? "d88insert: wrote 'out.d88'\n" : "d88insert: nothing written\n"),
                     c.status, expected);
        fs::remove(work() / "out.d88");
    }
}

TEST_F(Insert, ChainOfEveryCluster)
{
    // 1 -> 2 -> ... -> 9C, ending in FF: 001 yields 155 * 2,046 + 3,838 =
    // 320,968 bytes, 002 to 026 the tails of it. All put back unchanged:
    // the image again, byte for byte.
    Disk disk = imagebuilder::formattedDisk(80);
    for (int a = 1; a <= 0x9C; ++a)
        imagebuilder::setCluster(disk, a, cluster(a, a < 0x9C ? static_cast<uint8_t>(a + 1) : 0xFF));
    put("image.d88", disk.bytes());
    extract("FILE");
    std::string err;
    for (int n = 1; n <= 0x26; ++n) {
        const int length = (0x9C - n) * 2046 + 3838;
        char line[80];
        std::snprintf(line, sizeof line, "%03X: %d,%03d bytes into %d clusters\n", static_cast<unsigned>(n),
                      length / 1000, length % 1000, 0x9C - n + 1);
        err += line;
    }
    expectInsert(disk.bytes(), {"FILE"}, err + "d88insert: wrote 'out.d88'\n", 0, disk.bytes());
}

TEST_F(Insert, SelfCheckSeesHowEveryChainEnds)
{
    // Track 11's record of sector 1 says it holds 256 bytes but stores 32:
    // the rest of them are track 12's first record, header and data, whose
    // byte 1 is the end mark (F0) of 015. Writing 013 (cluster 13, on track
    // 11) with byte 47 set to 15 turns 015's end mark into a loop: it still
    // yields no bytes, but it no longer ends. The check sees it.
    Disk disk = imagebuilder::formattedDisk(80);
    imagebuilder::setCluster(disk, 0x13, cluster(0x13, 0xF1));
    imagebuilder::setCluster(disk, 0x15, cluster(0x15, 0xF0));
    std::vector<imagebuilder::Sector>& track = disk.tracks[11];
    imagebuilder::Sector first = track.front();
    track.erase(track.begin());
    first.data.resize(32);
    first.sizeField = 256;
    track.push_back(first);
    put("image.d88", disk.bytes());
    extract("FILE");
    Bytes content = contents("FILE/013");
    ASSERT_EQ(content.size(), 254u);
    ASSERT_EQ(content[47], 0xF0);
    content[47] = 0x15;
    put("FILE/013", content);
    expectInsert(disk.bytes(), {"FILE/013"},
                 "013: 254 bytes into 1 cluster\n"
                 "d88insert: file 015, not inserted, does not come back as it was; nothing written\n",
                 1, {});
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
}

TEST_F(Insert, ClosedPipeStillWritesTheImage)
{
    // `d88insert ... 2>&1 | head -1`, once head has gone: the messages are
    // lost, the run is not, and no failed message is reported.
    Disk expected = imagebuilder::sampleDisk();
    Bytes one = pattern(10, 0);
    put("001", one);
    one.resize(254, 0);
    writeCluster(expected, 1, 0xF1, one);
    e2e::RunOptions closed;
    closed.closedPipe = true;
    closed.mergeErrorIntoOutput = true;
    expectInsert(imagebuilder::sampleDisk().bytes(), {"001"}, "", 0, expected.bytes(), closed);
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
    Disk expected = imagebuilder::sampleDisk();
    Bytes one = pattern(10, 0);
    one.resize(254, 0);
    writeCluster(expected, 1, 0xF1, one);
    const std::string line = "001: 10 bytes into 1 cluster, padded by 244\n";
    struct Case {
        const char* failAt;
        std::string err;
        int status;
        Bytes written;
    };
    const Case cases[] = {
        {"0", line + "d88insert: wrote 'out.d88'\n", 0, expected.bytes()},
        {"1", line + "d88insert: can't write: Input/output error; nothing written\n", 1, {}},
        {"2", line + "d88insert: wrote 'out.d88', but can't sync its directory: Input/output error\n", 1,
         expected.bytes()},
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
        const std::string prefix = "fsync " + fs::canonical(work()).string() + "/out.d88.d88insert-";
        ASSERT_EQ(lines[0].substr(0, prefix.size()), prefix) << describe(lines);
        if (lines.size() == 3) {
            const std::string temporary = lines[0].substr(lines[0].rfind('/') + 1);
            EXPECT_EQ(lines[1], "rename " + temporary + " out.d88");
            EXPECT_EQ(lines[2], "fsync " + fs::canonical(work()).string());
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

int main(int argc, char** argv)
{
    return runE2eMain(argc, argv);
}
