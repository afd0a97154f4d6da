// d88files_test.cpp -- unit tests of the files library: an image opened from
// memory gives every call exactly what the same bytes give from a file, on
// damaged and malformed images; a plan, the new image in memory and the
// check of it agree; the naming rule; disks that aren't there.

#include "d88/d88image.h"
#include "d88/files.h"
#include "image_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

using namespace d88;
using imagebuilder::Bytes;

namespace {

// Built from the running test's suite and name, so two tests don't write to the same file: here
// "FilesLibrary.PatchedImageComesBackAsPlanned.d88", relative to the working directory. Calls
// within one test give the same path.
std::string imagePath()
{
    // current_test_info() is null when no test is running, so this may be called only from within
    // a test.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name() + ".d88";
}

// Decimal, with a space before each number: {1, 26} gives " 1 26". An empty list gives an empty
// text, so callers write their own label in front.
std::string hex(const std::vector<int32_t>& numbers)
{
    std::string text;
    for (int32_t n : numbers)
        text += " " + std::to_string(n);
    return text;
}

// The kind goes in as its enum value, so two ends compare equal only if kind, cluster and link all
// agree.
std::string endText(const ChainEnd& end)
{
    return " end " + std::to_string(static_cast<int>(end.kind)) + "/" + std::to_string(end.cluster) + "/" +
           std::to_string(end.link);
}

// firstShort is written only for a chain that isn't whole. The text ends its own line, so what
// everything() adds about the file's bytes starts on the next one.
std::string chainText(const FileChain& chain)
{
    return "file " + std::to_string(chain.number) + hex(chain.clusters) + " length " +
           std::to_string(chain.length) + endText(chain.end) + (chain.whole ? "" : " short at ") +
           (chain.whole ? "" : std::to_string(chain.firstShort)) + "\n";
}

// Everything the library says about disk of image, as text: the files and
// their bytes, the chains, the cluster map, the layout verdict, and the plan
// of every file put back unchanged and one byte longer (with allocate).
std::string everything(D88Image& image, int32_t disk)
{
    // One long text rather than many checks: a caller compares two readers with a single
    // EXPECT_EQ, and a field added here is compared for every image and disk at once.
    std::string text;
    const std::vector<DiskFile> files = extractFiles(image, disk);
    // The string is built from iterators, not from a C string, so zero bytes in a file don't end
    // it early.
    for (const DiskFile& file : files)
        text += chainText(file.chain) + " bytes " + std::string(file.bytes.begin(), file.bytes.end()) + "\n";
    // The chains are kept because both sharedClusters and mapClusters work from them.
    const DiskChains chains = mapChains(image, disk);
    text += chains.haveDisk ? "disk\n" : "no disk\n";
    for (const FileChain& chain : chains.files)
        text += chainText(chain);
    for (const auto& [cluster, by] : sharedClusters(chains))
        text += "shared " + std::to_string(cluster) + hex(by) + "\n";
    const DiskMap map = mapClusters(image, disk, chains);
    for (const ClusterFacts& facts : map.clusters)
        text += std::to_string(static_cast<int>(facts.state)) + "/" + std::to_string(facts.link) + hex(facts.files);
    text += "\n";
    // The same reader serves judgeLayout and the track summaries below, so the text also shows
    // what it answers once a layout has been judged with it.
    TrackReader reader(image);
    const Layout layout = judgeLayout(image, disk, reader);
    text += "layout " + std::to_string(static_cast<int>(layout.fit)) + " " +
            std::to_string(static_cast<int>(layout.gap.kind)) + " " + std::to_string(layout.gap.records) + " " +
            std::to_string(layout.gap.sizeCode) + " " + std::to_string(layout.gap.lowestR) + "-" +
            std::to_string(layout.gap.highestR) + hex(layout.gap.absent) + (layout.singleSided ? " 1" : " 2") + "\n";
    for (const auto& [track, lacking] : layout.gap.partial)
        text += "track " + std::to_string(track) + " lacks" + hex(lacking) + "\n";
    // A track without a summary leaves nothing in the text. The number in front of the others
    // shows which were left out, and "c" marks one that is cut short.
    for (int32_t t = 0; t < kTrackCount; ++t)
        if (const TrackSummary* s = reader.summary(t))
            text += std::to_string(t) + ":" + std::to_string(s->records) + "," + std::to_string(s->runs.size()) +
                    "," + std::to_string(s->sizeCodes.size()) + (s->cutShort ? "c" : "") + " ";
    text += "\n";
    // The first pass puts back exactly what was extracted, without allocation. The second adds a
    // byte to each file and permits allocation, since that byte may need a cluster the file
    // doesn't have.
    for (bool longer : {false, true}) {
        std::vector<InsertFile> input;
        for (const DiskFile& file : files) {
            input.push_back({file.chain.number, file.bytes});
            if (longer)
                input.back().bytes.push_back(0x1A);
        }
        const InsertPlan plan = planInsert(image, disk, input, longer);
        for (const FilePlan& file : plan.files)
            text += "plan " + std::to_string(file.number) + hex(file.clusters) + " mark " +
                    std::to_string(file.endMark) + " dropped" + hex(file.dropped) + " took" + hex(file.allocated) + "\n";
        // Refusals are written out with all their numbers, so a plan that is turned down must be
        // turned down for the same reason by both readers.
        for (const Refusal& refusal : plan.refusals)
            text += "refused " + std::to_string(refusal.number) + " kind " +
                    std::to_string(static_cast<int>(refusal.kind)) + endText(refusal.end) + " " +
                    std::to_string(refusal.cluster) + " " + std::to_string(refusal.needed) + "/" +
                    std::to_string(refusal.held) + "/" + std::to_string(refusal.free) + "\n";
        for (const Patch& patch : plan.patches)
            text += "patch " + std::to_string(patch.position) + "+" + std::to_string(patch.bytes.size()) + " " +
                    std::string(patch.bytes.begin(), patch.bytes.end()) + "\n";
    }
    return text;
}

}  // namespace

