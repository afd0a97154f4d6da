// End-to-end tests of d88insert: each case runs the tool in a scratch
// directory of its own and compares what it says, its exit status, and the
// image it writes byte for byte with one the image builder makes. Here: the
// round trip, and the check of the image written; what is refused, and the
// command line and the output, lie beside it (d88insert_e2e_*.cpp), sources
// of the same executable.
//
//     d88insert-e2e [gtest options] COMMAND...

#include "d88insert_e2e.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace inserte2e;

namespace {

// ---- The round trip ----

TEST_F(Insert, UnchangedFilesGiveTheImageBack)
{
    // Extract, insert every file that ends in an end mark: byte for byte the
    // image again. The sample, and a dump of it that stores side 0's tracks
    // and then side 1's; a disk of every kind of end; its disk 1.
    const Disk disk = chainsDisk();
    const Bytes sample = imagebuilder::sampleDisk().bytes();
    const std::string sampleLines = "001: 254 bytes into 1 cluster\n003: 2,300 bytes into 2 clusters\n"
                                    "005: 11,252 bytes into 6 clusters\n008: 510 bytes into 1 cluster\n";
    const Bytes twoDisks = imagebuilder::concat({sample, disk.bytes()});
    struct Case {
        const char* what;
        Bytes image;
        std::vector<std::string> options;
        std::vector<std::string> files;
        std::string err;
    };
    const Case cases[] = {
        {"sample", sample, {}, {"FILE"}, sampleLines},
        {"side 0 then side 1", imagebuilder::sideBySide(imagebuilder::sampleDisk()).bytes(), {}, {"FILE"},
         sampleLines},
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

TEST_F(Insert, AUtf8TextOverShiftJisIsWarnedOf)
{
    // A Shift_JIS text saved back as UTF-8: a warning after its line, and
    // it goes in all the same, as given; Shift_JIS again goes in without a
    // word.
    const std::string sjis = "10 PRINT \"\x83\x54\x83\x93\x83\x76\x83\x8B\"\r\n";
    const std::string utf8 = "10 PRINT \"サンプル\"\r\n";
    Disk disk = imagebuilder::formattedDisk(80);
    imagebuilder::placeFile(disk, {1}, Bytes(sjis.begin(), sjis.end()));
    Disk expected = imagebuilder::formattedDisk(80);
    writeCluster(expected, 1, 0xF1, Bytes(utf8.begin(), utf8.end()));
    put("001", Bytes(utf8.begin(), utf8.end()));
    const std::string warned = "001: 25 bytes into 1 cluster, padded by 229\n"
                               "001: warning: it reads as UTF-8 text, the file on the disk as Shift_JIS; the disk's "
                               "programs will show it garbled\n";
    expectInsert(disk.bytes(), {"--dry-run", "001"},
                 warned + "d88insert: would write 'out.d88' (--dry-run: nothing written)\n", 0, {});
    expectInsert(disk.bytes(), {"001"}, warned + "d88insert: wrote 'out.d88'\n", 0, expected.bytes());
    fs::remove(work() / "out.d88");
    put("001", Bytes(sjis.begin(), sjis.end()));
    Disk same = imagebuilder::formattedDisk(80);
    writeCluster(same, 1, 0xF1, Bytes(sjis.begin(), sjis.end()));
    expectInsert(disk.bytes(), {"001"}, "001: 21 bytes into 1 cluster, padded by 233\nd88insert: wrote 'out.d88'\n", 0,
                 same.bytes());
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

}  // namespace

int main(int argc, char** argv)
{
    return runE2eMain(argc, argv);
}
