// End-to-end tests of d88info, and of its chain map against what d88extract
// writes.
//
//     d88info-e2e [gtest options] COMMAND...

#include "e2e_harness.h"
#include "image_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using e2e::Result;
using imagebuilder::Bytes;
using imagebuilder::Disk;
using imagebuilder::Sector;
using imagebuilder::sector;

namespace {

const std::string kUsage =
    "usage: d88info IMAGE [-v] [--chains] [--map] [--json] [--disk=N] [--svg=FILE]\n"
    "               [--color=WHEN]\n"
    "  -v        list every sector ID of every track\n"
    "  --chains  show the cluster chains of each disk as d88extract follows them\n"
    "  --map     show which file owns each cluster, and what is free, shared or broken\n"
    "  --json    write everything as one JSON document\n"
    "  --disk=N  report disk N only\n"
    "  --svg=FILE  draw the map of disk N (0 without --disk) into FILE (-: stdout)\n"
    "  --color=WHEN  colour the map: auto (on a terminal), always, never\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n";

std::string format(const char* pattern, long a = 0, long b = 0, long c = 0)
{
    char text[300];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

void link(Disk& disk, int cluster, uint8_t next)
{
    imagebuilder::setCluster(disk, cluster,
                             imagebuilder::clusterBytes(next, static_cast<uint8_t>(cluster)));
}

// The lines of text, for comparing parts of an output.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A standard track's line in the listing.
std::string standardTrackLine(int track, long position)
{
    return format("  %5ld  0x%08lX       16  1-16       1", track, position);
}

class Info : public e2e::ScratchTest {
protected:
    Result info(const Bytes& image, const std::vector<std::string>& options)
    {
        put("image.d88", image);
        std::vector<std::string> args = {"image.d88"};
        args.insert(args.end(), options.begin(), options.end());
        return run(args);
    }
};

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

Bytes sampleImage()
{
    std::ifstream in(D88_SAMPLE_IMAGE, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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

// ---- Disks and tracks ----

TEST_F(Info, TheSample)
{
    std::ifstream in(D88_SAMPLE_IMAGE, std::ios::binary);
    const Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(image.empty());
    const Result result = info(image, {"--chains"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> expected = {
        "348848 bytes, 1 disk",
        "",
        "disk 0: \"SAMPLE\"",
        "  start 0 (0x00000000), size 348848 (0x000552B0), media type 0x00 (2D), 80 tracks",
        "  layout: fits",
        "  track  offset      records  R          N",
    };
    for (int t = 0; t < 80; ++t)
        expected.push_back(standardTrackLine(t, 688 + t * 16 * 272));
    for (const std::string& line : {
             std::string(""),
             std::string("chains of disk 0, as d88extract follows them:"),
             std::string("  file  length  end                    clusters"),
             std::string("    01     254  end mark F1            01"),
             std::string("    03    2300  end mark F1            03 2A"),
             std::string("    05   11252  end mark F4            05 30 31 32 40 41"),
             std::string("    08     510  end mark F2            08"),
             std::string("clusters reached by more than one file: none"),
         })
        expected.push_back(line);
    EXPECT_EQ(lines(result.out), expected);
}

TEST_F(Info, DisksLaidEndToEnd)
{
    Disk first = imagebuilder::formattedDisk(1);
    first.name = "ONE";
    Disk second = imagebuilder::formattedDisk(3);
    second.name = std::string("T\x01W\\O\"\x83\x54", 8);  // control bytes escaped, Shift_JIS kept
    second.mediaType = 0x20;
    Disk third;
    third.mediaType = 0x99;
    const Bytes a = first.bytes();
    const Bytes b = second.bytes();
    const Result result = info(imagebuilder::concat({a, b, third.bytes()}), {});
    EXPECT_EQ(result.status, 0);
    const std::vector<std::string> expected = {
        format("%ld bytes, 3 disks", static_cast<long>(a.size() + b.size() + 688)),
        "",
        "disk 0: \"ONE\"",
        "  start 0 (0x00000000), size 5040 (0x000013B0), media type 0x00 (2D), 1 track",
        "  layout: does not fit: tracks 2 to 79 are missing",
        "  track  offset      records  R          N",
        standardTrackLine(0, 688),
        "",
        "disk 1: \"T\\x01W\\\\O\\\"\x83\x54\"",
        "  start 5040 (0x000013B0), size 13744 (0x000035B0), media type 0x20 (2HD), 3 tracks",
        "  layout: fits partly: tracks 3-79 not found",
        "  track  offset      records  R          N",
        standardTrackLine(0, 5040 + 688),
        standardTrackLine(1, 5040 + 688 + 4352),
        standardTrackLine(2, 5040 + 688 + 2 * 4352),
        "",
        "disk 2: \"\"",
        "  start 18784 (0x00004960), size 688 (0x000002B0), media type 0x99 (unknown), 0 tracks",
        "  layout: does not fit: tracks 2 to 79 are missing",
    };
    EXPECT_EQ(lines(result.out), expected);
}

TEST_F(Info, SizeFieldsZeroOrPastTheEnd)
{
    Disk zero = imagebuilder::formattedDisk(1);
    zero.sizeField = 0;
    Result result = info(zero.bytes(), {});
    std::vector<std::string> out = lines(result.out);
    // The same disk 64 times; with a size of 0 no track lies within it.
    ASSERT_FALSE(out.empty()) << result.err;
    EXPECT_EQ(out[0], "5040 bytes, 64 disks");
    ASSERT_EQ(out.size(), 1u + 64 * 4);
    EXPECT_EQ(out[out.size() - 3], "disk 63: \"\"");
    EXPECT_EQ(out[out.size() - 2], "  start 0 (0x00000000), size 0 (0x00000000), media type 0x00 (2D), 0 tracks");

    Disk past = imagebuilder::formattedDisk(1);
    past.sizeField = 100000;
    result = info(imagebuilder::concat({imagebuilder::formattedDisk(1).bytes(), past.bytes(),
                                        imagebuilder::formattedDisk(1).bytes()}),
                  {});
    out = lines(result.out);
    ASSERT_FALSE(out.empty()) << result.err;
    EXPECT_EQ(out[0], "15120 bytes, 2 disks");
    // The track of disk 1 lies within its size, so it is listed; disk 2 is not.
    EXPECT_EQ(out.back(), standardTrackLine(0, 5040 + 688));
    EXPECT_EQ(result.status, 0);
}

TEST_F(Info, UnusualTracksAreFlagged)
{
    Disk disk;
    disk.tracks[0] = {sector(0, 0, 1, 1, 2, 256), sector(0, 0, 2, 1, 2, 256)};
    disk.tracks[3] = {sector(1, 0, 1, 1, 2, 256), sector(1, 1, 2, 1, 2, 256)};  // H should be 1
    disk.tracks[4] = {sector(2, 0, 5, 1, 3, 256), sector(2, 0, 5, 1, 3, 256),
                      sector(2, 0, 9, 1, 3, 256)};
    disk.tracks[5] = {sector(2, 1, 1, 1, 2, 256), sector(2, 1, 2, 2, 2, 512)};
    disk.tracks[6] = {sector(3, 0, 3, 1, 4, 256), sector(3, 0, 1, 1, 4, 256),
                      sector(3, 0, 2, 1, 4, 256), sector(3, 0, 4, 1, 4, 256)};
    disk.tracks[7] = {sector(3, 1, 1, 1, 3, 256), sector(3, 1, 2, 1, 3, 256),
                      sector(3, 1, 3, 1, 3, 256)};
    disk.trackOffsets[9] = 0x7FFFFFF;  // past the disk: not present
    Bytes image = disk.bytes();
    image.resize(image.size() - 300);  // the file ends inside track 7's last record
    const Result result = info(image, {"-v"});
    EXPECT_EQ(result.status, 0);
    const std::vector<std::string> out = lines(result.out);
    const std::vector<std::string> expected = {
        "  track  offset      records  R          N",
        "      0  0x000002B0        2  1-2        1",
        "         C/H/R/N 00/00/01/01 00/00/02/01",
        "      3  0x000004D0        2  1-2        1  ! C/H differ from the track",
        "         C/H/R/N 01/00/01/01 01/01/02/01",
        "      4  0x000006F0        3  5,5,9      1  ! duplicate IDs",
        "         C/H/R/N 02/00/05/01 02/00/05/01 02/00/09/01",
        "      5  0x00000A20        2  1-2        1,2  ! mixed size codes",
        "         C/H/R/N 02/01/01/01 02/01/02/02",
        "      6  0x00000D40        4  3,1-2,4    1",
        "         C/H/R/N 03/00/03/01 03/00/01/01 03/00/02/01 03/00/04/01",
        "      7  0x00001180        2  1-2        1  ! cut short by the end of the file",
        "         C/H/R/N 03/01/01/01 03/01/02/01",
    };
    ASSERT_GE(out.size(), 3u + expected.size());
    EXPECT_EQ(out[3], format("  start 0 (0x00000000), size %ld (0x%08lX), media type 0x00 (2D), 6 tracks",
                             static_cast<long>(image.size() + 300), static_cast<long>(image.size() + 300)));
    EXPECT_EQ(out[4], "  layout: does not fit: 2 sectors per track");
    EXPECT_EQ(std::vector<std::string>(out.begin() + 5, out.end()), expected);
}

TEST_F(Info, Json)
{
    Disk disk;
    disk.name = "J\"1";
    disk.mediaType = 0x10;
    disk.tracks[2] = {sector(1, 0, 1, 1, 16, 256)};
    imagebuilder::Disk chained = imagebuilder::formattedDisk(4);
    link(chained, 1, 0x02);
    link(chained, 2, 0xF1);
    disk.tracks[2] = chained.tracks[2];
    disk.tracks[2].resize(9);  // R 1-9: cluster 2 has only its first sector
    const Result result = info(disk.bytes(), {"--json", "--chains"});
    EXPECT_EQ(result.status, 0);
    std::string ids;
    for (int r = 1; r <= 9; ++r)
        ids += (r == 1 ? "" : ", ") + format("{\"c\": 1, \"h\": 0, \"r\": %ld, \"n\": 1}", r);
    const std::string expected =
        "{\n"
        "  \"size\": 3136,\n"
        "  \"disks\": [\n"
        "    {\"index\": 0, \"readable\": true, \"start\": 0, \"size\": 3136, \"name_bytes\": \"4a2231\", "
        "\"media_type\": 16, \"media\": \"2DD\",\n"
        "     \"tracks\": [\n"
        "      {\"index\": 2, \"offset\": 688, \"flags\": [\"cut_short\"],\n"
        "       \"sectors\": [" + ids + "]}\n"
        "     ],\n"
        "     \"layout\": {\"verdict\": \"no\", \"reason\": \"9 sectors per track\", \"single_sided\": false},\n"
        "     \"chains\": {\"files\": [\n"
        "       {\"number\": 1, \"clusters\": [1, 2], \"length\": 2300, \"end\": \"end_mark\", \"link\": 241},\n"
        "       {\"number\": 2, \"clusters\": [2], \"length\": 254, \"end\": \"end_mark\", \"link\": 241}\n"
        "     ],\n"
        "     \"shared_clusters\": [{\"cluster\": 2, \"files\": [1, 2]}]}}\n"
        "  ],\n"
        "  \"files\": [\n"
        "    {\"number\": 1, \"clusters\": [1, 2], \"length\": 2300, \"end\": \"end_mark\", \"link\": 241},\n"
        "    {\"number\": 2, \"clusters\": [2], \"length\": 254, \"end\": \"end_mark\", \"link\": 241}\n"
        "  ],\n"
        "  \"shared_clusters\": [{\"cluster\": 2, \"files\": [1, 2]}]\n"
        "}\n";
    EXPECT_EQ(result.out, expected);
}

// ---- The layout d88extract reads ----

// The "layout:" line of each disk in a text report.
std::vector<std::string> layoutLines(const std::string& out)
{
    std::vector<std::string> found;
    for (const std::string& line : lines(out))
        if (line.rfind("  layout: ", 0) == 0)
            found.push_back(line.substr(10));
    return found;
}

TEST_F(Info, LayoutVerdicts)
{
    Disk partly = imagebuilder::formattedDisk(80);
    partly.tracks.erase(30);
    partly.tracks[40].resize(8);
    partly.tracks[41][3].data.resize(128);  // found, but not whole
    struct Case {
        std::string name;
        Bytes image;
        std::string layout;
    };
    std::vector<Case> cases = {
        {"sample", sampleImage(), "fits"},
        {"partly", partly.bytes(), "fits partly: track 30 not found; track 40 lacks R 9-16; track 41 lacks R 4"},
        {"two tracks", imagebuilder::formattedDisk(2).bytes(), "does not fit: tracks 2 to 79 are missing"},
    };
    const std::map<std::string, std::string> reasons = {
        {"2hd-1024", "tracks hold 8 sectors of 1,024 bytes (2HD)"},
        {"numbered-0-15", "sectors are numbered 0 to 15"},
        {"26-sectors", "26 sectors per track"},
        {"single-sided", "the disk is single-sided"},
        {"fm-128", "tracks hold 16 sectors of 128 bytes (2D)"},
    };
    for (const imagebuilder::NamedDisk& other : imagebuilder::otherLayouts())
        cases.push_back({other.name, other.disk.bytes(), "does not fit: " + reasons.at(other.name)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result text = info(c.image, {});
        EXPECT_EQ(text.status, 0);
        EXPECT_EQ(layoutLines(text.out), std::vector<std::string>{c.layout});
        const Result json = info(c.image, {"--json"});
        const std::string verdict = c.layout.substr(0, c.layout.find(':'));
        const std::string reason = verdict == c.layout ? "" : c.layout.substr(c.layout.find(": ") + 2);
        const std::string expected =
            "\"layout\": {\"verdict\": \"" +
            std::string(verdict == "fits" ? "fits" : verdict == "fits partly" ? "partly" : "no") +
            "\", \"reason\": \"" + reason + "\", \"single_sided\": " +
            (c.name == "single-sided" ? "true" : "false") + "}";
        EXPECT_NE(json.out.find(expected), std::string::npos) << expected << "\n"
            << json.out.substr(0, 600);
    }
}

TEST_F(Info, SingleSidedDisksAreNotFlagged)
{
    // Cylinder k in entry k with H 0: every track follows that rule, so none
    // is flagged. A disk that follows neither rule still is.
    const Result single = info(imagebuilder::layoutDisk(40, 16, 1, 1, true).bytes(), {});
    EXPECT_EQ(single.out.find("C/H differ"), std::string::npos);
    Disk neither = imagebuilder::layoutDisk(40, 16, 1, 1, true);
    neither.tracks[7][0].h = 1;
    const Result flagged = info(neither.bytes(), {});
    const std::vector<std::string> out = lines(flagged.out);
    size_t count = 0;
    for (const std::string& line : out)
        count += line.find("! C/H differ from the track") != std::string::npos ? 1 : 0;
    EXPECT_EQ(count, 39u);  // every track but track 0, whose C 0 H 0 follows both rules
    EXPECT_EQ(layoutLines(flagged.out), std::vector<std::string>{"does not fit: the disk is single-sided"});
}

// ---- Every disk, or one ----

// Three disks with chains of their own; the middle one can't be read whole.
Bytes threeDisks()
{
    Disk first = imagebuilder::formattedDisk(80);
    link(first, 1, 0xF1);
    Disk second = imagebuilder::formattedDisk(80);
    link(second, 2, 0xF2);
    link(second, 5, 0x06);
    link(second, 6, 0xF3);
    second.name = "SECOND";
    Disk third = imagebuilder::formattedDisk(80);
    link(third, 0x26, 0xF8);
    third.name = "THIRD";
    return imagebuilder::concat({first.bytes(), second.bytes(), third.bytes()});
}

TEST_F(Info, ChainsOfEveryDisk)
{
    const Result all = info(threeDisks(), {"--chains"});
    EXPECT_EQ(all.status, 0);
    std::vector<std::string> headings;
    for (const std::string& line : lines(all.out))
        if (line.rfind("disk ", 0) == 0 || line.rfind("chains of", 0) == 0 ||
            line.find("end mark") != std::string::npos)
            headings.push_back(line);
    const std::vector<std::string> expected = {
        "disk 0: \"\"",
        "chains of disk 0, as d88extract follows them:",
        "    01     254  end mark F1            01",
        "disk 1: \"SECOND\"",
        "chains of disk 1, as d88extract --disk=1 follows them:",
        "    02     510  end mark F2            02",
        "    05    2812  end mark F3            05 06",
        "    06     766  end mark F3            06",
        "disk 2: \"THIRD\"",
        "chains of disk 2, as d88extract --disk=2 follows them:",
        "    26    2046  end mark F8            26",
    };
    EXPECT_EQ(headings, expected);

    const Result one = info(threeDisks(), {"--chains", "--disk=2"});
    std::vector<std::string> tail = lines(one.out);
    EXPECT_EQ(tail[0], "1046544 bytes, 3 disks");
    EXPECT_EQ(tail[2], "disk 2: \"THIRD\"");
    EXPECT_EQ(tail.size(), 2u + 4 + 80 + 5);
    EXPECT_EQ(tail[tail.size() - 2], "    26    2046  end mark F8            26");

    // JSON: each disk's chains inside it; at the top, those of the disk that
    // d88extract reads with the same --disk.
    const Result json = info(threeDisks(), {"--chains", "--json", "--disk=1"});
    EXPECT_EQ(json.out.find("{\"index\": 0, \"readable\""), std::string::npos);
    const std::string files =
        "\"files\": [\n"
        "    {\"number\": 2, \"clusters\": [2], \"length\": 510, \"end\": \"end_mark\", \"link\": 242},\n"
        "    {\"number\": 5, \"clusters\": [5, 6], \"length\": 2812, \"end\": \"end_mark\", \"link\": 243},\n"
        "    {\"number\": 6, \"clusters\": [6], \"length\": 766, \"end\": \"end_mark\", \"link\": 243}\n"
        "  ],\n"
        "  \"shared_clusters\": [{\"cluster\": 6, \"files\": [5, 6]}]\n"
        "}\n";
    ASSERT_GE(json.out.size(), files.size());
    EXPECT_EQ(json.out.substr(json.out.size() - files.size()), files);
    EXPECT_NE(json.out.find("{\"index\": 1, \"readable\": true"), std::string::npos);
    EXPECT_NE(json.out.find("\"chains\": {\"files\": [\n       {\"number\": 2,"), std::string::npos);
}

TEST_F(Info, DiskOptionThatNamesNoDisk)
{
    put("image.d88", threeDisks());
    for (const std::string value : {"x", "", "-1", "1x"}) {
        const Result result = run({"image.d88", "--disk=" + value});
        EXPECT_EQ(result.err, "d88info: --disk takes a disk number, not '" + value + "'\n" + kUsage);
        EXPECT_EQ(result.status, 2);
    }
    const Result past = run({"image.d88", "--disk=3"});
    EXPECT_EQ(past.out, "");
    EXPECT_EQ(past.err, "d88info: 'image.d88' has no disk 3 (it has 3)\n");
    EXPECT_EQ(past.status, 1);
}

// ---- The map of clusters ----

// One cluster as the JSON map gives it.
struct Cell {
    int cluster = 0, track = 0, firstSector = 0, lastSector = 0;
    std::vector<int> files;
    int link = 0;
    std::string state;
};

// The map of disk `disk` in a JSON report, or nothing when that disk has no map.
std::vector<Cell> jsonMap(const std::string& json, int disk)
{
    std::vector<Cell> cells;
    const size_t at = json.find("{\"index\": " + std::to_string(disk) + ", \"readable\": true");
    const size_t start = at == std::string::npos ? at : json.find("\"map\": [", at);
    if (start == std::string::npos)
        return cells;
    static const std::regex entry(
        R"re(\{"cluster": (\d+), "track": (\d+), "sectors": "(\d+)-(\d+)", "files": \[([\d, ]*)\], "link": (\d+), "state": "(\w+)"\})re");
    for (auto i = std::sregex_iterator(json.begin() + static_cast<std::ptrdiff_t>(start), json.end(), entry);
         i != std::sregex_iterator() && cells.size() < 156; ++i) {
        Cell cell;
        cell.cluster = std::stoi((*i)[1]);
        cell.track = std::stoi((*i)[2]);
        cell.firstSector = std::stoi((*i)[3]);
        cell.lastSector = std::stoi((*i)[4]);
        std::istringstream files((*i)[5].str());
        for (std::string n; std::getline(files, n, ',');)
            cell.files.push_back(std::stoi(n));
        cell.link = std::stoi((*i)[6]);
        cell.state = (*i)[7];
        cells.push_back(cell);
    }
    return cells;
}

// The text without its SGR escapes.
std::string withoutEscapes(const std::string& text)
{
    return std::regex_replace(text, std::regex("\x1b\\[[0-9;]*m"), "");
}

// The map as text: the lines from "map of disk" on.
std::string textMap(const std::string& out)
{
    const size_t at = out.find("map of disk");
    return at == std::string::npos ? "" : out.substr(at);
}

// A row of the text map: cylinder, its four cells.
std::string mapRow(int cylinder, const std::string& a, const std::string& b, const std::string& c,
                   const std::string& d)
{
    const int first = (cylinder - 1) * 4 + 1;
    return format("  %8ld  ", cylinder) + a + " " + b + "   " + c + " " + d + "   " +
           format("%02lX-%02lX", first, first + 3);
}

const char kLegend[] =
    "  05  a cluster of file 05\n"
    "  05] end: its last cluster\n"
    "  05* shared: chains of two files meet\n"
    "  05! broken: a chain ends here without an end mark\n"
    "  05? unreadable: a sector is missing or short\n"
    "   ?  unreadable, in no chain\n"
    "   .  free: in no chain, link byte 0\n"
    "   o  orphan: in no chain, link byte not 0\n";

// Run on Windows too, under Wine (see CMakeLists.txt), but for the cases at
// a terminal.
class InfoMap : public e2e::ScratchTest {};

TEST_F(InfoMap, TheSample)
{
    put("sample.d88", sampleImage());
    const Result result = run({"sample.d88", "--map"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    std::map<int, std::vector<std::string>> rows = {
        {1, {"01]", " . ", "03 ", " . "}}, {2, {"05 ", " . ", " . ", "08]"}},
        {11, {" . ", "03]", " . ", " . "}}, {12, {" . ", " . ", " . ", "05 "}},
        {13, {"05 ", "05 ", " . ", " . "}}, {16, {" . ", " . ", " . ", "05 "}},
        {17, {"05]", " . ", " . ", " . "}},
    };
    std::string expected =
        "map of disk 0, each cluster's owner as d88extract follows the chains:\n"
        "  cylinder  head 0    head 1    clusters\n"
        "  sectors   1-8 9-16  1-8 9-16\n";
    for (int cylinder = 1; cylinder <= 39; ++cylinder) {
        const auto row = rows.find(cylinder);
        const std::vector<std::string> cells =
            row == rows.end() ? std::vector<std::string>(4, " . ") : row->second;
        expected += mapRow(cylinder, cells[0], cells[1], cells[2], cells[3]) + "\n";
    }
    expected += kLegend;
    expected += "  unreadable 0, broken 0, shared 0, end 4, file 6, free 146, orphan 0\n";
    EXPECT_EQ(textMap(result.out), text(expected));
    // The report before it is the report without --map.
    EXPECT_EQ(result.out, run({"sample.d88"}).out + text("\n") + textMap(result.out));
    // The JSON gains a map only with --map.
    EXPECT_EQ(run({"sample.d88", "--json"}).out.find("\"map\""), std::string::npos);
}

TEST_F(InfoMap, EveryState)
{
    put("damaged.d88", imagebuilder::damagedDisk().bytes());
    const Result json = run({"damaged.d88", "--map", "--json", "--chains"});
    EXPECT_EQ(json.status, 0);
    const std::vector<Cell> cells = jsonMap(json.out, 0);
    ASSERT_EQ(cells.size(), 156u);
    const std::map<int, std::string> states = {
        {0x01, "end"},  {0x03, "file"},   {0x2A, "end"},       {0x05, "file"},   {0x30, "file"},
        {0x31, "file"}, {0x32, "file"},   {0x40, "file"},      {0x41, "end"},    {0x08, "end"},
        {0x0A, "file"}, {0x0B, "file"},   {0x50, "shared"},    {0x51, "shared"}, {0x0C, "file"},
        {0x58, "file"}, {0x59, "broken"}, {0x0D, "file"},      {0x5C, "broken"}, {0x0E, "file"},
        {0x60, "broken"}, {0x10, "file"}, {0x11, "file"},      {0x64, "end"},    {0x12, "file"},
        {0x68, "unreadable"}, {0x70, "orphan"}, {0x71, "orphan"}, {0x9A, "unreadable"},
    };
    for (const Cell& cell : cells) {
        SCOPED_TRACE(format("cluster %02lX", cell.cluster));
        const auto expected = states.find(cell.cluster);
        EXPECT_EQ(cell.state, expected == states.end() ? "free" : expected->second);
        EXPECT_EQ(cell.track, cell.cluster / 2 + cell.cluster % 2 + 1);
        EXPECT_EQ(cell.firstSector, cell.cluster % 2 == 1 ? 1 : 9);
        EXPECT_EQ(cell.lastSector, cell.firstSector + 7);
    }
    // Owners in order, a file's tail not a sharer, link bytes as read.
    EXPECT_EQ(cells[0x50 - 1].files, (std::vector<int>{0x0A, 0x0B}));
    EXPECT_EQ(cells[0x11 - 1].files, (std::vector<int>{0x10, 0x11}));
    EXPECT_EQ(cells[0x64 - 1].files, (std::vector<int>{0x10, 0x11}));
    EXPECT_EQ(cells[0x70 - 1].files, std::vector<int>{});
    EXPECT_EQ(cells[0x70 - 1].link, 0x71);
    EXPECT_EQ(cells[0x59 - 1].link, 0x58);
    EXPECT_EQ(cells[0x5C - 1].link, 0xC5);
    EXPECT_EQ(cells[0x60 - 1].link, 0);
    EXPECT_EQ(cells[0x68 - 1].track, 53);
    EXPECT_EQ(cells[0x9A - 1].track, 78);

    const Result map = run({"damaged.d88", "--map"});
    const std::string out = textMap(map.out);
    for (const std::string& row : {
             mapRow(3, " . ", "0A ", "0B ", "0C "),
             mapRow(5, "10 ", "12 ", " . ", " . "),
             mapRow(20, " . ", " . ", " . ", "0A*"),
             mapRow(23, "0C!", " . ", " . ", "0D!"),
             mapRow(25, " . ", " . ", " . ", "10]"),
             mapRow(26, " . ", " . ", " . ", "12?"),
             mapRow(28, " . ", " . ", " . ", " o "),
             mapRow(39, " . ", " ? ", " . ", " . "),
             std::string("  unreadable 2, broken 3, shared 2, end 5, file 15, free 127, orphan 2"),
         })
        EXPECT_NE(out.find(text(row + "\n")), std::string::npos) << row;
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

TEST_F(InfoMap, EveryDiskAndDiskN)
{
    Disk second = imagebuilder::damagedDisk();
    second.name = "SECOND";
    put("image.d88", imagebuilder::concat({sampleImage(), second.bytes()}));
    const Result both = run({"image.d88", "--map"});
    EXPECT_NE(both.out.find(text("map of disk 0,")), std::string::npos);
    EXPECT_NE(both.out.find(text("map of disk 1,")), std::string::npos);
    const Result one = run({"image.d88", "--map", "--disk=1"});
    EXPECT_EQ(one.out.find(text("map of disk 0,")), std::string::npos);
    EXPECT_EQ(textMap(one.out), textMap(both.out.substr(both.out.find("map of disk 1,"))));
    EXPECT_NE(one.out.find(text("  unreadable 2, broken 3, shared 2, end 5, file 15, free 127, orphan 2\n")),
              std::string::npos);
    const Result json = run({"image.d88", "--map", "--json"});
    EXPECT_EQ(jsonMap(json.out, 0).size(), 156u);
    EXPECT_EQ(jsonMap(json.out, 1).size(), 156u);
    EXPECT_EQ(jsonMap(json.out, 1)[0x50 - 1].state, "shared");
}

TEST_F(InfoMap, Colour)
{
    put("damaged.d88", imagebuilder::damagedDisk().bytes());
    const std::string plain = run({"damaged.d88", "--map", "--color=never"}).out;
    struct Case {
        const char* name;
        bool terminal;
        std::vector<std::string> args;
        std::vector<std::string> environment;
        bool coloured;
    };
    const std::vector<std::string> unset = {"NO_COLOR=", "TERM=xterm"};
    const Case cases[] = {
        {"auto at a terminal", true, {"--map"}, unset, true},
        {"--color=auto at a terminal", true, {"--map", "--color=auto"}, unset, true},
        {"never at a terminal", true, {"--map", "--color=never"}, unset, false},
        {"NO_COLOR at a terminal", true, {"--map"}, {"NO_COLOR=1", "TERM=xterm"}, false},
        {"a dumb terminal", true, {"--map"}, {"NO_COLOR=", "TERM=dumb"}, false},
        {"always over NO_COLOR", true, {"--map", "--color=always"}, {"NO_COLOR=1"}, true},
        {"auto into a pipe", false, {"--map"}, unset, false},
        {"--color=auto into a pipe", false, {"--map", "--color=auto"}, unset, false},
        {"always into a pipe", false, {"--map", "--color=always"}, unset, true},
        {"--color into a pipe", false, {"--map", "--color"}, unset, true},
        {"JSON is never coloured", false, {"--map", "--json", "--color=always"}, unset, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.terminal && e2e::toolCommand().windows)
            continue;  // a pseudo-terminal is no console to a Windows program
        e2e::RunOptions options;
        options.terminal = c.terminal;
        options.environment = c.environment;
        std::vector<std::string> args = {"damaged.d88"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result = run(args, options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out.find('\x1b') != std::string::npos, c.coloured);
        if (c.coloured) {
            // Colour changes nothing but the escapes, and only in the map.
            EXPECT_EQ(withoutEscapes(result.out), plain);
            EXPECT_GT(result.out.find('\x1b'), result.out.find("map of disk"));
            // The shared cells and the broken ones have colours of their own.
            EXPECT_NE(result.out.find("\x1b[1;97;45m0A*\x1b[0m"), std::string::npos);
            EXPECT_NE(result.out.find("\x1b[1;97;41m0C!\x1b[0m"), std::string::npos);
        }
    }
    const Result bad = run({"damaged.d88", "--map", "--color=sometimes"});
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, text("d88info: --color takes auto, always or never, not 'sometimes'\n" + kUsage));
    EXPECT_EQ(bad.status, 2);
}

TEST_F(InfoMap, Svg)
{
    const Bytes image = imagebuilder::damagedDisk().bytes();
    put("damaged.d88", image);
    const Result report = run({"damaged.d88"});
    const Result drawn = run({"damaged.d88", "--svg=map.svg"});
    EXPECT_EQ(drawn.err, "");
    EXPECT_EQ(drawn.status, 0);
    EXPECT_EQ(drawn.out, report.out);  // the report goes on as without --svg
    const Bytes file = contents("map.svg");
    const std::string svg(file.begin(), file.end());
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"", 0), 0u);
    EXPECT_NE(svg.find("<title>damaged.d88, disk 0 \"DAMAGED\": the clusters of the disk</title>"),
              std::string::npos);
    size_t titles = 0;
    for (size_t at = svg.find("<g><title>cluster "); at != std::string::npos;
         at = svg.find("<g><title>cluster ", at + 1))
        ++titles;
    EXPECT_EQ(titles, 156u);
    for (const char* title : {
             "<title>cluster 50, track 41, sectors 9-16, files 0A 0B, link 51, shared</title>",
             "<title>cluster 68, track 53, sectors 9-16, files 12, link F4, unreadable</title>",
             "<title>cluster 70, track 57, sectors 9-16, files none, link 71, orphan</title>",
             "<title>cluster 9C, track 79, sectors 9-16, files none, link 00, free</title>",
         })
        EXPECT_NE(svg.find(title), std::string::npos) << title;
    EXPECT_NE(svg.find("unreadable 2, broken 3, shared 2, end 5, file 15, free 127, orphan 2"),
              std::string::npos);

    // --svg=- : the picture alone, on standard output.
    const Result piped = run({"damaged.d88", "--svg=-", "--map"});
    EXPECT_EQ(piped.out, svg);
    EXPECT_EQ(piped.status, 0);

    // The image is never the picture, whatever path leads to it.
    std::vector<std::string> paths = {"damaged.d88", "./damaged.d88"};
    if (!e2e::toolCommand().windows)
        paths.push_back((work() / "damaged.d88").string());
    for (const std::string& name : paths) {
        const std::string path = "--svg=" + name;
        const Result refused = run({"damaged.d88", path});
        EXPECT_EQ(refused.out, "") << path;
        EXPECT_EQ(refused.err, text("d88info: '" + name + "' is the image itself: it is never written\n"));
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(contents("damaged.d88"), image);
    }
    // An image read from a FIFO named as the picture: never written into.
    if (!e2e::toolCommand().windows) {
        e2e::FifoFeeder fifo(work() / "fifo.svg", image);
        ASSERT_TRUE(fifo.made());
        const Result refused = run({"fifo.svg", "--svg=fifo.svg"});
        EXPECT_EQ(refused.err, text("d88info: 'fifo.svg' is the image itself: it is never written\n"));
        EXPECT_EQ(refused.status, 1);
    }
    const Result nowhere = run({"damaged.d88", "--svg=no/such/map.svg"});
    EXPECT_EQ(nowhere.err, text("d88info: can't create 'no/such/map.svg': No such file or directory\n"));
    EXPECT_EQ(nowhere.status, 1);
}

TEST_F(Info, SvgNamesAndFailures)
{
    // Names that XML can't hold as they are: escaped, the bytes that are not
    // UTF-8 as \xNN.
    Disk disk = imagebuilder::sampleDisk();
    disk.name = std::string("A<&\x83\x54", 5);
    // Under node a path is UTF-8 text: a name with the byte FF can't be given.
    const bool utf8Paths = e2e::toolCommand().node;
    const std::string name = utf8Paths ? "a&b.d88" : "a&b\xff.d88";
    put(name, disk.bytes());
    const Result piped = run({name, "--svg=-"});
    EXPECT_EQ(piped.status, 0);
    const std::string shown = utf8Paths ? "a&amp;b.d88" : "a&amp;b\\xFF.d88";
    EXPECT_NE(piped.out.find("<title>" + shown + ", disk 0 \"A&lt;&amp;\\x83T\": the clusters"),
              std::string::npos);

    // --disk=N draws disk N.
    Disk second = imagebuilder::formattedDisk(2);
    second.name = "SECOND";
    put("two.d88", imagebuilder::concat({disk.bytes(), second.bytes()}));
    const Result drawn = run({"two.d88", "--disk=1", "--svg=two.svg"});
    EXPECT_EQ(drawn.status, 0);
    const Bytes picture = contents("two.svg");
    EXPECT_NE(std::string(picture.begin(), picture.end()).find("two.d88, disk 1 \"SECOND\""),
              std::string::npos);

    // Output that can't be written: said, with status 1.
    e2e::RunOptions full;
    full.standardOutput = "/dev/full";
    const Result stdoutFull = run({"two.d88", "--svg=-"}, full);
    EXPECT_EQ(stdoutFull.err, "d88info: can't write the output\n");
    EXPECT_EQ(stdoutFull.status, 1);
    const Result fileFull = run({"two.d88", "--svg=/dev/full"});
    EXPECT_EQ(fileFull.err, "d88info: can't write '/dev/full': No space left on device\n");
    EXPECT_EQ(fileFull.status, 1);
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

// ---- The chain map agrees with d88extract ----

class Agreement : public e2e::ScratchTest {
protected:
    // Runs d88info --chains and d88extract -d on image and checks that the
    // map names exactly the files written, their lengths and contents (built
    // from the clusters the map lists) and how each broken chain ended.
    void expectAgreement(const Bytes& image, const Disk& disk)
    {
        put("image.d88", image);
        const Result map = run({"image.d88", "--chains"});
        ASSERT_EQ(map.status, 0);
        const Result extraction = runCommand({D88EXTRACT_COMMAND}, {"image.d88", "-d"});
        ASSERT_EQ(extraction.status, 0);

        std::string numbers;  // the file numbers of the map, as d88extract prints them
        std::vector<std::string> breaks;  // how each broken chain ended, in order
        bool inTable = false;
        for (const std::string& line : lines(map.out)) {
            if (line == "  file  length  end                    clusters") {
                inTable = true;
                continue;
            }
            if (!inTable || line.rfind("    ", 0) != 0)
                continue;
            unsigned number = 0;
            long length = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%x %ld", &number, &length), 2) << line;
            numbers += format("%02lX ", static_cast<long>(number));
            const Bytes written = readFile(format("%03lX", static_cast<long>(number)));
            EXPECT_EQ(static_cast<long>(written.size()), length) << line;

            // The file is the data of the clusters the map lists.
            std::istringstream clusters(line.substr(38));
            std::vector<Bytes> data;
            for (std::string c; clusters >> c;)
                data.push_back(clusterOf(disk, std::stoi(c, nullptr, 16)));
            const std::string end = line.substr(16, 21);
            if (end.rfind("end mark", 0) == 0) {
                const int k = std::stoi(end.substr(9, 2), nullptr, 16) & 0x0F;
                EXPECT_EQ(written, imagebuilder::chainData(data, k)) << line;
            } else {
                EXPECT_EQ(written, imagebuilder::chainData(data, 0)) << line;
                breaks.push_back(end);
            }
        }
        EXPECT_EQ(tree({"image.d88"}).size(), numbers.size() / 3);

        // d88extract printed the same numbers, and each break it reported is
        // the end the map shows for that chain.
        std::string printed;
        size_t next = 0;
        for (const std::string& piece : lines(extraction.out)) {
            size_t i = 0;
            while (i + 3 <= piece.size() && std::isxdigit(static_cast<unsigned char>(piece[i])) &&
                   std::isxdigit(static_cast<unsigned char>(piece[i + 1])) && piece[i + 2] == ' ')
                printed += piece.substr(i, 3), i += 3;
            const size_t at = piece.find("now = ");
            if (at == std::string::npos)
                continue;
            ASSERT_LT(next, breaks.size()) << piece;
            const std::string now = piece.substr(at + 6, 2);
            const std::string to = piece.substr(at + 17, 2);
            const std::string& end = breaks[next++];
            EXPECT_NE(end.find(to == "00" ? "empty cluster " + now : now + " -> " + to),
                      std::string::npos)
                << now << " " << to << " vs " << end;
        }
        EXPECT_EQ(next, breaks.size());
        EXPECT_EQ(printed, numbers);
    }

private:
    Bytes readFile(const std::string& name) const
    {
        std::ifstream in(work() / name, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    static Bytes clusterOf(const Disk& disk, int cluster)
    {
        Disk copy = disk;
        Bytes bytes;
        const int track = imagebuilder::clusterTrack(cluster);
        const int first = imagebuilder::clusterFirstSector(cluster);
        for (int i = 0; i < 8; ++i) {
            const Sector* s = imagebuilder::findSector(copy, track, first + i);
            if (s != nullptr)
                bytes.insert(bytes.end(), s->data.begin(), s->data.end());
        }
        return bytes;
    }
};

TEST_F(Agreement, TheSample)
{
    const Disk disk = imagebuilder::sampleDisk();
    expectAgreement(disk.bytes(), disk);
}

TEST_F(Agreement, LayoutVerdictAndTheExtraction)
{
    // One chain through all 156 clusters, on the sample's layout and on every
    // malformed kind of it: a disk fits just when d88extract gets that chain
    // back whole and right. Put on disks of other layouts, the chain may come
    // back too, but those disks' own files don't lie there: they never fit.
    Disk base = imagebuilder::formattedDisk(80);
    std::vector<Bytes> clusters;
    for (int a = 1; a <= 156; ++a) {
        clusters.push_back(imagebuilder::clusterBytes(a < 156 ? static_cast<uint8_t>(a + 1) : 0xF8,
                                                      static_cast<uint8_t>(a)));
        imagebuilder::setCluster(base, a, clusters.back());
    }
    const Bytes whole = imagebuilder::chainData(clusters, 8);
    std::vector<imagebuilder::NamedImage> images = imagebuilder::malformedImages(base);
    images.push_back({"base", base.bytes()});
    const size_t malformed = images.size();
    for (imagebuilder::NamedDisk& other : imagebuilder::otherLayouts()) {
        for (int a = 1; a <= 156; ++a)
            imagebuilder::setCluster(other.disk, a, clusters[static_cast<size_t>(a - 1)]);
        images.push_back({other.name, other.disk.bytes()});
    }
    size_t fitting = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(images[i].name);
        put("image.d88", images[i].bytes);
        const Result report = run({"image.d88", "--json"});
        const bool fits = report.out.find("\"verdict\": \"fits\"") != std::string::npos;
        runCommand({D88EXTRACT_COMMAND}, {"image.d88", "-d"});
        if (i < malformed)
            EXPECT_EQ(fits, contents("001") == whole);
        else
            EXPECT_NE(report.out.find("\"verdict\": \"no\""), std::string::npos);
        fitting += fits ? 1 : 0;
        std::filesystem::remove_all(work());
        std::filesystem::create_directories(work());
    }
    EXPECT_EQ(fitting, 2u);  // the base, and the disk whose size field runs past the file
}

TEST_F(Agreement, MapAndTheExtraction)
{
    // On the damaged disk and every malformed kind of it, the map names the
    // files d88extract writes, their lengths follow from the clusters it
    // gives each, and the chains d88extract reports broken end at clusters
    // the map shows broken (or unreadable), and only there.
    const Disk base = imagebuilder::damagedDisk();
    std::vector<imagebuilder::NamedImage> images = imagebuilder::malformedImages(base);
    images.push_back({"damaged", base.bytes()});
    for (const imagebuilder::NamedImage& image : images) {
        SCOPED_TRACE(image.name);
        put("image.d88", image.bytes);
        const Result report = run({"image.d88", "--map", "--json"});
        ASSERT_EQ(report.status, 0);
        const Result extraction = runCommand({D88EXTRACT_COMMAND}, {"image.d88", "-d"});
        ASSERT_EQ(extraction.status, 0);
        const std::vector<Cell> cells = jsonMap(report.out, 0);
        ASSERT_TRUE(cells.empty() || cells.size() == 156u);

        std::set<int> broken;  // clusters where the map ends a chain without an end mark
        for (const Cell& cell : cells)
            if (cell.state == "broken")
                broken.insert(cell.cluster);
        for (int n = 1; n <= 0x26; ++n) {
            SCOPED_TRACE(format("file %02lX", n));
            // A file's chain starts at the cluster of its number.
            const auto has = [n](const Cell& cell) {
                return std::find(cell.files.begin(), cell.files.end(), n) != cell.files.end();
            };
            const bool mapped = !cells.empty() && has(cells[static_cast<size_t>(n - 1)]);
            const std::filesystem::path written = work() / format("%03lX", n);
            ASSERT_EQ(std::filesystem::exists(written), mapped);
            if (!mapped)
                continue;
            // Its clusters, and the end mark among them if it has one; a
            // cluster not read whole has a link byte that depends on the chain.
            long clusters = 0;
            long tail = 0;
            bool whole = true;
            for (const Cell& cell : cells) {
                if (!has(cell))
                    continue;
                ++clusters;
                whole = whole && cell.state != "unreadable";
                if (cell.link >= 0xF0)
                    tail = (cell.link & 0x0F) == 0 ? 0 : (cell.link & 0x0F) * 256 - 2;
            }
            if (whole) {
                EXPECT_EQ(static_cast<long>(std::filesystem::file_size(written)),
                          (clusters - 1) * 2046 + tail);
            }
        }
        std::set<int> reported;
        for (const std::string& line : lines(extraction.out)) {
            const size_t at = line.find("now = ");
            if (at == std::string::npos)
                continue;
            const int cluster = std::stoi(line.substr(at + 6, 2), nullptr, 16);
            const std::string& state = cells.at(static_cast<size_t>(cluster - 1)).state;
            EXPECT_TRUE(state == "broken" || state == "unreadable") << line;
            reported.insert(cluster);
        }
        for (int cluster : broken)
            EXPECT_EQ(reported.count(cluster), 1u) << format("cluster %02lX", cluster);
        std::filesystem::remove_all(work());
        std::filesystem::create_directories(work());
    }
}

TEST_F(Agreement, BrokenAndSharedChains)
{
    Disk disk = imagebuilder::formattedDisk(80);
    link(disk, 1, 0x30);
    link(disk, 0x30, 0x31);
    link(disk, 0x31, 0x30);  // a loop
    link(disk, 3, 0x29);
    link(disk, 0x29, 0xC5);  // an invalid link
    link(disk, 4, 0x05);
    link(disk, 5, 0x32);     // 4 and 5 share 5 and 0x32
    link(disk, 0x32, 0xF3);
    link(disk, 6, 0x40);     // into an empty cluster
    link(disk, 7, 0xF0);
    expectAgreement(disk.bytes(), disk);

    const Result map = run({"image.d88", "--chains"});
    const std::vector<std::string> out = lines(map.out);
    const std::vector<std::string> tail(out.end() - 9, out.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "    01    4092  loop 31 -> 30          01 30 31",
                        "    03    2046  invalid link 29 -> C5  03 29",
                        "    04    4858  end mark F3            04 05 32",
                        "    05    2812  end mark F3            05 32",
                        "    06    2046  empty cluster 40       06 40",
                        "    07       0  end mark F0            07",
                        "clusters reached by more than one file:",
                        "  05: files 04 05",
                        "  32: files 04 05",
                    }));
}

}  // namespace

int main(int argc, char** argv)
{
    return runE2eMain(argc, argv);
}