TEST(FilesLibrary, MemoryOpenAnswersAsTheFileOpen)
{
    std::vector<imagebuilder::NamedImage> images = {{"sample", imagebuilder::sampleDisk().bytes()},
                                                    {"damaged", imagebuilder::damagedDisk().bytes()}};
    for (const imagebuilder::NamedDisk& other : imagebuilder::otherLayouts())
        images.push_back({other.name, other.disk.bytes()});
    // Taken by non-const reference so that the bytes can be moved into the list instead of copied.
    for (imagebuilder::NamedImage& image : imagebuilder::malformedImages(imagebuilder::damagedDisk()))
        images.push_back(std::move(image));
    // Gives the comparison a second disk that doesn't start at the beginning of the file.
    images.push_back({"two disks", imagebuilder::concat({imagebuilder::sampleDisk().bytes(),
                                                         imagebuilder::damagedDisk().bytes()})});
    for (const imagebuilder::NamedImage& image : images) {
        // Each turn writes the same path again. The readers live inside the loop body, so the last
        // one is gone before its file is replaced.
        ASSERT_TRUE(imagebuilder::writeFile(imagePath(), image.bytes));
        D88Image fromFile;
        ASSERT_TRUE(fromFile.open(imagePath().c_str())) << image.name;
        D88Image fromMemory;
        ASSERT_TRUE(fromMemory.openBytes(image.bytes)) << image.name;
        // With two disks this runs 0, 1 and 2; with none it still compares disk 0.
        for (int32_t disk = 0; disk <= fromFile.diskCount(); ++disk)  // one past the last too
            EXPECT_EQ(everything(fromFile, disk), everything(fromMemory, disk)) << image.name << ", disk " << disk;
        // Asked last, after all the calls have read from the file. Otherwise a failed read might
        // pass for a damaged image.
        EXPECT_EQ(fromFile.readError(), 0) << image.name;
    }
}

TEST(FilesLibrary, DiskThatIsNotThereGivesEmptyResults)
{
    D88Image image;
    image.openBytes(imagebuilder::sampleDisk().bytes());
    // The image holds one disk, number 0: these are one below it, the first past it and one far
    // past it.
    for (int32_t disk : {-1, 1, 64}) {
        EXPECT_TRUE(extractFiles(image, disk).empty()) << disk;
        const DiskChains chains = mapChains(image, disk);
        EXPECT_FALSE(chains.haveDisk) << disk;
        EXPECT_TRUE(chains.files.empty()) << disk;
        TrackReader reader(image);
        EXPECT_EQ(judgeLayout(image, disk, reader).gap.kind, GapKind::NoDataTracks) << disk;
        // Allocation is permitted and the file is tiny, so lack of room can't be the reason for
        // the refusal.
        const InsertPlan plan = planInsert(image, disk, {{1, Bytes(10, 1)}}, true);
        // An ASSERT, because the next line indexes the list.
        ASSERT_EQ(plan.refusals.size(), 1u) << disk;
        EXPECT_EQ(plan.refusals[0].kind, RefusalKind::NoFile) << disk;
        EXPECT_TRUE(plan.patches.empty()) << disk;
    }
}

