// End-to-end tests of d88insert: files that can't go in, clusters that two
// files share, and the forms a new length takes, end marks past the cluster
// included.

#include "d88insert_e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace inserte2e;

namespace {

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
         "006: refused: cluster 31 of its chain can't be read whole: a sector of it is missing or short\n"},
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

TEST_F(Insert, AFileThatIsNoImage)
{
    // A zip of images, given for one: refused in d88info's words, nothing written.
    Bytes zip(30000, 0x5A);
    const std::string signature("PK\x03\x04\x14\0\0\0\x08\0", 10);
    std::copy(signature.begin(), signature.end(), zip.begin());
    for (size_t i = 10; i < zip.size(); ++i)
        zip[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
    put("001", pattern(10, 0));
    expectInsert(zip, {"001"}, "d88insert: not a D88 image: a zip archive\n", 1, {});
    expectInsert(zip, {"--dry-run", "001"}, "d88insert: not a D88 image: a zip archive\n", 1, {});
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

}  // namespace
