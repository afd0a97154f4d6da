// End-to-end tests of d88extract: each case runs the tool in a scratch
// directory of its own and compares stdout, stderr, the exit status and every
// file the run leaves behind, byte for byte.
//
//     d88extract-e2e [gtest options] [--windows | --node] COMMAND...

#include "e2e_harness.h"
#include "image_builder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace fs = std::filesystem;
using e2e::Result;
using e2e::Tree;
using imagebuilder::Bytes;
using imagebuilder::Disk;

namespace {

// The messages, as Shift_JIS bytes.
const std::string kUsageOption =
    "       -d : \x83\x54\x83\x75\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xf0"
    "\x8d\xec\x90\xac\x82\xb5\x82\xc8\x82\xa2\n";
const std::string kCantOpen =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5"
    "\x82\xab\x82\xdc\x82\xb9\x82\xf1\n";

// イメージファイルを読み込めません
const std::string kCantReadImage =
    "\x83\x43\x83\x81\x81\x5b\x83\x57\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0"
    "\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\n";
// ディスク番号が異常です. disk = %s, disks = %d
std::string badDisk(const std::string& value, int disks)
{
    char text[300];
    std::snprintf(text, sizeof text,
                  "\x83\x66\x83\x42\x83\x58\x83\x4e\x94\xd4\x8d\x86\x82\xaa\x88\xd9\x8f\xed"
                  "\x82\xc5\x82\xb7. disk = %s, disks = %d\n",
                  value.c_str(), disks);
    return text;
}

// 標準出力に書き込めません
const std::string kCantWriteOutput =
    "\x95\x57\x8f\x80\x8f\x6f\x97\xcd\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf"
    "\x82\xdc\x82\xb9\x82\xf1\n";

std::string format(const char* pattern, unsigned a, unsigned b = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// 次のクラスタ範囲が異常です. now = %02X, next = %02X
std::string invalidLink(unsigned now, unsigned next)
{
    return format("\x8e\x9f\x82\xcc\x83\x4e\x83\x89\x83\x58\x83\x5e\x94\xcd\x88\xcd\x82\xaa"
                  "\x88\xd9\x8f\xed\x82\xc5\x82\xb7. now = %02X, next = %02X\n",
                  now, next);
}

// クラスタが循環しています. now = %02X, next = %02X
std::string loop(unsigned now, unsigned next)
{
    return format("\x83\x4e\x83\x89\x83\x58\x83\x5e\x82\xaa\x8f\x7a\x8a\xc2\x82\xb5\x82\xc4"
                  "\x82\xa2\x82\xdc\x82\xb7. now = %02X, next = %02X\n",
                  now, next);
}

// ファイルを作成できません. file = %03X
std::string cantCreate(unsigned file)
{
    return format("\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab"
                  "\x82\xdc\x82\xb9\x82\xf1. file = %03X\n",
                  file);
}

// ファイルに書き込めません. file = %03X
std::string cantWrite(unsigned file)
{
    return format("\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf"
                  "\x82\xdc\x82\xb9\x82\xf1. file = %03X\n",
                  file);
}

// A cluster of a test disk: link byte and a pattern unique to the cluster.
Bytes cluster(int number, uint8_t link)
{
    return imagebuilder::clusterBytes(link, static_cast<uint8_t>(number));
}

// A formatted disk whose clusters are given as (number, link) pairs.
Disk diskWith(const std::vector<std::pair<int, uint8_t>>& links)
{
    Disk disk = imagebuilder::formattedDisk(80);
    for (const auto& [number, link] : links)
        imagebuilder::setCluster(disk, number, cluster(number, link));
    return disk;
}

Bytes data(const std::vector<std::pair<int, uint8_t>>& chain, int lastSectors)
{
    std::vector<Bytes> clusters;
    for (const auto& [number, link] : chain)
        clusters.push_back(cluster(number, link));
    return imagebuilder::chainData(clusters, lastSectors);
}

// Puts prefix + "/" before every name of files.
Tree under(const std::string& prefix, const Tree& files)
{
    Tree out;
    if (!prefix.empty())
        out[prefix] = std::nullopt;
    for (const auto& [name, bytes] : files)
        out[prefix.empty() ? name : prefix + "/" + name] = bytes;
    return out;
}

class Extract : public e2e::ScratchTest {
protected:
    // Runs the tool on `image` (written as image.d88) and checks all it did.
    void expectRun(const Disk& disk, const std::vector<std::string>& options,
                   const std::string& out, const Tree& files)
    {
        expectRunOn(disk.bytes(), options, out, "", 0, files);
    }

    void expectRunOn(const Bytes& image, const std::vector<std::string>& options,
                     const std::string& out, const std::string& err, int status,
                     const Tree& files, const e2e::RunOptions& runOptions = {})
    {
        put("image.d88", image);
        std::vector<std::string> args = {"image.d88"};
        args.insert(args.end(), options.begin(), options.end());
        const Result result = run(args, runOptions);
        EXPECT_EQ(result.out, text(out));
        EXPECT_EQ(result.err, text(err));
        EXPECT_EQ(result.status, status);
        const Tree found = tree({"image.d88"});
        EXPECT_TRUE(found == files) << "found:\n" << e2e::describe(found) << "expected:\n"
                                    << e2e::describe(files);
    }
};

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

// ---- Chains ----

TEST_F(Extract, ChainsBecomeFiles)
{
    // 1: one cluster, end mark F8 (2,046 bytes).
    // 5 -> 7 (F3): 2,046 + 766 bytes; 7 is a file number too.
    // 9: F1, 254 bytes. 0A: FA, 2,046 bytes and 512 zeros. 0B: FF, 3,838 bytes.
    // 0C -> 0x27 -> 0x3C -> 0x9C (F5), over tracks 7 to 79 and both sides.
    // 0D: F0, an empty file. 0x26, the last file number, F2. 0x27 has a link
    // but is no file number.
    const Disk disk = diskWith({{0x01, 0xF8}, {0x05, 0x07}, {0x07, 0xF3}, {0x09, 0xF1},
                                {0x0A, 0xFA}, {0x0B, 0xFF}, {0x0C, 0x27}, {0x27, 0x3C},
                                {0x3C, 0x9C}, {0x9C, 0xF5}, {0x0D, 0xF0}, {0x26, 0xF2}});
    expectRun(disk, {"-d"}, "01 05 07 09 0A 0B 0C 0D 26 ",
              {{"001", data({{1, 0xF8}}, 8)},
               {"005", data({{5, 0x07}, {7, 0xF3}}, 3)},
               {"007", data({{7, 0xF3}}, 3)},
               {"009", data({{9, 0xF1}}, 1)},
               {"00A", data({{0x0A, 0xFA}}, 10)},
               {"00B", data({{0x0B, 0xFF}}, 15)},
               {"00C", data({{0x0C, 0x27}, {0x27, 0x3C}, {0x3C, 0x9C}, {0x9C, 0xF5}}, 5)},
               {"00D", Bytes()},
               {"026", data({{0x26, 0xF2}}, 2)}});

    // The lengths the end marks give, counted independently of the builder.
    const Tree found = tree({"image.d88"});
    const std::pair<const char*, size_t> lengths[] = {
        {"001", 2046}, {"005", 2812}, {"007", 766}, {"009", 254}, {"00A", 2558},
        {"00B", 3838}, {"00C", 3 * 2046 + 1278}, {"00D", 0}, {"026", 510}};
    for (const auto& [name, length] : lengths)
        EXPECT_EQ(found.at(name)->size(), length) << name;
    const Bytes& tenth = *found.at("00A");
    EXPECT_EQ(Bytes(tenth.begin() + 2046, tenth.end()), Bytes(512, 0));
}

TEST_F(Extract, BrokenChains)
{
    struct Case {
        const char* what;
        Disk disk;
        std::string out;
        Tree files;
    };
    Disk partialLater = diskWith({{1, 0x30}, {0x30, 0xF8}});
    // Cluster 0x30 is sectors 9-16 of track 25: its sectors 5-8 are R 13-16.
    partialLater.tracks[25].resize(12);
    Bytes mixed = cluster(0x30, 0xF8);
    const Bytes previous = cluster(1, 0x30);
    std::copy(previous.begin() + 1024, previous.end(), mixed.begin() + 1024);

    // Cluster 3 (R 1-8 of track 3) lacks its sectors 5-8; file 2 comes just before.
    Disk partialFirst = diskWith({{2, 0xF8}, {3, 0xF8}});
    partialFirst.tracks[3].erase(partialFirst.tracks[3].begin() + 4,
                                 partialFirst.tracks[3].begin() + 8);
    Bytes zeroTail = cluster(3, 0xF8);
    std::fill(zeroTail.begin() + 1024, zeroTail.end(), 0);

    Disk missingTrack = diskWith({{1, 0x40}});
    missingTrack.tracks.erase(33);  // cluster 0x40

    Case cases[] = {
        {"invalid link at the first cluster", diskWith({{5, 0xA0}, {6, 0xF1}}),
         "05 " + invalidLink(0x05, 0xA0) + "06 ",
         {{"005", Bytes()}, {"006", data({{6, 0xF1}}, 1)}}},
        {"invalid link at a later cluster", diskWith({{3, 0x29}, {0x29, 0xC5}}),
         "03 " + invalidLink(0x29, 0xC5), {{"003", data({{3, 0x29}, {0x29, 0xC5}}, 0)}}},
        {"lowest invalid link", diskWith({{3, 0x9D}}), "03 " + invalidLink(0x03, 0x9D),
         {{"003", Bytes()}}},
        {"a chain running into an empty cluster", diskWith({{2, 0x30}, {4, 0xF1}}),
         "02 " + invalidLink(0x30, 0x00) + "04 ",
         {{"002", data({{2, 0x30}, {0x30, 0}}, 0)}, {"004", data({{4, 0xF1}}, 1)}}},
        {"a loop back to an earlier cluster", diskWith({{1, 0x30}, {0x30, 0x31}, {0x31, 0x30}}),
         "01 " + loop(0x31, 0x30), {{"001", data({{1, 0x30}, {0x30, 0x31}, {0x31, 0}}, 0)}}},
        {"a cluster linking to itself", diskWith({{1, 0x01}}), "01 " + loop(0x01, 0x01),
         {{"001", Bytes()}}},
        {"a later cluster that isn't there", missingTrack, "01 " + loop(0x40, 0x40),
         {{"001", data({{1, 0x40}, {0x40, 0}}, 0)}}},
        {"end mark F0 at a later cluster", diskWith({{1, 0x30}, {0x30, 0xF0}}), "01 ",
         {{"001", data({{1, 0x30}, {0x30, 0xF0}}, 0)}}},
        {"a later cluster half there keeps the previous bytes", partialLater, "01 ",
         {{"001", imagebuilder::chainData({previous, mixed}, 8)}}},
        {"a first cluster half there reads zeros", partialFirst, "02 03 ",
         {{"002", data({{2, 0xF8}}, 8)}, {"003", imagebuilder::chainData({zeroTail}, 8)}}},
        {"overlapping chains are not detected", diskWith({{2, 0x03}, {3, 0xF8}}), "02 03 ",
         {{"002", data({{2, 0x03}, {3, 0xF8}}, 8)}, {"003", data({{3, 0xF8}}, 8)}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(work()))
            fs::remove_all(entry.path());
        expectRun(c.disk, {"-d"}, c.out, c.files);
    }
}

TEST_F(Extract, OnlyTheFirstDiskIsRead)
{
    Disk second = diskWith({{1, 0xF2}, {2, 0xF3}});
    second.name = "SECOND";
    const Bytes image = imagebuilder::concat({diskWith({{1, 0xF1}}).bytes(), second.bytes()});
    expectRunOn(image, {"-d"}, "01 ", "", 0, {{"001", data({{1, 0xF1}}, 1)}});
}

Bytes sampleImage()
{
    std::ifstream in(D88_SAMPLE_IMAGE, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What extracting the sample gives: its files below prefix ("FILE" or ""),
// and the numbers printed.
Tree sampleFiles(const std::string& prefix, std::string* out)
{
    Tree files;
    for (const imagebuilder::SampleFile& file : imagebuilder::sampleFiles()) {
        files[format("%03X", static_cast<unsigned>(file.number))] = file.content;
        *out += format("%02X ", static_cast<unsigned>(file.number));
    }
    return under(prefix, files);
}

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

TEST_F(Extract, TheSample)
{
    const Bytes image = sampleImage();
    ASSERT_FALSE(image.empty());
    std::string out;
    const Tree files = sampleFiles("FILE", &out);
    expectRunOn(image, {}, out, "", 0, files);
}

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
    // of file 1's chain is abandoned: its invalid link is never reached.
    const std::vector<std::pair<int, uint8_t>> chain = {
        {1, 0x30}, {0x30, 0x31}, {0x31, 0x32}, {0x32, 0x33}, {0x33, 0x34}, {0x34, 0xA0}};
    Disk disk = diskWith(chain);
    imagebuilder::setCluster(disk, 2, cluster(2, 0xF1));
    const Bytes whole = data(chain, 0);
    e2e::RunOptions limit;
    limit.fileSizeLimit = 3000;
    expectRunOn(disk.bytes(), {"-d"}, "01 02 ", cantWrite(0x001), 1,
                {{"001", Bytes(whole.begin(), whole.begin() + 3000)},
                 {"002", data({{2, 0xF1}}, 1)}},
                limit);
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
    const Bytes image = sampleImage();
    e2e::RunOptions limit;
    limit.fileSizeLimit = 4096;
    limit.ignoreFileSizeSignal = false;
    std::string out;
    Tree files = sampleFiles("", &out);
    files["005"]->resize(4096);  // the only file larger than the limit
    expectRunOn(image, {"-d"}, out, cantWrite(0x005), 1, files, limit);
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