TEST(FilesLibrary, EachCallLeavesItsDiskCurrentWithSectorsOneToSixteen)
{
    D88Image image;
    // The damaged disk comes first and the sample second, so a call that stayed on disk 0 would
    // return other files.
    image.openBytes(imagebuilder::concat({imagebuilder::damagedDisk().bytes(), imagebuilder::sampleDisk().bytes()}));
    ASSERT_TRUE(image.selectDisk(1));
    // Noted while disk 1 is selected; afterwards() compares against it to tell which disk a call
    // left current.
    const int64_t second = image.diskOffset();
    ASSERT_TRUE(image.selectDisk(0));
    const std::vector<DiskFile> files = extractFiles(image, 0);
    // Whatever disk and sector range were current before, each call reads
    // disk 1 and leaves it current, reading whole clusters on.
    const auto afterwards = [&](const char* call) {
        EXPECT_EQ(image.diskOffset(), second) << call;
        uint8_t cluster[kClusterSize];
        const int32_t t = clusterTrack(1);
        // Reads from sector 1 on. A full cluster coming back shows that the range 3 to 5, set
        // before the call, no longer holds.
        EXPECT_EQ(image.readSectors(t, t / 2, t % 2, 1, 1, cluster, kClusterSize), kClusterSize) << call;
        // Puts the wrong disk and range back, so the next call can't pass on the state the one
        // before it left.
        image.selectDisk(0);
        image.setSectorRange(3, 5);
    };
    // Set by hand for the first call only; from then on afterwards() does it. Disk 0 is still
    // current here.
    image.setSectorRange(3, 5);
    const std::vector<DiskFile> sample = extractFiles(image, 1);
    afterwards("extractFiles");
    const DiskChains chains = mapChains(image, 1);
    afterwards("mapChains");
    mapClusters(image, 1, chains);
    afterwards("mapClusters");
    TrackReader reader(image);
    EXPECT_EQ(judgeLayout(image, 1, reader).fit, Fit::Fits);
    afterwards("judgeLayout");
    // Even with nothing to insert, the call has to select the disk and reset the range.
    planInsert(image, 1, {}, false);
    afterwards("planInsert");
    // If both disks had the same number of files, the count wouldn't tell them apart.
    EXPECT_NE(sample.size(), files.size());
    ASSERT_EQ(sample.size(), imagebuilder::sampleFiles().size());
    for (size_t i = 0; i < sample.size(); ++i) {
        EXPECT_EQ(sample[i].chain.number, imagebuilder::sampleFiles()[i].number);
        EXPECT_EQ(sample[i].bytes, imagebuilder::sampleFiles()[i].content);
    }
}

