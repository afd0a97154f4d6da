// End-to-end tests of d88info: the disks and tracks of a report, in text and
// JSON, and the report of every disk or of one.

#include "d88info_e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

using namespace infoe2e;

namespace {

// ---- Disks and tracks ----

TEST_F(Info, TheSample)
{
    // The file is opened in binary and copied whole through stream buffer iterators, so no byte is
    // translated or skipped. A file that can't be opened gives an empty vector, which the
    // assertion below catches before the tool is run.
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
    // Each of the 16 sectors is a 16-byte header and 256 data bytes, 272 in all, so a track takes
    // 4352 bytes and the first lies just after the 688-byte disk header. Track 1 is then at 5040,
    // and 688 + 80 * 4352 gives the 348848 bytes stated above.
    for (int t = 0; t < 80; ++t)
        expected.push_back(standardTrackLine(t, 688 + t * 16 * 272));
    for (const std::string& line : {
             // The lengths follow from the chains: a cluster holds eight 256-byte sectors, the low
             // digit of the end mark counts the sectors used in the last one, and two bytes of
             // each cluster are not counted. File 05 has five full clusters and four sectors: 5 *
             // 2046 + 4 * 256 - 2 = 11252.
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

// Each disk's start is the sum of the sizes before it, and track offsets are shown from the start
// of the file, not of the disk: disk 1 starts at 5040, so its first track is at 5040 + 688. Disk 2
// is a bare header with no tracks, and for it even the table's heading line is left out.
TEST_F(Info, DisksLaidEndToEnd)
{
    Disk first = imagebuilder::formattedDisk(1);
    first.name = "ONE";
    Disk second = imagebuilder::formattedDisk(3);
    // One name covers the three treatments in text: 01 becomes \x01, the backslash and the quote
    // get a backslash before them, and the pair 83 54 comes through as stored.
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

// A disk's size field is what leads to the next disk, so both extremes are tried: a size of 0,
// which never moves on, and one that reaches beyond the file and swallows what follows.
TEST_F(Info, SizeFieldsZeroOrPastTheEnd)
{
    Disk zero = imagebuilder::formattedDisk(1);
    zero.sizeField = 0;
    Result result = info(zero.bytes(), {});
    std::vector<std::string> out = lines(result.out);
    // The same disk 64 times; with a size of 0 no track lies within it.
    ASSERT_FALSE(out.empty()) << result.err;
    // With a size of 0 the next disk starts where this one did, so the walk would not end by
    // itself; the report stops at 64 disks.
    EXPECT_EQ(out[0], "5040 bytes, 64 disks");
    // After the line for the file, each disk takes four lines: a blank one, its name, its start
    // and size, and its layout. No track is listed, so the last disk's name is third from the end
    // and its start line second.
    ASSERT_EQ(out.size(), 1u + 64 * 4);
    EXPECT_EQ(out[out.size() - 3], "disk 63: \"\"");
    EXPECT_EQ(out[out.size() - 2], "  start 0 (0x00000000), size 0 (0x00000000), media type 0x00 (2D), 0 tracks");

    Disk past = imagebuilder::formattedDisk(1);
    past.sizeField = 100000;
    // Three disks of 5040 bytes make 15120, but the middle one claims 100000, so the third falls
    // inside it and only two are counted.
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

// Each track has one oddity of its own, so each flag can be matched to its cause. The fifth
// argument of sector() is the number of sectors the track claims to have; it has to agree with the
// list, or the track would be flagged as cut short as well.
TEST_F(Info, UnusualTracksAreFlagged)
{
    Disk disk;
    disk.tracks[0] = {sector(0, 0, 1, 1, 2, 256), sector(0, 0, 2, 1, 2, 256)};
    // Track t belongs to cylinder t / 2 and head t % 2, so track 3 is C 1, H 1. Its first sector
    // says H 0, which is enough to flag the track though the second one agrees.
    disk.tracks[3] = {sector(1, 0, 1, 1, 2, 256), sector(1, 1, 2, 1, 2, 256)};  // H should be 1
    disk.tracks[4] = {sector(2, 0, 5, 1, 3, 256), sector(2, 0, 5, 1, 3, 256),
                      sector(2, 0, 9, 1, 3, 256)};
    disk.tracks[5] = {sector(2, 1, 1, 1, 2, 256), sector(2, 1, 2, 2, 2, 512)};
    // Sectors out of order are no fault: the R column keeps the order on the disk and joins only
    // neighbours that count upwards, so 3, 1, 2, 4 is shown as 3,1-2,4 with no flag.
    disk.tracks[6] = {sector(3, 0, 3, 1, 4, 256), sector(3, 0, 1, 1, 4, 256),
                      sector(3, 0, 2, 1, 4, 256), sector(3, 0, 4, 1, 4, 256)};
    disk.tracks[7] = {sector(3, 1, 1, 1, 3, 256), sector(3, 1, 2, 1, 3, 256),
                      sector(3, 1, 3, 1, 3, 256)};
    disk.trackOffsets[9] = 0x7FFFFFF;  // past the disk: not present
    Bytes image = disk.bytes();
    // Cutting 300 bytes takes the whole third record of track 7 (272 bytes) and the last 28 data
    // bytes of the second. The second still has its header, so it is listed, and the track shows
    // two records out of the three it claims.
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
    // The size shown is the one in the disk's header, which the cut leaves alone, hence the 300
    // added back. The count is 6 because track 9, whose offset lies past the disk, is not counted.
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
    // The links have to be made before track 2 is copied, as that track is all that is taken from
    // this disk. Cluster 1 leads to cluster 2, which ends with F1.
    imagebuilder::Disk chained = imagebuilder::formattedDisk(4);
    link(chained, 1, 0x02);
    link(chained, 2, 0xF1);
    disk.tracks[2] = chained.tracks[2];
    // The nine sectors kept still claim 16 to a track, which gives the cut_short flag. The chain
    // is whole all the same: cluster 1 is R 1-8, and F1 uses one sector of cluster 2, which is R
    // 9. The length is 2046 + 254 = 2300, and the disk's size 688 + 9 * 272 = 3136.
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
        "\"name\": \"J\\\"1\", \"media_type\": 16, \"media\": \"2DD\",\n"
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
    // The whole output is compared, so spacing and the order of keys count too. The chains appear
    // twice, inside the disk and again at the top level.
    EXPECT_EQ(result.out, expected);
}

// ---- Names ----

TEST_F(Info, NamesDecodedOnAUtf8Terminal)
{
    // Shift_JIS names: decoded on a terminal whose locale is UTF-8, their
    // bytes as stored anywhere else; in the JSON decoded always.
    Disk first = imagebuilder::formattedDisk(1);
    first.name = "\x83\x54\x83\x93\x83\x76\x83\x8B";  // サンプル
    Disk second = imagebuilder::formattedDisk(1);
    // The bytes are chosen to be hard to split: 83 5C is one character whose second byte is a
    // backslash, 87 40 is a two-byte symbol, B1 is a one-byte katakana, and 80 stands for no
    // character. Decoded, 80 is shown as \x80 in text and as U+FFFD in JSON.
    second.name = std::string("\x83\x5C\x87\x40\xB1\"\\\x01\x80", 10);  // ソ①ｱ, a quote, a backslash, 01, 80
    const Bytes image = imagebuilder::concat({first.bytes(), second.bytes()});
    // As stored, the trail byte 5C of ソ is escaped as a backslash is.
    const std::string stored = "disk 1: \"\x83\\\\\x87\x40\xB1\\\"\\\\\\x01\x80\"";
    struct Place {
        const char* what;
        bool terminal;
        const char* locale;
        std::string disk0;
        std::string disk1;
    };
    const Place places[] = {
        {"a UTF-8 terminal", true, "C.UTF-8", "disk 0: \"サンプル\"", "disk 1: \"ソ①ｱ\\\"\\\\\\x01\\x80\""},
        {"a terminal of the C locale", true, "C", "disk 0: \"\x83\x54\x83\x93\x83\x76\x83\x8B\"", stored},
        {"a pipe, with a UTF-8 locale", false, "C.UTF-8", "disk 0: \"\x83\x54\x83\x93\x83\x76\x83\x8B\"", stored},
    };
    put("image.d88", image);
    // The tool finds the terminal's codeset by loading the locale, as this
    // test can or can't (a cross build's C library under QEMU may find none).
    const bool utf8Loads = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    // Puts the test's own process back in the C locale, so that the trial above does not affect
    // what runs after it.
    std::setlocale(LC_CTYPE, "C");
    for (const Place& place : places) {
        SCOPED_TRACE(place.what);
        if (place.terminal && e2e::toolCommand().windows)
            continue;  // a pseudo-terminal is no console to a Windows program
        if (place.terminal && std::string(place.locale) == "C.UTF-8" && !utf8Loads)
            continue;  // no C.UTF-8 locale can be loaded here
        e2e::RunOptions options;
        options.terminal = place.terminal;
        // LC_ALL and LC_CTYPE take precedence over LANG, so they are emptied; otherwise a value
        // from the environment the tests run in would decide the codeset.
        options.environment = {"LC_ALL=", "LC_CTYPE=", std::string("LANG=") + place.locale};
        const Result result = run({"image.d88"}, options);
        EXPECT_EQ(result.status, 0);
        const std::vector<std::string> out = lines(result.out);
        ASSERT_GE(out.size(), 12u);
        EXPECT_EQ(out[2], place.disk0);
        EXPECT_EQ(out[8], place.disk1);
    }
    const Result json = info(image, {"--json"});
    EXPECT_NE(json.out.find("\"name_bytes\": \"835483938376838b\", \"name\": \"サンプル\", \"media_type\""),
              std::string::npos);
    EXPECT_NE(json.out.find("\"name_bytes\": \"835c8740b1225c0180\", \"name\": \"ソ①ｱ\\\"\\\\\\u0001\xEF\xBF\xBD\""),
              std::string::npos);
}

// ---- Files that are no D88 image ----

// count bytes that start with signature, the rest a pattern of no format.
Bytes startingWith(const std::string& signature, size_t count)
{
    // The fill comes from a generator with a fixed seed, so each run tests the same bytes. It
    // takes bits 16 to 23 of the state, as the low bits of such a generator repeat after short
    // periods. The signature must not be longer than count, since it is copied over the start
    // without a check.
    Bytes bytes(count);
    uint32_t state = 88;
    for (uint8_t& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 16);
    }
    std::copy(signature.begin(), signature.end(), bytes.begin());
    return bytes;
}

TEST_F(Info, FilesThatAreNoImage)
{
    Bytes png = startingWith(std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16), 213124);
    // Stored low byte first at offset 28, where a D88 header has its disk size: 0x9745EB00. The
    // PNG gets it as well, to show that a known signature is reported in preference to a size past
    // the end of the file.
    const uint8_t size[] = {0x00, 0xEB, 0x45, 0x97};  // 2,537,941,760
    std::copy(size, size + 4, png.begin() + 28);
    Bytes unknown = startingWith("", 300000);
    std::copy(size, size + 4, unknown.begin() + 28);
    const std::string text = "10 PRINT \"A DISK?\"\r\n";
    Bytes listing;
    while (listing.size() < 2000)
        listing.insert(listing.end(), text.begin(), text.end());
    struct Case {
        const char* what;
        Bytes image;
        const char* kind;
        std::string reason;
    };
    const Case cases[] = {
        {"zip", startingWith(std::string("PK\x03\x04\x14\0", 6), 40000), "zip", "a zip archive"},
        {"png", png, "png", "a PNG picture"},
        {"text", listing, "text", "a text file"},
        {"random", unknown, "size_past_file", "its header says 2,537,941,760 bytes, the file has 300,000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = "not a D88 image: " + c.reason + "\n";
        // The report is that line alone, whatever else is asked; no picture is drawn.
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{}, {"--chains", "--map", "-v"}, {"--disk=3"}, {"--svg=map.svg"}}) {
            const Result result = info(c.image, options);
            EXPECT_EQ(result.out, line);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 1);
        }
        EXPECT_FALSE(std::filesystem::exists(work() / "map.svg"));
        const Result json = info(c.image, {"--json", "--chains", "--map"});
        // The JSON has only the size, the kind and the reason: no list of disks, and no chains
        // though they were asked for.
        EXPECT_EQ(json.out, std::string("{\n  \"size\": ") + std::to_string(c.image.size()) +
                                ",\n  \"not_image\": \"" + c.kind + "\",\n  \"reason\": \"" + c.reason + "\"\n}\n");
        EXPECT_EQ(json.status, 1);
        // The picture alone would go to standard output: the line goes to standard error.
        const Result picture = info(c.image, {"--svg=-"});
        EXPECT_EQ(picture.out, "");
        EXPECT_EQ(picture.err, "d88info: " + line);
        EXPECT_EQ(picture.status, 1);
        // A --disk that is no number is a command line that can't be run, before all.
        EXPECT_EQ(info(c.image, {"--disk=x"}).status, 2);
    }
    // A damaged image is still an image: its size field far past the file, its
    // file cut inside a track.
    Disk damaged = imagebuilder::formattedDisk(80);
    // A size past the end of the file is thus not enough to refuse an image: this one has a sound
    // track table, and is reported with status 0. The cut leaves ten whole tracks and 100 bytes of
    // the next: 688 + 43520 + 100 = 44308.
    damaged.sizeField = 0x7FFFFFF0;
    Bytes cut = damaged.bytes();
    cut.resize(688 + 10 * 4352 + 100);
    const Result result = info(cut, {});
    EXPECT_EQ(lines(result.out)[0], "44308 bytes, 1 disk");
    EXPECT_EQ(result.status, 0);
}

// ---- Every disk, or one ----

// Three disks with chains of their own; the middle one can't be read whole.
Bytes threeDisks()
{
    Disk first = imagebuilder::formattedDisk(80);
    link(first, 1, 0xF1);
    Disk second = imagebuilder::formattedDisk(80);
    link(second, 2, 0xF2);
    // Cluster 5 leads to 6, and 6 is listed as a file of its own too, so the disk has a shared
    // cluster for the reports to show.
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
    // Two lines for the file, four for the disk down to the table's heading, 80 tracks, and five
    // for the chains: a blank, two headings, the one file and the line on shared clusters. The
    // first line still counts all three disks.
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
    // Comparing the end of the output shows that the top-level list is that of disk 1, not of disk
    // 0. The nested list is told apart by its deeper indent.
    EXPECT_EQ(json.out.substr(json.out.size() - files.size()), files);
    EXPECT_NE(json.out.find("{\"index\": 1, \"readable\": true"), std::string::npos);
    EXPECT_NE(json.out.find("\"chains\": {\"files\": [\n       {\"number\": 2,"), std::string::npos);
}

TEST_F(Info, DiskOptionThatNamesNoDisk)
{
    put("image.d88", threeDisks());
    // The whole value has to be a number: a sign, or digits followed by something else, is refused
    // with the usage and status 2.
    for (const std::string value : {"x", "", "-1", "1x"}) {
        const Result result = run({"image.d88", "--disk=" + value});
        EXPECT_EQ(result.err, "d88info: --disk takes a disk number, not '" + value + "'\n" + kUsage);
        EXPECT_EQ(result.status, 2);
    }
    // Disks count from 0, so 3 is the first number past the end of three disks. The command line
    // itself is well formed, so the status is 1 and no usage is printed.
    const Result past = run({"image.d88", "--disk=3"});
    EXPECT_EQ(past.out, "");
    EXPECT_EQ(past.err, "d88info: 'image.d88' has no disk 3 (it has 3)\n");
    EXPECT_EQ(past.status, 1);
}

}  // namespace
