// Tests of the files library: putting files back. Every refusal with its
// numbers; the form a file takes (the same length keeps its chain and end
// mark, a new length the fewest clusters, then the fewest sectors); the
// clusters a shorter file drops and the free ones a longer file takes.

#include "files_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace filestest;

namespace {

// Chains that can take a file: an end mark with no sectors (F0), past the
// cluster (F9, FF), a chain of three with its tail (004, 005); and chains
// that can't: a loop (007), an invalid link (008), a cluster of link 0 (009).
const std::vector<Link> kChains = {
    {1, 0xF0},    {2, 0xF9},    {3, 0x27},    {0x27, 0xFF}, {4, 0x05},    {5, 0x30},    {0x30, 0xF3},
    {6, 0x31},    {0x31, 0xF8}, {0x0A, 0xF2}, {7, 0x32},    {0x32, 0x07}, {8, 0xA0},    {9, 0x33},
};

// Callers pass clusters that kChains leaves out, 0C or 0D. A link of 05 from 0C gives chain 004 a
// rival that runs into the same two clusters, 05 and 30.
Disk chainsDisk(std::vector<Link> more = {})
{
    // kChains is const and shared by the tests, so each disk is built from a copy of it.
    std::vector<Link> links = kChains;
    links.insert(links.end(), more.begin(), more.end());
    return linkedDisk(links);
}

// What 004 and 005 of chainsDisk hold, and 00C when it is linked to 05.
Bytes old004() { return chainBytes({{4, 0x05}, {5, 0x30}, {0x30, 0xF3}}, 3); }
// One whole cluster yields 2,046 bytes, and the three sectors of end mark F3 yield 3 * 256 - 2 =
// 766, so this is 2,812 bytes. old004 has one whole cluster more, 4,858 bytes. Content of just
// these lengths keeps the chain's form.
Bytes old005() { return chainBytes({{5, 0x30}, {0x30, 0xF3}}, 3); }
// From byte 2,046 on this equals old004 and is the whole of old005. Files 004 and 00C can
// therefore go in together without a conflict, and a conflict in such a case comes from the
// content given for 005.
Bytes old00C() { return chainBytes({{0x0C, 0x05}, {5, 0x30}, {0x30, 0xF3}}, 3); }

// content with byte i changed.
Bytes changedAt(Bytes content, size_t i)
{
    // XOR with FF gives a different value whatever the byte was, so the change can't be lost by
    // chance.
    content[i] = static_cast<uint8_t>(content[i] ^ 0xFF);
    return content;
}

// A disk whose clusters 0x27 on are all one chain of file 1 but the last
// `free` of them; files 2 and 3 of one cluster each.
Disk fullDisk(int free)
{
    // File 1 links to 27 so that the long chain has an owner. Without that link the clusters would
    // be reached by no chain, though their link bytes would still not be 0.
    std::vector<Link> links = {{1, 0x27}, {2, 0xF1}, {3, 0xF1}};
    // fullDisk(2) ends the chain at 9A and leaves 9B and 9C free; fullDisk(0) runs it up to 9C and
    // leaves nothing.
    const int last = kHighestCluster - free;
    // Each cluster links to the next one up and the last gets F1. The highest link written is 9C,
    // below the end marks, so no link can be taken for one.
    for (int a = 0x27; a <= last; ++a)
        links.push_back({a, a < last ? static_cast<uint8_t>(a + 1) : uint8_t{0xF1}});
    return linkedDisk(links);
}

// The base of the builders below. The fields it leaves alone keep their defaults, and
// expectRefusal does not compare them for a kind that doesn't name them.
Refusal refusal(int32_t number, RefusalKind kind)
{
    Refusal r;
    r.number = number;
    r.kind = kind;
    return r;
}
Refusal noEndMark(int32_t number, ChainEnd end)
{
    Refusal r = refusal(number, RefusalKind::NoEndMark);
    r.end = end;
    return r;
}
// This kind also carries how the chain ends: a chain may have a good end mark and still be refused
// because sectors of one of its clusters are missing.
Refusal shortCluster(int32_t number, int32_t cluster, ChainEnd end)
{
    Refusal r = refusal(number, RefusalKind::ShortCluster);
    r.cluster = cluster;
    r.end = end;
    return r;
}
Refusal tailNotZero(int32_t number, uint8_t endMark)
{
    Refusal r = refusal(number, RefusalKind::TailNotZero);
    r.endMark = endMark;
    return r;
}
// needed is the total the file would take, not what it lacks: 3,000 bytes for 00A are needed 2,
// held 1.
Refusal needs(int32_t number, int64_t needed, int64_t held)
{
    Refusal r = refusal(number, RefusalKind::NeedsClusters);
    r.needed = needed;
    r.held = held;
    return r;
}
// The file lacks needed - held clusters, and that is what free has to cover. For 7,000 bytes over
// one cluster, needed is 4 and held 1, so three more are wanted and two free ones don't do.
Refusal notEnoughFree(int32_t number, int64_t needed, int64_t held, int64_t free)
{
    Refusal r = refusal(number, RefusalKind::NotEnoughFree);
    r.needed = needed;
    r.held = held;
    r.free = free;
    return r;
}
// The cases expect the lower file number in number, the higher in other, and the first cluster
// where the two would write different bytes.
Refusal conflict(int32_t number, int32_t other, int32_t cluster)
{
    Refusal r = refusal(number, RefusalKind::Conflict);
    r.other = other;
    r.cluster = cluster;
    return r;
}

// The refusal as expected: its number, its kind and the numbers that kind names.
void expectRefusal(const Refusal& got, const Refusal& expected)
{
    EXPECT_EQ(got.number, expected.number);
    EXPECT_EQ(got.kind, expected.kind);
    // The switch goes by the expected kind, so a wrong kind in got is reported above and the
    // numbers are still compared. NoFile and TooLarge reach the default: they carry no numbers
    // beyond the file's own.
    switch (expected.kind) {
    case RefusalKind::ShortCluster:
        EXPECT_EQ(got.cluster, expected.cluster);
        // A short cluster is compared by its cluster and then by its chain end too, just as a
        // missing end mark is.
        [[fallthrough]];
    case RefusalKind::NoEndMark:
        EXPECT_TRUE(got.end == expected.end) << static_cast<int>(got.end.kind) << " " << got.end.cluster << " "
                                             << static_cast<int>(got.end.link);
        break;
    case RefusalKind::TailNotZero:
        EXPECT_EQ(got.endMark, expected.endMark);
        break;
    case RefusalKind::NeedsClusters:
        EXPECT_EQ(got.needed, expected.needed);
        EXPECT_EQ(got.held, expected.held);
        break;
    case RefusalKind::NotEnoughFree:
        EXPECT_EQ(got.needed, expected.needed);
        EXPECT_EQ(got.held, expected.held);
        EXPECT_EQ(got.free, expected.free);
        break;
    case RefusalKind::Conflict:
        EXPECT_EQ(got.other, expected.other);
        EXPECT_EQ(got.cluster, expected.cluster);
        break;
    default:
        break;
    }
}

// The files that got a plan, in plan order. A plan that doesn't go can still list some: files in
// conflict are planned one by one and clash only afterwards, while a file refused by itself is
// left out.
std::vector<int32_t> plannedNumbers(const InsertPlan& plan)
{
    std::vector<int32_t> numbers;
    for (const FilePlan& file : plan.files)
        numbers.push_back(file.number);
    return numbers;
}

TEST(InsertPlan, Refusals)
{
    struct Case {
        const char* what;
        Disk disk;
        std::vector<InsertFile> files;
        // Whether a longer file may take free clusters. The same shortage is NeedsClusters when
        // this is false and NotEnoughFree when it is true.
        bool allocate;
        // Compared by index, so the order counts: refusals of single files come first, then the
        // conflicts.
        std::vector<Refusal> refusals;
        std::vector<int32_t> planned;
    };
    // 2,046 + 256 = 2,302 bytes, the length that F9 gives file 2, so the file would keep its form
    // and its end mark.
    Bytes pastTheCluster = withZeros(pattern(2046, 4), 256);
    // Byte 2,100 lies past the 2,046 a cluster holds. F9 counts a ninth sector that the cluster
    // has no room for, so a file can go in there only if those bytes are 0.
    pastTheCluster[2100] = 1;
    // Takes the second half of cluster 31 away. Its link byte F8 is still there and calls for
    // eight sectors, so the end mark is fine but the cluster can't be written whole.
    const Disk shortLast = withoutSectors(chainsDisk(), 0x31, 5, 8);
    // With the track gone, cluster 40 has no link byte to read. The refusal is still ShortCluster,
    // and its chain end is expected as a loop at 40 with link 40.
    const Disk missing = withoutTrack(chainsDisk({{0x0D, 0x40}}), imagebuilder::clusterTrack(0x40));
    // Here 004, 005 and 00C all run through 05 and 30. What one of them writes there the others
    // must write too.
    const Disk shared = chainsDisk({{0x0C, 0x05}});
    // Data for 156 whole clusters, then zeros up to the largest length allowed. The zeros can lie
    // past the last cluster, so this is not TooLarge; the same length without zeros is. File 3
    // holds 2 clusters, so it is refused for needing 156.
    const Bytes most = withZeros(pattern(156 * 2046, 1), static_cast<size_t>(kMostFileBytes) - 156 * 2046);
    const Case cases[] = {
        {"no file under the number", chainsDisk(), {{0x0B, pattern(10, 0)}}, false,
         {refusal(0x0B, RefusalKind::NoFile)}, {}},
        {"numbers that are no file numbers", chainsDisk(), {{-1, {}}, {0, {}}, {0x27, {}}, {0x30, {}}}, true,
         {refusal(-1, RefusalKind::NoFile), refusal(0, RefusalKind::NoFile), refusal(0x27, RefusalKind::NoFile),
          refusal(0x30, RefusalKind::NoFile)},
         {}},
        {"a loop", chainsDisk(), {{7, pattern(10, 0)}}, false, {noEndMark(7, {LinkKind::Loop, 0x32, 0x07})}, {}},
        {"an invalid link", chainsDisk(), {{8, pattern(10, 0)}}, false,
         {noEndMark(8, {LinkKind::OutOfRange, 8, 0xA0})}, {}},
        {"a cluster of link 0", chainsDisk(), {{9, pattern(10, 0)}}, false,
         {noEndMark(9, {LinkKind::Empty, 0x33, 0x00})}, {}},
        {"its last cluster not whole, though it has an end mark", shortLast, {{6, pattern(4092, 0)}}, false,
         {shortCluster(6, 0x31, {LinkKind::EndMark, 0x31, 0xF8})}, {}},
        {"a cluster not there", missing, {{0x0D, pattern(10, 0)}}, false, {shortCluster(0x0D, 0x40, {LinkKind::Loop, 0x40, 0x40})}, {}},
        {"one byte more than a disk holds", chainsDisk(), {{1, Bytes(static_cast<size_t>(kMostFileBytes) + 1, 1)}}, true,
         {refusal(1, RefusalKind::TooLarge)}, {}},
        {"as much as a disk holds, not zeros past the last cluster", chainsDisk(), {{1, Bytes(static_cast<size_t>(kMostFileBytes), 1)}},
         true, {refusal(1, RefusalKind::TooLarge)}, {}},
        {"the same length, a byte past the cluster not 0", chainsDisk(), {{2, pastTheCluster}}, false,
         {tailNotZero(2, 0xF9)}, {}},
        {"a second cluster needed", chainsDisk(), {{0x0A, pattern(3000, 0)}}, false, {needs(0x0A, 2, 1)}, {}},
        {"2,047 bytes, the last not 0: a second cluster", chainsDisk(), {{0x0A, pattern(2047, 0)}}, false,
         {needs(0x0A, 2, 1)}, {}},
        {"as much as a disk holds", chainsDisk(), {{3, most}}, false, {needs(3, 156, 2)}, {}},
        {"no free cluster", fullDisk(0), {{2, pattern(3000, 0)}}, true, {notEnoughFree(2, 2, 1, 0)}, {}},
        {"two free clusters, three needed: it takes none", fullDisk(2), {{2, pattern(7000, 0)}, {3, pattern(3000, 0)}},
         true, {notEnoughFree(2, 4, 1, 2)}, {3}},
        {"files that share clusters would write different bytes", shared,
         {{4, old004()}, {5, pattern(2812, 9)}, {0x0C, old00C()}}, false,
         {conflict(4, 5, 5), conflict(5, 0x0C, 5)}, {4, 5, 0x0C}},
        {"different bytes in the second cluster shared", shared, {{4, old004()}, {5, changedAt(old005(), 2100)}}, false,
         {conflict(4, 5, 0x30)}, {4, 5}},
        {"a shorter file ends where the other links on", shared, {{4, pattern(3000, 0)}, {5, old005()}}, false,
         {conflict(4, 5, 5)}, {4, 5}},
        {"the files refused first, then the conflicts", shared,
         {{4, old004()}, {5, pattern(2812, 9)}, {7, pattern(10, 0)}, {9, {}}}, false,
         {noEndMark(7, {LinkKind::Loop, 0x32, 0x07}), noEndMark(9, {LinkKind::Empty, 0x33, 0x00}), conflict(4, 5, 5)},
         {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        D88Image image;
        ASSERT_TRUE(image.openBytes(c.disk.bytes()));
        const InsertPlan plan = planInsert(image, 0, c.files, c.allocate);
        EXPECT_FALSE(plan.goes());
        // An assertion, not an expectation: the loop below indexes plan.refusals by the expected
        // count and would run past its end if there were fewer.
        ASSERT_EQ(plan.refusals.size(), c.refusals.size());
        for (size_t i = 0; i < c.refusals.size(); ++i) {
            SCOPED_TRACE("refusal " + std::to_string(i));
            expectRefusal(plan.refusals[i], c.refusals[i]);
        }
        // In the case of two free clusters, file 2 is refused and takes none, so file 3 is still
        // planned with one of them.
        EXPECT_EQ(plannedNumbers(plan), c.planned);
        // One refusal holds back the whole insert. Even where files were planned there is nothing
        // to write, and the new image comes out empty instead of half changed.
        EXPECT_TRUE(plan.patches.empty());
        EXPECT_TRUE(plan.shared.empty());
        EXPECT_TRUE(patchedImage(image, plan).empty());
    }
}

// One file's plan as expected: its bytes as stored are its own and zeros.
struct Form {
    int32_t number;
    // The bytes the chain yields, which is the file's length rounded up to what its end mark can
    // express: 100 bytes are stored as 254.
    size_t stored;
    std::vector<int32_t> clusters;
    uint8_t endMark;
    // The clusters of the old chain past the new end, in chain order. File 3 cut to 100 bytes
    // keeps 3 and drops 27.
    std::vector<int32_t> dropped;
    // The clusters added to the chain, which also appear at the end of clusters.
    std::vector<int32_t> allocated;
};

struct FormCase {
    const char* what;
    Disk disk;
    // In the order of forms: expectForms pairs the two lists by index, and the lists here go by
    // rising file number.
    std::vector<InsertFile> files;
    bool allocate;
    std::vector<Form> forms;
};

// Plans the files of c, compares each file's plan, and reads the new image
// back: each file as stored, with its chain and end mark.
void expectForms(const FormCase& c)
{
    SCOPED_TRACE(c.what);
    D88Image image;
    ASSERT_TRUE(image.openBytes(c.disk.bytes()));
    const InsertPlan plan = planInsert(image, 0, c.files, c.allocate);
    // The message reads the first refusal, and is evaluated only when the plan doesn't go. A
    // failed assertion leaves this function alone; the caller goes on with its next case.
    ASSERT_TRUE(plan.goes()) << static_cast<int>(plan.refusals[0].kind);
    ASSERT_EQ(plan.files.size(), c.forms.size());
    for (size_t i = 0; i < c.forms.size(); ++i) {
        const Form& form = c.forms[i];
        const FilePlan& file = plan.files[i];
        const Bytes& content = c.files[i].bytes;
        SCOPED_TRACE("file " + fileName(form.number));
        EXPECT_EQ(file.number, form.number);
        // The plan keeps the true length apart from the stored bytes, since the disk can't tell
        // the two apart later.
        EXPECT_EQ(file.length, static_cast<int64_t>(content.size()));
        // Must stop here on a mismatch: std::equal below takes its length from content and would
        // read past a shorter stored.
        ASSERT_EQ(file.stored.size(), form.stored);
        EXPECT_TRUE(std::equal(content.begin(), content.end(), file.stored.begin()));
        // What fills up the last sector must be zeros. For 255 bytes stored as 510, bytes 255 to
        // 509 are looked at.
        for (size_t b = content.size(); b < file.stored.size(); ++b)
            ASSERT_EQ(file.stored[b], 0) << b;
        EXPECT_EQ(file.clusters, form.clusters);
        EXPECT_EQ(file.endMark, form.endMark);
        EXPECT_EQ(file.dropped, form.dropped);
        EXPECT_EQ(file.allocated, form.allocated);
    }
    EXPECT_EQ(plan.unplaced, 0);
    // Holds even for files whose content equals what the disk has, as with 004 and 005 put back
    // unchanged. The strict order below also rules out two patches at one position, though those
    // two files share clusters.
    ASSERT_FALSE(plan.patches.empty());
    for (size_t i = 1; i < plan.patches.size(); ++i)
        EXPECT_LT(plan.patches[i - 1].position, plan.patches[i].position);  // the clusters lie in order here

    D88Image written;
    ASSERT_TRUE(written.openBytes(patchedImage(image, plan)));
    // The new image is judged twice: by the library against its own plan, and below by mapping its
    // chains afresh and comparing them with the numbers written in the case. A plan that is wrong
    // but written faithfully would pass the first alone.
    EXPECT_EQ(checkInsert(written, 0, plan).kind, CheckKind::Ok);
    const DiskChains chains = mapChains(written, 0);
    for (const Form& form : c.forms) {
        const FileChain* chain = chainOf(chains, form.number);
        ASSERT_NE(chain, nullptr) << form.number;
        EXPECT_EQ(chain->clusters, form.clusters) << form.number;
        EXPECT_EQ(chain->end.kind, LinkKind::EndMark) << form.number;
        EXPECT_EQ(chain->end.link, form.endMark) << form.number;
        // Reading back gives the stored length, padding included, not the length of the content.
        EXPECT_EQ(chain->length, static_cast<int64_t>(form.stored)) << form.number;
    }
}

// The first case shows the rule best. 2,046 bytes would fit one cluster with F8, but the chain 1,
// 30 with F0 already yields exactly 2,046, so both clusters and the F0 stay and nothing is
// dropped.
TEST(InsertPlan, TheSameLengthKeepsItsForm)
{
    const FormCase cases[] = {
        {"F0 at a later cluster: both clusters kept", linkedDisk({{1, 0x30}, {0x30, 0xF0}}),
         {{1, pattern(2046, 1)}}, false, {{1, 2046, {1, 0x30}, 0xF0, {}, {}}}},
        {"F9, zeros past the cluster", chainsDisk(), {{2, withZeros(pattern(2046, 2), 256)}}, false,
         {{2, 2302, {2}, 0xF9, {}, {}}}},
        {"FF over two clusters", chainsDisk(), {{3, withZeros(pattern(4092, 3), 1792)}}, false,
         {{3, 5884, {3, 0x27}, 0xFF, {}, {}}}},
        {"F0: no byte", chainsDisk(), {{1, {}}}, false, {{1, 0, {1}, 0xF0, {}, {}}}},
        {"a chain and its tail, both as they were", chainsDisk(), {{4, old004()}, {5, old005()}}, false,
         {{4, 4858, {4, 5, 0x30}, 0xF3, {}, {}}, {5, 2812, {5, 0x30}, 0xF3, {}, {}}}},
    };
    for (const FormCase& c : cases)
        expectForms(c);
}

// An end mark of k sectors yields 256 * k - 2 bytes from the last cluster, and 0 for k = 0. So
// 3,000 bytes are one whole cluster and 954 more; three sectors give 766, four give 1,022, and
// 2,046 + 1,022 = 3,068 are stored with F4. Above eight sectors the extra bytes must be zeros, and
// fifteen (3,838 bytes) are the limit; one byte more takes a second cluster.
TEST(InsertPlan, ANewLengthTakesTheFewestClustersThenSectors)
{
    // 00A has one cluster, F2; 006 two, F8; 003 two, FF; 004 three, F3;
    // 005 two, F3. The free clusters of chainsDisk start at 28.
    const FormCase cases[] = {
        {"one byte: one sector", chainsDisk(), {{0x0A, pattern(1, 1)}}, false, {{0x0A, 254, {0x0A}, 0xF1, {}, {}}}},
        {"254 bytes: one sector", chainsDisk(), {{0x0A, pattern(254, 1)}}, false,
         {{0x0A, 254, {0x0A}, 0xF1, {}, {}}}},
        {"255 bytes: two sectors", chainsDisk(), {{0x0A, pattern(255, 1)}}, false, {{0x0A, 510, {0x0A}, 0xF2, {}, {}}}},
        {"no byte: no sector", chainsDisk(), {{0x0A, {}}}, false, {{0x0A, 0, {0x0A}, 0xF0, {}, {}}}},
        {"a whole cluster: eight sectors", chainsDisk(), {{0x0A, pattern(2046, 1)}}, false,
         {{0x0A, 2046, {0x0A}, 0xF8, {}, {}}}},
        {"2,047 bytes, the last 0: one sector past the cluster", chainsDisk(), {{0x0A, withZeros(pattern(2046, 1), 1)}},
         false, {{0x0A, 2302, {0x0A}, 0xF9, {}, {}}}},
        {"2,746 bytes, zeros past the cluster: three sectors past it", chainsDisk(),
         {{0x0A, withZeros(pattern(2046, 1), 700)}}, true, {{0x0A, 2814, {0x0A}, 0xFB, {}, {}}}},
        {"3,838 bytes, zeros past the cluster: FF", chainsDisk(), {{0x0A, withZeros(pattern(2046, 1), 1792)}}, false,
         {{0x0A, 3838, {0x0A}, 0xFF, {}, {}}}},
        {"3,839 bytes, zeros past the cluster: two clusters", chainsDisk(), {{6, withZeros(pattern(2046, 1), 1793)}},
         false, {{6, 4092, {6, 0x31}, 0xF8, {}, {}}}},
        {"a byte less: its clusters kept, eight sectors", chainsDisk(), {{6, pattern(4091, 1)}}, false,
         {{6, 4092, {6, 0x31}, 0xF8, {}, {}}}},
        {"the first cluster of its chain kept, the rest dropped", chainsDisk(), {{3, pattern(100, 1)}}, false,
         {{3, 254, {3}, 0xF1, {0x27}, {}}}},
        {"no byte from two clusters", chainsDisk(), {{5, {}}}, false, {{5, 0, {5}, 0xF0, {0x30}, {}}}},
        {"three clusters to two", chainsDisk(), {{4, pattern(3000, 1)}}, false,
         {{4, 3068, {4, 5}, 0xF4, {0x30}, {}}}},
        {"longer: the free clusters, lowest first", chainsDisk(), {{0x0A, pattern(5000, 1)}}, true,
         {{0x0A, 5114, {0x0A, 0x28, 0x29}, 0xF4, {}, {0x28, 0x29}}}},
        {"longer, in file-number order", chainsDisk(), {{6, pattern(4093, 1)}, {0x0A, pattern(3000, 2)}}, true,
         {{6, 4346, {6, 0x31, 0x28}, 0xF1, {}, {0x28}}, {0x0A, 3068, {0x0A, 0x29}, 0xF4, {}, {0x29}}}},
    };
    for (const FormCase& c : cases)
        expectForms(c);
}

TEST(InsertPlan, FreeClusters)
{
    // Free: 27 to 9C, reached by no chain, read whole, link byte 0. Here 20
    // is below 27, 27 has a link, 28 is in file 1's chain, 29 lacks a
    // sector, 2A is where file 4 runs into link 0: the first free one is 2B.
    const Disk disk = withoutSectors(
        linkedDisk({{1, 0x28}, {0x28, 0xF1}, {2, 0xF1}, {3, 0xF1}, {0x27, 0xF3}, {4, 0x2A}}), 0x29, 3, 3);
    // The last case leaves exactly as many clusters as file 2 needs: 5,000 bytes take three, it
    // has one, and 9B and 9C are the other two.
    const FormCase cases[] = {
        {"27, the lowest that may be free, not 26 below it", linkedDisk({{2, 0xF1}}), {{2, pattern(3000, 1)}}, true,
         {{2, 3068, {2, 0x27}, 0xF4, {}, {0x27}}}},
        {"the first free cluster", disk, {{2, pattern(3000, 1)}}, true, {{2, 3068, {2, 0x2B}, 0xF4, {}, {0x2B}}}},
        {"the lowest for the lowest file number", disk, {{2, pattern(3000, 1)}, {3, pattern(5000, 2)}}, true,
         {{2, 3068, {2, 0x2B}, 0xF4, {}, {0x2B}}, {3, 5114, {3, 0x2C, 0x2D}, 0xF4, {}, {0x2C, 0x2D}}}},
        {"the last two of the disk", fullDisk(2), {{2, pattern(5000, 1)}}, true,
         {{2, 5114, {2, 0x9B, 0x9C}, 0xF4, {}, {0x9B, 0x9C}}}},
    };
    for (const FormCase& c : cases)
        expectForms(c);

    // A file refused takes none: the next file takes the first free one.
    D88Image image;
    ASSERT_TRUE(image.openBytes(fullDisk(2).bytes()));
    // 7,000 bytes need four clusters, so file 2 lacks three and is refused with two free. Had it
    // reserved those first, file 3 would find none.
    const InsertPlan plan = planInsert(image, 0, {{2, pattern(7000, 1)}, {3, pattern(3000, 2)}}, true);
    ASSERT_EQ(plan.files.size(), 1u);
    EXPECT_EQ(plan.files[0].allocated, std::vector<int32_t>{0x9B});
    // Without allocate none is taken, whatever is free.
    const InsertPlan without = planInsert(image, 0, {{3, pattern(3000, 2)}}, false);
    ASSERT_EQ(without.refusals.size(), 1u);
    expectRefusal(without.refusals[0], needs(3, 2, 1));
}

}  // namespace

// Both readers want more than one multi-byte character before they decide, since a single one may
// be chance. Plain ASCII is therefore neither kind of text.
TEST(InsertText, Utf8OverShiftJis)
{
    // The string ends at the first NUL of a literal, so a case that needs a NUL inside its text
    // inserts it afterwards.
    const auto bytes = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    const auto padded = [](Bytes b, size_t length, uint8_t pad) {
        b.resize(length, pad);
        return b;
    };
    const Bytes sjis = bytes("10 PRINT \"\x83\x54\x83\x93\x83\x76\x83\x8B\"\r\n");  // サンプル
    // Relies on the compiler keeping this literal as UTF-8: three bytes for each of the four
    // characters, where the Shift_JIS line has two.
    const Bytes utf8 = bytes("10 PRINT \"サンプル\"\r\n");
    struct Case {
        const char* what;
        Bytes bytes;
        bool utf8;
        bool shiftJis;
    };
    const Case cases[] = {
        {"UTF-8 text", utf8, true, false},
        {"UTF-8 text padded with zeros", padded(utf8, 254, 0), true, false},
        {"UTF-8 text padded with 1A", padded(utf8, 510, 0x1A), true, false},
        {"one multi-byte character only", bytes("caf\xC3\xA9\r\n"), false, false},
        {"UTF-8 text with a NUL before its padding", [&] {
             Bytes b = utf8;
             // Byte 3 is followed by text, so this NUL is not part of the trailing run and can't
             // pass as padding.
             b.insert(b.begin() + 3, 0);
             return b;
         }(),
         false, false},
        // Not UTF-8, so their pairs read as Shift_JIS.
        {"an overlong form", bytes("\xC0\xAF\xE3\x82\xB5\xE3\x83\xB3"), false, true},
        {"a surrogate", bytes("\xED\xA0\x80\xE3\x82\xB5\xE3\x83\xB3"), false, true},
        {"ASCII", bytes("10 PRINT \"HELLO\"\r\n"), false, false},
        {"Shift_JIS text", sjis, false, true},
        {"Shift_JIS text, then the end mark and what the sector held", [&] {
             Bytes b = sjis;
             b.push_back(0x1A);
             // Bytes that would read as two UTF-8 characters. Lying behind the 1A, they must not
             // change the verdict on the text before it.
             const Bytes rest = bytes("\xC3\xA9\xC3\xA9");
             b.insert(b.end(), rest.begin(), rest.end());
             return b;
         }(),
         false, true},
        {"one double-byte character only", bytes("A\x83\x54"), false, false},
        {"Shift_JIS with 5C trail bytes", bytes("\x83\x5C\x95\x5C\x94\x5C"), false, true},
        {"nothing", Bytes(), false, false},
    };
    // The padding: the trailing run of 00 and 1A, in any mix.
    const struct {
        Bytes bytes;
        size_t padding;
    } paddings[] = {
        {bytes("AB"), 0},
        {Bytes(), 0},
        {Bytes{0x41, 0x00, 0x42, 0x00, 0x00}, 2},
        {Bytes{0x41, 0x1A, 0x1A, 0x1A}, 3},
        {Bytes{0x41, 0x1A, 0x00, 0x00}, 3},
        {Bytes{0x00, 0x1A, 0x00}, 3},
        {Bytes{0x1A, 0x41}, 0},
    };
    // Padding may be the whole content, as in 00 1A 00, but a 1A before a letter counts for
    // nothing. The empty vector may hand over a null pointer, together with length 0.
    for (const auto& p : paddings)
        EXPECT_EQ(paddingLength(p.bytes.data(), p.bytes.size()), p.padding) << p.bytes.size();

    for (const Case& c : cases) {
        EXPECT_EQ(readsAsUtf8Text(c.bytes), c.utf8) << c.what;
        EXPECT_EQ(readsAsShiftJisText(c.bytes), c.shiftJis) << c.what;
    }

    // Planned: noted for a file that goes in; nothing else changes.
    Disk disk = imagebuilder::formattedDisk(80);
    imagebuilder::placeFile(disk, {1}, sjis);
    imagebuilder::placeFile(disk, {2}, bytes("PLAIN ASCII\r\n"));
    D88Image image;
    ASSERT_TRUE(image.openBytes(disk.bytes()));
    // Both texts fit into one sector of the cluster their file already has, so nothing need be
    // allocated.
    const InsertPlan plan = planInsert(image, 0, {{1, utf8}, {2, utf8}}, false);
    ASSERT_EQ(plan.files.size(), 2u);
    EXPECT_TRUE(plan.files[0].garbled);
    EXPECT_FALSE(plan.files[1].garbled);  // what it replaces is no Shift_JIS text
    // Shift_JIS over Shift_JIS is no garbling: the note needs the old text and the new one to
    // differ in this one direction.
    const InsertPlan same = planInsert(image, 0, {{1, sjis}}, false);
    ASSERT_EQ(same.files.size(), 1u);
    EXPECT_FALSE(same.files[0].garbled);
    // The note is only a note. The 25 bytes go in unconverted and are padded with zeros to the 254
    // of one sector.
    EXPECT_EQ(plan.files[0].stored, padded(utf8, 254, 0));
    // The new bytes come first and the bytes they replace second; swapped, the answer is no.
    EXPECT_TRUE(garbledByUtf8(utf8, sjis));
    EXPECT_FALSE(garbledByUtf8(sjis, utf8));
}