TEST(FilesLibrary, PatchedImageComesBackAsPlanned)
{
    const Bytes original = imagebuilder::damagedDisk().bytes();
    D88Image image;
    image.openBytes(original);
    const std::vector<DiskFile> before = extractFiles(image, 0);
    ASSERT_GE(before.size(), 3u);
    // The first file longer by two clusters (taking free ones), the second
    // shorter, the third the same length with other bytes.
    std::vector<InsertFile> input;
    Bytes longer = before[0].bytes;
    // Adding two clusters' worth of data raises the number of clusters needed by exactly two,
    // however full the last one was. The check of allocated below relies on this.
    longer.resize(longer.size() + 2 * kClusterDataSize, 0x41);
    input.push_back({before[0].chain.number, longer});
    input.push_back({before[1].chain.number, Bytes(before[1].bytes.begin(), before[1].bytes.begin() + 10)});
    Bytes same = before[2].bytes;
    // XOR with a value other than zero changes every byte, so none of the old content can pass for
    // the new.
    for (uint8_t& byte : same)
        byte = static_cast<uint8_t>(byte ^ 0x5A);
    input.push_back({before[2].chain.number, same});
    // Allocation must be on, or the first file couldn't take its two extra clusters.
    const InsertPlan plan = planInsert(image, 0, input, true);
    ASSERT_TRUE(plan.goes());
    ASSERT_EQ(plan.files.size(), 3u);
    EXPECT_EQ(plan.files[0].allocated.size(), 2u);
    ASSERT_FALSE(plan.patches.empty());

    const Bytes patched = patchedImage(image, plan);
    ASSERT_EQ(patched.size(), original.size());
    EXPECT_EQ(image.byteCount(), original.size());  // the reader's bytes are left as they were
    EXPECT_TRUE(std::equal(original.begin(), original.end(), image.bytes()));

    // The same patches put into a copy of the file give the same bytes.
    Bytes copy = original;
    // Patch positions count from the start of the whole image, so they can be written straight
    // into a copy of the file. Patches replace bytes in place and never change the length.
    for (const Patch& patch : plan.patches)
        std::copy(patch.bytes.begin(), patch.bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(patch.position));
    EXPECT_EQ(copy, patched);

    D88Image written;
    written.openBytes(patched);
    EXPECT_TRUE(checkInsert(written, 0, plan).ok());
    const std::vector<DiskFile> after = extractFiles(written, 0);
    for (const InsertFile& file : input) {
        // Looked up by number, since nothing here ties the order of extraction to the order of
        // input.
        const auto back = std::find_if(after.begin(), after.end(),
                                       [&](const DiskFile& f) { return f.chain.number == file.number; });
        ASSERT_NE(back, after.end()) << file.number;
        // A file may come back longer than it was given. The second one was given 10 bytes: those
        // must match, and whatever follows them must be zero.
        ASSERT_GE(back->bytes.size(), file.bytes.size()) << file.number;
        EXPECT_TRUE(std::equal(file.bytes.begin(), file.bytes.end(), back->bytes.begin())) << file.number;
        EXPECT_TRUE(std::all_of(back->bytes.begin() + static_cast<std::ptrdiff_t>(file.bytes.size()),
                                back->bytes.end(), [](uint8_t b) { return b == 0; }))
            << file.number;
    }

    // A reader that reads from a path holds no bytes: no new image from it.
    ASSERT_TRUE(imagebuilder::writeFile(imagePath(), original));
    D88Image fromPath;
    ASSERT_TRUE(fromPath.open(imagePath().c_str()));
    // The plan itself can be made from a path; it is patchedImage that needs the bytes in memory
    // and returns nothing without them.
    EXPECT_TRUE(patchedImage(fromPath, planInsert(fromPath, 0, input, true)).empty());
}

TEST(FilesLibrary, CheckFindsWhatDoesNotComeBack)
{
    const Bytes original = imagebuilder::sampleDisk().bytes();
    D88Image image;
    image.openBytes(original);
    const std::vector<DiskFile> before = extractFiles(image, 0);
    ASSERT_GE(before.size(), 2u);
    // References into before, which must therefore stay unchanged to the end of the test.
    const DiskFile& given = before[0];
    const DiskFile& other = before[1];
    Bytes changed = given.bytes;
    // Same length, one byte inverted: the plan needs no new cluster, so allocation stays off.
    changed[0] = static_cast<uint8_t>(changed[0] ^ 0xFF);
    const InsertPlan plan = planInsert(image, 0, {{given.chain.number, changed}}, false);
    ASSERT_TRUE(plan.goes());
    const Bytes patched = patchedImage(image, plan);

    // A byte of the cluster data at a sector's data position: the first
    // data byte of the first sector of a file's first cluster.
    const auto dataPosition = [&](int32_t cluster) {
        int64_t position = 0;
        int32_t length = 0;
        const int32_t t = clusterTrack(cluster);
        EXPECT_TRUE(image.locateSector(t, t / 2, t % 2, clusterFirstSector(cluster), 1, &position, &length));
        // Two bytes of the sector come before its data. The position is found in the unpatched
        // image but used on the patched one, which works because patching moves nothing.
        return static_cast<size_t>(position) + 2;
    };
    struct Case {
        const char* name;
        size_t at;
        CheckKind kind;
        int32_t number;
    };
    // A file's number is also the number of its first cluster, so it can be passed to dataPosition
    // directly. Position 0 stands for no damage; a real one is at least 2.
    const Case cases[] = {
        {"the new image as planned", 0, CheckKind::Ok, 0},
        {"the inserted file differs", dataPosition(given.chain.number), CheckKind::NotAsPlanned, given.chain.number},
        {"another file differs", dataPosition(other.chain.number), CheckKind::OtherChanged, other.chain.number},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so damage doesn't add up.
        Bytes bytes = patched;
        if (c.at != 0)
            bytes[c.at] = static_cast<uint8_t>(bytes[c.at] ^ 0x01);
        D88Image written;
        written.openBytes(bytes);
        const InsertCheck check = checkInsert(written, 0, plan);
        EXPECT_EQ(check.kind, c.kind) << c.name;
        EXPECT_EQ(check.number, c.number) << c.name;
    }
    // No bytes means no disk to read back, which is reported apart from a file that differs.
    D88Image empty;
    empty.openBytes(Bytes());
    EXPECT_EQ(checkInsert(empty, 0, plan).kind, CheckKind::Unreadable);
}

TEST(FilesLibrary, FileNamesAndNumbers)
{
    // Upper-case hexadecimal, padded to three digits and wider when needed. A negative number
    // shows its 32-bit pattern, so -1 gives eight Fs.
    EXPECT_EQ(fileName(0x1A), "01A");
    EXPECT_EQ(fileName(1), "001");
    EXPECT_EQ(fileName(0x26), "026");
    EXPECT_EQ(fileName(0x1234), "1234");
    EXPECT_EQ(fileName(-1), "FFFFFFFF");
    // Every number a file can have must survive the way to a name and back.
    for (int32_t n = kFirstFileNumber; n <= kLastFileNumber; ++n)
        EXPECT_EQ(fileNumber(fileName(n)), n);
    struct Case {
        const char* name;
        int32_t number;
    };
    // 0 means no file number. "0x1" and "+01" are three characters long and a general number
    // parser would accept them, so each character must be a hexadecimal digit.
    for (const Case& c : {Case{"01a", 0x1A}, Case{"01A", 0x1A}, Case{"000", 0}, Case{"027", 0}, Case{"01", 0},
                          Case{"0001", 0}, Case{"0x1", 0}, Case{"01g", 0}, Case{"", 0}, Case{"+01", 0}})
        EXPECT_EQ(fileNumber(c.name), c.number) << c.name;
}

TEST(FilesLibrary, NamesOfEditedFiles)
{
    // What a name of an edited file says, and that fileNumber stays exact.
    constexpr NameFault kNone = NameFault::None;
    constexpr NameFault kShape = NameFault::NotNumbered;
    constexpr NameFault kRange = NameFault::OutOfRange;
    struct Case {
        const char* name;
        int32_t number;
        bool renamed;
        NameFault fault;
    };
    // Numbers are hexadecimal: "026" is 38, the last accepted, while "03A" is 58 and out of range
    // though its shape is right. A fault goes with number 0 and with renamed false, even where an
    // extension was recognised.
    const Case cases[] = {
        // d88extract's names, either case: taken as they are.
        {"003", 3, false, kNone}, {"01a", 0x1A, false, kNone}, {"026", 0x26, false, kNone},
        // An editor's extension, a browser's or Windows's count, or both.
        {"003.txt", 3, true, kNone}, {"003.TXT", 3, true, kNone}, {"01A.bin", 0x1A, true, kNone},
        {"003 (1)", 3, true, kNone}, {"003 (1).txt", 3, true, kNone}, {"00a (12).dat", 0xA, true, kNone},
        {"001 (9999)", 1, true, kNone}, {"003.a b", 3, true, kNone}, {"003.\xe3\x81\x82", 3, true, kNone},
        // The shape, but no file of that number.
        {"000", 0, false, kRange}, {"027", 0, false, kRange}, {"03A", 0, false, kRange},
        {"03A.txt", 0, false, kRange}, {"FFF (2)", 0, false, kRange}, {"000 (1).txt", 0, false, kRange},
        // Not the shape.
        {"", 0, false, kShape}, {"01", 0, false, kShape}, {"0003", 0, false, kShape},
        {"0003.txt", 0, false, kShape}, {".003", 0, false, kShape}, {".003.txt", 0, false, kShape},
        {"003.txt.bak", 0, false, kShape}, {"003.", 0, false, kShape}, {"003..txt", 0, false, kShape},
        {"003(1)", 0, false, kShape}, {"003 ()", 0, false, kShape}, {"003 (12345)", 0, false, kShape},
        {"003 (1", 0, false, kShape}, {"003 (a)", 0, false, kShape}, {"003 (1) (2)", 0, false, kShape},
        {"003 (1)txt", 0, false, kShape}, {"003 copy", 0, false, kShape}, {"003_edited.txt", 0, false, kShape},
        {"file003", 0, false, kShape}, {"notes.txt", 0, false, kShape}, {"0x3", 0, false, kShape},
        {"\xef\xbc\x90\xef\xbc\x90\xef\xbc\x93", 0, false, kShape},  // full-width digits
        {" 003", 0, false, kShape}, {"003 ", 0, false, kShape},
    };
    for (const Case& c : cases) {
        // Adds the name to the message of any check that fails in this turn.
        SCOPED_TRACE(c.name);
        const EditedName edited = editedName(c.name);
        EXPECT_EQ(edited.number, c.number);
        EXPECT_EQ(edited.taken(), c.number != 0);
        EXPECT_EQ(edited.renamed, c.renamed);
        EXPECT_EQ(edited.fault, c.fault);
        // fileNumber takes only what is taken as it is.
        EXPECT_EQ(fileNumber(c.name), c.renamed ? 0 : c.number);
    }
    EXPECT_STREQ(name(NameFault::NotNumbered), "not_numbered");
    EXPECT_STREQ(name(NameFault::OutOfRange), "out_of_range");
}

// ---- The judgement and the files ----

TEST(Judgement, AnImageFilesAreReadFromIsAnImage)
{
    // Dumps of disks with files, their tracks in any order, some entries
    // overwritten, some cut short: whenever the files library reads a file
    // of one, the reader's judgement calls it a D88 image, so that no tool
    // that asks the judgement first refuses what d88extract reads.
    const std::vector<imagebuilder::Disk> disks = {imagebuilder::sampleDisk(), imagebuilder::damagedDisk()};
    // A fixed start value, so each run draws the same images and a reported seed can be
    // reproduced.
    uint32_t state = 88;
    const auto draw = [&state] {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after few steps, and the draws are used with
        // small remainders, so the lowest eight are dropped.
        return state >> 8;
    };
    int withFiles = 0;
    for (const imagebuilder::Disk& disk : disks)
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            // Every third seed stores the sides one after the other, the rest shuffle the tracks.
            // Then even seeds interleave the sectors and every fifth gets a gap of up to 599
            // bytes.
            imagebuilder::Disk dump = seed % 3 == 0 ? imagebuilder::sideBySide(disk) : imagebuilder::shuffled(disk, seed);
            dump = imagebuilder::relaid(dump, {seed % 2 == 0, false, seed % 5 == 0 ? size_t{draw() % 600} : 0});
            // Overwrites up to 11 table entries. About a quarter of the values are below 688 and
            // so point into the header; the others are multiples of 256 anywhere in the 32-bit
            // range.
            for (uint32_t k = draw() % 12; k > 0; --k)
                dump.trackOffsets[static_cast<int>(draw() % 164)] = draw() % 4 == 0 ? draw() % 688 : draw() << 8;
            Bytes bytes = dump.bytes();
            // Every fourth image is cut at a length from 688 to one byte short of the whole, so
            // the header with its track table stays complete.
            if (seed % 4 == 0)
                bytes.resize(688 + draw() % (bytes.size() - 688));
            D88Image image;
            ASSERT_TRUE(image.openBytes(bytes));
            // The claim covers only images that files can be read from, so the others are passed
            // over and not counted.
            if (extractFiles(image, 0).empty())
                continue;
            ++withFiles;
            // Compared as text, so a failure names the kind instead of showing a number.
            EXPECT_EQ(name(image.look().kind), std::string("d88")) << "seed " << seed;
        }
    // Two disks with 60 seeds each make 120 images. Without this check the test would also pass if
    // nearly all of them were skipped.
    EXPECT_GT(withFiles, 60);  // most of them, so the table says something
}
