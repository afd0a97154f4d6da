// Tests of the patch library on disks: one patch made from one dump (two
// files translated, one of the same length and one grown past its chain,
// and the loader's sector on cylinder 0) applies to every other dump of the
// same disk, however its tracks and sectors are stored and whatever else
// differs on it, and gives the same files; a dump whose patched files or
// sectors differ is refused with the first that does; what makes no patch;
// whole-image IPS and BPS patches give the same files patch as the edited
// image itself.

#include "d88/d88image.h"
#include "d88/files.h"
#include "d88/patch.h"
#include "image_builder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

using namespace d88;
namespace ib = imagebuilder;
using ib::Bytes;

namespace {

// length bytes of words, repeated.
Bytes textOf(const std::string& words, size_t length)
{
    Bytes bytes;
    while (bytes.size() < length)
        bytes.insert(bytes.end(), words.begin(), words.end());
    bytes.resize(length);
    return bytes;
}

// Bytes that differ with seed at every position.
Bytes pattern(size_t length, uint8_t seed)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 5));
    return bytes;
}

// The sample disk with a loader on cylinder 0 (track 0, R 1), which no
// chain reaches.
ib::Disk originalDisk()
{
    ib::Disk disk = ib::sampleDisk();
    ib::findSector(disk, 0, 1)->data = pattern(256, 0x40);
    return disk;
}

const Bytes kNewLoader = pattern(256, 0x99);

// The data of a sector of disk of image.
Bytes sectorOf(D88Image& image, int32_t disk, int32_t track, int32_t r)
{
    image.selectDisk(disk);
    Bytes data(256);
    data.resize(static_cast<size_t>(image.readSector(track, track / 2, track % 2, r, 1, data.data(), 256)));
    return data;
}

// image with the data of sector (track, R) of disk replaced.
Bytes withSector(Bytes image, int32_t disk, int32_t track, int32_t r, const Bytes& data)
{
    D88Image reader;
    reader.openView(image.data(), image.size());
    reader.selectDisk(disk);
    int64_t position = 0;
    int32_t length = 0;
    EXPECT_TRUE(reader.locateSector(track, track / 2, track % 2, r, 1, &position, &length));
    std::copy(data.begin(), data.end(), image.begin() + static_cast<std::ptrdiff_t>(position));
    return image;
}

// The files of disk of image, by number.
std::vector<DiskFile> filesOf(const Bytes& image, int32_t disk)
{
    D88Image reader;
    reader.openView(image.data(), image.size());
    return extractFiles(reader, disk);
}

const Bytes& bytesOf(const std::vector<DiskFile>& files, int32_t number)
{
    static const Bytes kNone;
    for (const DiskFile& file : files)
        if (file.chain.number == number)
            return file.bytes;
    return kNone;
}

// The translation: 001 of the same length, 003 grown from two clusters to
// three (it takes free cluster 27), the loader's sector changed; made as a
// translator makes it, by putting the files back (d88insert --allocate).
struct Translation {
    Bytes original;
    Bytes edited;
    Bytes new001, new003;  // as the edited image yields them
};

const Translation& translation()
{
    static const Translation made = [] {
        Translation t;
        t.original = originalDisk().bytes();
        D88Image image;
        image.openView(t.original.data(), t.original.size());
        const std::vector<DiskFile> files = extractFiles(image, 0);
        const Bytes old001 = bytesOf(files, 1);
        const InsertResult inserted = insertInMemory(
            image, 0, {{1, textOf("KONO DISUKU WA SAMPURU DESU. ", old001.size())},
                       {3, textOf("10 PRINT \"HONYAKU SARETA\"\r\n", 5000)}},
            true);
        EXPECT_TRUE(inserted.written());
        t.edited = withSector(inserted.image, 0, 0, 1, kNewLoader);
        const std::vector<DiskFile> edited = filesOf(t.edited, 0);
        t.new001 = bytesOf(edited, 1);
        t.new003 = bytesOf(edited, 3);
        EXPECT_EQ(t.new001.size(), old001.size());
        // 5,000 bytes: two whole clusters and four sectors of a third, zeros
        // after the text.
        EXPECT_EQ(t.new003.size(), 2 * 2046u + 4 * 256 - 2);
        return t;
    }();
    return made;
}

FilesPatch thePatch()
{
    const Translation& t = translation();
    D88Image original, edited;
    original.openView(t.original.data(), t.original.size());
    edited.openView(t.edited.data(), t.edited.size());
    const PatchMade made = makePatch(original, 0, edited, 0);
    EXPECT_TRUE(made.made()) << name(made.fault.kind);
    return made.patch;
}

}  // namespace

TEST(MakePatch, RecordsTheChangedFilesAndTheLoaderSector)
{
    const Translation& t = translation();
    const FilesPatch patch = thePatch();
    const std::vector<DiskFile> before = filesOf(t.original, 0);
    ASSERT_EQ(patch.files.size(), 2u);
    EXPECT_EQ(patch.files[0].number, 1);
    EXPECT_EQ(patch.files[0].sourceLength, static_cast<int64_t>(bytesOf(before, 1).size()));
    EXPECT_EQ(patch.files[0].sourceCrc, crc32(bytesOf(before, 1).data(), bytesOf(before, 1).size()));
    EXPECT_EQ(patch.files[0].targetLength, static_cast<int64_t>(t.new001.size()));
    EXPECT_EQ(patch.files[0].targetCrc, crc32(t.new001.data(), t.new001.size()));
    EXPECT_EQ(patch.files[1].number, 3);
    EXPECT_EQ(patch.files[1].targetLength, static_cast<int64_t>(t.new003.size()));
    EXPECT_EQ(patch.files[1].targetCrc, crc32(t.new003.data(), t.new003.size()));
    // Each BPS patch makes its target from its source.
    for (const FileChange& change : patch.files) {
        const Bytes& source = bytesOf(before, change.number);
        const BpsResult made = applyBps(change.bps.data(), change.bps.size(), source.data(), source.size(),
                                        static_cast<uint64_t>(kMostFileBytes));
        EXPECT_EQ(made.fault, BpsFault::None);
        EXPECT_EQ(made.target, change.number == 1 ? t.new001 : t.new003);
    }
    // The loader is the one sector: free cluster 27, which 003 now takes,
    // and cluster 2A's tail are the file's.
    ASSERT_EQ(patch.sectors.size(), 1u);
    const SectorChange& loader = patch.sectors[0];
    EXPECT_EQ((std::vector<int32_t>{loader.track, loader.c, loader.h, loader.r, loader.n}),
              (std::vector<int32_t>{0, 0, 0, 1, 1}));
    const Bytes oldLoader = pattern(256, 0x40);
    EXPECT_EQ(loader.oldCrc, crc32(oldLoader.data(), oldLoader.size()));
    EXPECT_EQ(loader.bytes, kNewLoader);
}

namespace {

// Another dump of the sample, as the test set has them.
struct Variant {
    const char* name;
    ib::Relayout how;
    bool otherHeader;  // another name, write-protected
    bool saveChanged;  // 008, which the patch doesn't touch, holds another save
    bool inSet;        // disk 2 of a set of 3
    bool saveGrown;    // 008 holds a longer save, in clusters 08 and 27
};

const Bytes kOtherSave = pattern(254, 0x05);

// The variant's image and the disk that takes the patch.
Bytes variantImage(const Variant& v, int32_t* disk)
{
    ib::Disk d = originalDisk();
    if (v.otherHeader) {
        d.name = "SAMPLE (COPY 2)";
        d.writeProtect = 0x10;
    }
    if (v.saveChanged)
        ib::placeFile(d, {0x08}, kOtherSave);
    if (v.saveGrown)
        ib::placeFile(d, {0x08, 0x27}, pattern(3000, 0x06));
    d = ib::relaid(d, v.how);
    *disk = v.inSet ? 1 : 0;
    if (!v.inSet)
        return d.bytes();
    // The first disk holds the same files but not the loader; the third
    // holds none.
    ib::Disk data = ib::formattedDisk(80);
    data.name = "DATA";
    return ib::concat({ib::damagedDisk().bytes(), d.bytes(), data.bytes()});
}

const Variant kVariants[] = {
    {"the original", {}, false, false, false, false},
    {"another name and write-protected", {}, true, false, false, false},
    {"sectors interleaved 1 9 2 10", {true, false, 0}, false, false, false, false},
    {"tracks stored last first", {false, true, 0}, false, false, false, false},
    {"bytes between tracks", {false, false, 300}, false, false, false, false},
    {"a save file changed", {}, false, true, false, false},
    {"a save file grown into the first free cluster", {}, false, false, false, true},
    {"disk 2 of 3", {}, false, false, true, false},
    {"interleaved and reversed", {true, true, 0}, false, false, false, false},
    {"all of it", {true, true, 77}, true, true, false, false},
    {"all of it, disk 2 of 3", {true, true, 16}, true, true, true, false},
    {"all of it, grown, disk 2 of 3", {true, true, 16}, true, false, true, true},
};

}  // namespace

TEST(ApplyPatch, OnePatchGivesTheSameFilesOnEveryDumpOfTheDisk)
{
    const Translation& t = translation();
    const FilesPatch patch = thePatch();
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        int32_t disk = 0;
        const Bytes image = variantImage(v, &disk);
        const std::vector<DiskFile> before = filesOf(image, disk);
        D88Image reader;
        reader.openView(image.data(), image.size());
        const PatchApplied applied = applyInMemory(reader, patch, -1);
        ASSERT_TRUE(applied.written()) << name(applied.plan.mismatch.kind) << " " << applied.plan.mismatch.number;
        EXPECT_EQ(applied.plan.disk, disk);
        EXPECT_EQ(applied.plan.disks, disk + 1);  // the first disk that matches wins
        EXPECT_EQ(applied.image.size(), image.size());
        const std::vector<DiskFile> after = filesOf(applied.image, disk);
        ASSERT_EQ(after.size(), 4u);
        EXPECT_EQ(bytesOf(after, 1), t.new001);
        EXPECT_EQ(bytesOf(after, 3), t.new003);
        EXPECT_EQ(bytesOf(after, 5), bytesOf(before, 5));
        EXPECT_EQ(bytesOf(after, 8), v.saveChanged ? kOtherSave : bytesOf(before, 8));
        EXPECT_EQ(bytesOf(after, 8), bytesOf(before, 8));
        D88Image written;
        written.openView(applied.image.data(), applied.image.size());
        EXPECT_EQ(sectorOf(written, disk, 0, 1), kNewLoader);
        EXPECT_EQ(std::string(written.diskName()), v.otherHeader ? "SAMPLE (COPY 2)" : "SAMPLE");
        // The other disks of a set are as they were.
        for (int32_t other = 0; other < (v.inSet ? 3 : 0); ++other) {
            if (other == disk)
                continue;
            const std::vector<DiskFile> was = filesOf(image, other), is = filesOf(applied.image, other);
            ASSERT_EQ(is.size(), was.size());
            for (size_t i = 0; i < was.size(); ++i)
                EXPECT_EQ(is[i].bytes, was[i].bytes);
        }
        // Its free cluster is taken as d88insert takes it: the lowest that
        // this dump has free.
        ASSERT_EQ(applied.plan.plan.files.size(), 2u);
        EXPECT_TRUE(applied.plan.plan.files[0].allocated.empty());
        EXPECT_EQ(applied.plan.plan.files[1].allocated, (std::vector<int32_t>{v.saveGrown ? 0x28 : 0x27}));
        EXPECT_EQ(bytesOf(after, 8).size(), v.saveGrown ? 2046u + 4 * 256 - 2 : v.saveChanged ? 254u : 510u);
    }
}

TEST(ApplyPatch, ADiskIsChosenAsAskedAndOnlyThat)
{
    const FilesPatch patch = thePatch();
    int32_t disk = 0;
    const Bytes set = variantImage({"disk 2 of 3", {}, false, false, true, false}, &disk);
    D88Image reader;
    reader.openView(set.data(), set.size());
    EXPECT_EQ(planPatch(reader, patch, 1).disk, 1);
    EXPECT_TRUE(planPatch(reader, patch, 1).goes());

    // Disk 0 holds the same files, but not the loader.
    const PatchPlan first = planPatch(reader, patch, 0);
    EXPECT_EQ(first.disk, -1);
    EXPECT_EQ(first.disks, 1);
    EXPECT_EQ(first.closest, 0);
    EXPECT_EQ(first.mismatch.kind, MismatchKind::SectorCrc);
    EXPECT_EQ(first.mismatch.track, 0);
    EXPECT_EQ(first.mismatch.r, 1);
    const Bytes oldLoader = pattern(256, 0x40), zeros(256, 0);
    EXPECT_EQ(first.mismatch.expectedCrc, crc32(oldLoader.data(), 256));
    EXPECT_EQ(first.mismatch.foundCrc, crc32(zeros.data(), 256));
    EXPECT_FALSE(first.goes());

    // Disk 2 holds no file.
    const PatchPlan third = planPatch(reader, patch, 2);
    EXPECT_EQ(third.disk, -1);
    EXPECT_EQ(third.mismatch.kind, MismatchKind::NoFile);
    EXPECT_EQ(third.mismatch.number, 1);

    // No disk 3; and an image of no disk.
    const PatchPlan none = planPatch(reader, patch, 3);
    EXPECT_EQ(none.disk, -1);
    EXPECT_EQ(none.disks, 0);
    EXPECT_EQ(none.mismatch.kind, MismatchKind::None);
    D88Image empty;
    empty.openBytes({});
    EXPECT_EQ(planPatch(empty, patch, -1).disks, 0);
    EXPECT_FALSE(applyInMemory(empty, patch, -1).written());
}

namespace {

// A dump in which what the patch changes holds something else.
struct Refused {
    const char* name;
    void (*change)(ib::Disk&);
    Mismatch expected;  // kind, number or sector, values
};

Mismatch fileMismatch(MismatchKind kind, int32_t number, int64_t expected = 0, int64_t found = 0)
{
    Mismatch m;
    m.kind = kind;
    m.number = number;
    m.expected = expected;
    m.found = found;
    return m;
}

Mismatch loaderMismatch(MismatchKind kind, int64_t expected = 0, int64_t found = 0)
{
    Mismatch m;
    m.kind = kind;
    m.r = 1;
    m.n = 1;
    m.expected = expected;
    m.found = found;
    return m;
}

uint32_t crcOf(const Bytes& bytes)
{
    return crc32(bytes.data(), bytes.size());
}

void expectMismatch(const Mismatch& found, const Mismatch& expected)
{
    EXPECT_EQ(name(found.kind), std::string(name(expected.kind)));
    EXPECT_EQ(found.number, expected.number);
    EXPECT_EQ((std::vector<int32_t>{found.track, found.c, found.h, found.r, found.n}),
              (std::vector<int32_t>{expected.track, expected.c, expected.h, expected.r, expected.n}));
    EXPECT_EQ(found.expected, expected.expected);
    EXPECT_EQ(found.found, expected.found);
    EXPECT_EQ(found.expectedCrc, expected.expectedCrc);
    EXPECT_EQ(found.foundCrc, expected.foundCrc);
}

}  // namespace

TEST(ApplyPatch, ADumpWhosePatchedFilesOrSectorsDifferIsRefusedWithTheFirst)
{
    const FilesPatch patch = thePatch();
    const std::vector<DiskFile> sample = filesOf(originalDisk().bytes(), 0);
    const size_t length003 = bytesOf(sample, 3).size();
    // 001 with one byte changed: the same length, another CRC.
    Bytes other001 = bytesOf(sample, 1);
    other001[10] = '!';
    Mismatch crc = fileMismatch(MismatchKind::Crc, 1);
    crc.expectedCrc = crcOf(bytesOf(sample, 1));
    crc.foundCrc = crcOf(other001);
    const Bytes other003 = textOf("10 REM ANOTHER VERSION\r\n", 2600);
    const Bytes otherLoader = pattern(256, 0x41);
    Mismatch loaderCrc = loaderMismatch(MismatchKind::SectorCrc);
    loaderCrc.expectedCrc = crcOf(pattern(256, 0x40));
    loaderCrc.foundCrc = crcOf(otherLoader);

    struct Case {
        const char* name;
        ib::Disk disk;
        Mismatch expected;
    };
    std::vector<Case> cases;
    ib::Disk d = originalDisk();
    ib::placeFile(d, {0x01}, other001);
    cases.push_back({"001 of the same length, other bytes", d, crc});
    d = originalDisk();
    ib::placeFile(d, {0x03, 0x2A}, other003);
    const int64_t yielded = static_cast<int64_t>(filesOf(d.bytes(), 0)[1].bytes.size());
    cases.push_back({"003 of another length", d, fileMismatch(MismatchKind::Length, 3,
                                                               static_cast<int64_t>(length003), yielded)});
    d = originalDisk();
    ib::setCluster(d, 0x03, Bytes(2048, 0));
    cases.push_back({"no 003", d, fileMismatch(MismatchKind::NoFile, 3)});
    // The first that differs, by number: 001 before 003.
    d = originalDisk();
    ib::placeFile(d, {0x03, 0x2A}, other003);
    ib::placeFile(d, {0x01}, other001);
    cases.push_back({"001 and 003", d, crc});
    d = originalDisk();
    ib::findSector(d, 0, 1)->data = otherLoader;
    cases.push_back({"another loader", d, loaderCrc});
    d = originalDisk();
    ib::findSector(d, 0, 1)->data.resize(128);
    cases.push_back({"a loader of 128 bytes", d, loaderMismatch(MismatchKind::SectorLength, 256, 128)});
    d = originalDisk();
    ib::findSector(d, 0, 1)->r = 17;
    cases.push_back({"no loader", d, loaderMismatch(MismatchKind::NoSector)});
    // A file before a sector, whatever the order on the disk.
    d = originalDisk();
    ib::findSector(d, 0, 1)->data = otherLoader;
    ib::placeFile(d, {0x03, 0x2A}, other003);
    cases.push_back({"003 and the loader", d, fileMismatch(MismatchKind::Length, 3,
                                                            static_cast<int64_t>(length003), yielded)});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool relaid : {false, true}) {
            const Bytes image = ib::relaid(c.disk, {relaid, relaid, relaid ? 40u : 0u}).bytes();
            D88Image reader;
            reader.openView(image.data(), image.size());
            const PatchApplied applied = applyInMemory(reader, patch, -1);
            EXPECT_FALSE(applied.written());
            EXPECT_EQ(applied.plan.disk, -1);
            EXPECT_EQ(applied.plan.closest, 0);
            EXPECT_EQ(applied.plan.already, 0);
            EXPECT_TRUE(applied.plan.plan.patches.empty());
            expectMismatch(applied.plan.mismatch, c.expected);
        }
    }
}

namespace {

// A sample whose clusters reached by no chain are all left by removed files
// (their link bytes not 0): none is free.
ib::Disk noFreeCluster()
{
    ib::Disk d = originalDisk();
    const std::vector<DiskFile> files = filesOf(d.bytes(), 0);
    for (int32_t a = kFirstFreeCluster; a <= kHighestCluster; ++a) {
        bool reached = false;
        for (const DiskFile& f : files)
            for (int32_t c : f.chain.clusters)
                reached = reached || c == a;
        if (!reached)
            ib::setCluster(d, a, ib::clusterBytes(0xF1, static_cast<uint8_t>(a)));
    }
    return d;
}

}  // namespace

TEST(ApplyPatch, ADumpWithoutAFreeClusterIsRefusedAsD88insertRefuses)
{
    // Its files are the patch's sources, but the clusters that no chain
    // reaches were all left by removed files.
    const FilesPatch patch = thePatch();
    const Bytes image = noFreeCluster().bytes();
    D88Image reader;
    reader.openView(image.data(), image.size());
    const PatchApplied applied = applyInMemory(reader, patch, -1);
    EXPECT_EQ(applied.plan.disk, 0);
    EXPECT_FALSE(applied.plan.goes());
    EXPECT_FALSE(applied.written());
    ASSERT_EQ(applied.plan.plan.refusals.size(), 1u);
    const Refusal& refusal = applied.plan.plan.refusals[0];
    EXPECT_EQ(refusal.number, 3);
    EXPECT_EQ(refusal.kind, RefusalKind::NotEnoughFree);
    EXPECT_EQ(refusal.needed, 3);
    EXPECT_EQ(refusal.held, 2);
    EXPECT_EQ(refusal.free, 0);
    // 001 is planned all the same, and nothing is written.
    ASSERT_EQ(applied.plan.plan.files.size(), 1u);
    EXPECT_EQ(applied.plan.plan.files[0].number, 1);
    EXPECT_TRUE(applied.plan.plan.patches.empty());
}

TEST(ApplyPatch, OfThreeDisksNoneOfWhichTakesItTheClosestIsNamed)
{
    const FilesPatch patch = thePatch();
    // Disk 0 holds no file; disk 1 the files and the loader but another
    // 003, disk 2 the files but not the loader: one differs on each, and the
    // first of the two is named.
    ib::Disk changed = originalDisk();
    ib::placeFile(changed, {0x03, 0x2A}, textOf("X", 2600));
    const Bytes set = ib::concat({ib::formattedDisk(80).bytes(), changed.bytes(), ib::damagedDisk().bytes()});
    D88Image reader;
    reader.openView(set.data(), set.size());
    const PatchPlan plan = planPatch(reader, patch, -1);
    EXPECT_EQ(plan.disk, -1);
    EXPECT_EQ(plan.disks, 3);
    EXPECT_EQ(plan.closest, 1);
    EXPECT_EQ(plan.mismatch.kind, MismatchKind::Length);
    EXPECT_EQ(plan.mismatch.number, 3);
}

TEST(ApplyPatch, AnImageThatHasThePatchSaysSo)
{
    const Translation& t = translation();
    const FilesPatch patch = thePatch();
    D88Image edited;
    edited.openView(t.edited.data(), t.edited.size());
    const PatchPlan plan = planPatch(edited, patch, -1);
    EXPECT_EQ(plan.disk, -1);
    EXPECT_EQ(plan.already, 1);
    EXPECT_EQ(plan.closest, 0);
    EXPECT_EQ(plan.mismatch.kind, MismatchKind::Patched);
    EXPECT_EQ(plan.mismatch.number, 1);

    // Half of it: 001 holds its target, 003 its source.
    const Bytes half = withSector(t.original, 0, 0, 1, kNewLoader);
    D88Image halfReader;
    halfReader.openView(half.data(), half.size());
    const PatchPlan partly = planPatch(halfReader, patch, -1);
    EXPECT_EQ(partly.disk, -1);
    EXPECT_EQ(partly.already, 0);
    EXPECT_EQ(partly.mismatch.kind, MismatchKind::SectorPatched);
    EXPECT_EQ(partly.mismatch.track, 0);
    EXPECT_EQ(partly.mismatch.r, 1);
}

TEST(ApplyPatch, APatchBuiltInCodeIsCheckedNotTrusted)
{
    const Translation& t = translation();
    const FilesPatch good = thePatch();
    struct Case {
        const char* name;
        FilesPatch patch;
        MismatchKind kind;
    };
    std::vector<Case> cases;
    FilesPatch p = good;
    p.files[0].bps[8] ^= 0x01;
    cases.push_back({"a BPS patch damaged", p, MismatchKind::BadBps});
    p = good;
    p.files[1].targetCrc ^= 1;
    cases.push_back({"a target CRC-32 the BPS doesn't make", p, MismatchKind::BadBps});
    p = good;
    p.files[0].number = 77;
    cases.push_back({"a file number past 38", p, MismatchKind::NoFile});
    p = good;
    p.sectors[0].track = 500;
    cases.push_back({"a track past 163", p, MismatchKind::NoSector});
    p = good;
    p.sectors[0].n = -3;
    cases.push_back({"a size code below 0", p, MismatchKind::NoSector});
    // The first sector of cluster 01, which 001 is written into.
    p = good;
    SectorChange inFile;
    inFile.track = 2;
    inFile.c = 1;
    inFile.r = 1;
    inFile.n = 1;
    const Bytes data = [&] {
        D88Image reader;
        reader.openView(t.original.data(), t.original.size());
        return sectorOf(reader, 0, 2, 1);
    }();
    inFile.oldCrc = crcOf(data);
    inFile.bytes = Bytes(256, 0x77);
    p.sectors.push_back(inFile);
    cases.push_back({"a sector in a cluster of a patched file", p, MismatchKind::SectorInFile});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D88Image reader;
        reader.openView(t.original.data(), t.original.size());
        const PatchApplied applied = applyInMemory(reader, c.patch, -1);
        EXPECT_FALSE(applied.written());
        EXPECT_EQ(applied.plan.disk, -1);
        EXPECT_EQ(name(applied.plan.mismatch.kind), std::string(name(c.kind)));
        EXPECT_TRUE(patchPatches(applied.plan).empty());
        if (c.kind == MismatchKind::SectorInFile) {
            EXPECT_EQ(applied.plan.mismatch.number, 1);
            EXPECT_EQ(applied.plan.mismatch.cluster, 1);
        }
        if (c.kind == MismatchKind::BadBps) {
            EXPECT_NE(applied.plan.mismatch.bps, BpsFault::None);
        }
    }
}

TEST(ApplyPatch, TheNewImageIsReadBack)
{
    const Translation& t = translation();
    const FilesPatch patch = thePatch();
    D88Image reader;
    reader.openView(t.original.data(), t.original.size());
    const PatchPlan plan = planPatch(reader, patch, -1);
    ASSERT_TRUE(plan.goes());
    // The files' patches, then the loader's 256 bytes.
    const std::vector<Patch> patches = patchPatches(plan);
    ASSERT_EQ(patches.size(), plan.plan.patches.size() + 1);
    EXPECT_EQ(patches.back().bytes, kNewLoader);
    Bytes image = t.original;
    for (const Patch& p : patches)
        std::copy(p.bytes.begin(), p.bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(p.position));
    EXPECT_EQ(image, t.edited);
    D88Image written;
    written.openView(image.data(), image.size());
    EXPECT_TRUE(checkPatch(written, plan).ok());

    // A loader that doesn't come back: the first sector that doesn't.
    const Bytes wrong = withSector(image, 0, 0, 1, pattern(256, 0x11));
    written.openView(wrong.data(), wrong.size());
    const PatchCheck loader = checkPatch(written, plan);
    EXPECT_TRUE(loader.files.ok());
    EXPECT_FALSE(loader.sectorsOk);
    EXPECT_EQ(loader.sector.track, 0);
    EXPECT_EQ(loader.sector.r, 1);
    // A file that doesn't: checkInsert's words.
    const Bytes wrongFile = withSector(image, 0, 2, 1, pattern(256, 0x12));
    written.openView(wrongFile.data(), wrongFile.size());
    const PatchCheck file = checkPatch(written, plan);
    EXPECT_EQ(file.files.kind, CheckKind::NotAsPlanned);
    EXPECT_EQ(file.files.number, 1);
}

namespace {

// What each fault of makePatch is made from: the original and the edited
// disk (or image), and the disks of each.
struct Fault {
    const char* name;
    Bytes original, edited;
    int32_t originalDisk, editedDisk;
    CreateFault expected;
    int32_t leftOut;
};

CreateFault fault(CreateFaultKind kind, int32_t number = 0, int32_t track = 0)
{
    CreateFault f;
    f.kind = kind;
    f.number = number;
    f.track = track;
    return f;
}

// The sample with files 0A and 0B meeting at cluster 50.
ib::Disk meetingChains()
{
    ib::Disk d = originalDisk();
    ib::placeFile(d, {0x0A, 0x50, 0x51}, textOf("two chains meet at 50. ", 4500));
    ib::setCluster(d, 0x0B, ib::clusterBytes(0x50, 0x0B));
    return d;
}

std::vector<Fault> faults()
{
    const Translation& t = translation();
    std::vector<Fault> out;
    out.push_back({"no such original disk", t.original, t.edited, 1, 0, fault(CreateFaultKind::NoOriginal), 0});
    out.push_back({"no such edited disk", t.original, t.edited, 0, 1, fault(CreateFaultKind::NoEdited), 0});
    out.push_back({"the same image", t.original, t.original, 0, 0, fault(CreateFaultKind::NoChange), 0});

    // Two dumps of one disk differ in where they keep their bytes only.
    ib::Disk d = ib::relaid(originalDisk(), {true, true, 10});
    d.name = "OTHER";
    out.push_back({"another dump", t.original, d.bytes(), 0, 0, fault(CreateFaultKind::NoChange), 0});
    // Bytes of a free cluster are no file's.
    d = originalDisk();
    ib::setCluster(d, 0x60, ib::clusterBytes(0, 0x60));
    out.push_back({"a free cluster's bytes", t.original, d.bytes(), 0, 0, fault(CreateFaultKind::NoChange), 8});

    d = originalDisk();
    ib::setCluster(d, 0x08, Bytes(2048, 0));
    out.push_back({"008 gone", t.original, d.bytes(), 0, 0, fault(CreateFaultKind::FileGone, 8), 0});
    d = originalDisk();
    ib::placeFile(d, {0x02}, textOf("NEW", 100));
    out.push_back({"a new file 002", t.original, d.bytes(), 0, 0, fault(CreateFaultKind::NewFile, 2), 0});
    d = originalDisk();
    d.tracks[0].push_back(ib::sector(0, 0, 17, 1, 17, 256));
    for (ib::Sector& s : d.tracks[0])
        s.count = 17;
    out.push_back({"a sector more on track 0", t.original, d.bytes(), 0, 0, fault(CreateFaultKind::Layout, 0, 0), 0});
    d = originalDisk();
    ib::findSector(d, 1, 5)->data.resize(128);
    out.push_back({"a sector of another size on track 1", t.original, d.bytes(), 0, 0,
                   fault(CreateFaultKind::Layout, 0, 1), 0});

    // 003 grown into a cluster that the original's removed file left: the
    // original has no free cluster for it.
    const ib::Disk full = noFreeCluster();
    d = full;
    ib::placeFile(d, {0x03, 0x2A, 0x50}, textOf("GROWN ", 5000));
    CreateFault refused = fault(CreateFaultKind::Refused);
    refused.refusal.number = 3;
    refused.refusal.kind = RefusalKind::NotEnoughFree;
    refused.refusal.needed = 3;
    refused.refusal.held = 2;
    refused.refusal.free = 0;
    out.push_back({"no free cluster on the original", full.bytes(), d.bytes(), 0, 0, refused, 0});

    // 0A moved away from 0B's chain: put back where the original has it,
    // it changes 0B too.
    const ib::Disk meeting = meetingChains();
    d = meeting;
    ib::placeFile(d, {0x0A, 0x52, 0x53}, textOf("moved away. ", 4500));
    out.push_back({"a file whose chain another meets", meeting.bytes(), d.bytes(), 0, 0,
                   fault(CreateFaultKind::NotSame, 0x0B), 0});
    return out;
}

}  // namespace

TEST(MakePatch, WhatMakesNoPatch)
{
    for (const Fault& f : faults()) {
        SCOPED_TRACE(f.name);
        D88Image original, edited;
        original.openView(f.original.data(), f.original.size());
        edited.openView(f.edited.data(), f.edited.size());
        const PatchMade made = makePatch(original, f.originalDisk, edited, f.editedDisk);
        EXPECT_EQ(name(made.fault.kind), std::string(name(f.expected.kind)));
        EXPECT_EQ(made.fault.number, f.expected.number);
        EXPECT_EQ(made.fault.track, f.expected.track);
        EXPECT_EQ(made.leftOut, f.leftOut);
        EXPECT_FALSE(made.made());
        if (f.expected.kind == CreateFaultKind::Refused) {
            EXPECT_EQ(made.fault.refusal.number, f.expected.refusal.number);
            EXPECT_EQ(name(made.fault.refusal.kind), std::string(name(f.expected.refusal.kind)));
            EXPECT_EQ(made.fault.refusal.needed, f.expected.refusal.needed);
            EXPECT_EQ(made.fault.refusal.held, f.expected.refusal.held);
            EXPECT_EQ(made.fault.refusal.free, f.expected.refusal.free);
        }
        EXPECT_TRUE(made.patch.files.empty() && made.patch.sectors.empty());
    }
}

TEST(MakePatch, ADumpOfTheDiskStoredOtherwiseMakesTheSamePatch)
{
    // Made from an interleaved, reversed copy with the same edit.
    const FilesPatch patch = thePatch();
    const Translation& t = translation();
    D88Image editedReader;
    editedReader.openView(t.edited.data(), t.edited.size());
    const Bytes original = ib::relaid(originalDisk(), {true, true, 5}).bytes();
    D88Image originalReader;
    originalReader.openView(original.data(), original.size());
    const PatchMade made = makePatch(originalReader, 0, editedReader, 0);
    ASSERT_TRUE(made.made()) << name(made.fault.kind);
    EXPECT_EQ(made.patch, patch);
    // Both images are as they were.
    EXPECT_EQ(original, ib::relaid(originalDisk(), {true, true, 5}).bytes());
}

namespace {

}  // namespace

TEST(MakePatch, WholeImageIpsAndBpsPatchesGiveTheSameFilesPatch)
{
    const Translation& t = translation();
    const FilesPatch patch = thePatch();
    const Bytes ips = ib::ipsOf(t.original, t.edited);
    const Bytes bps = makeBps(t.original, t.edited);
    const uint64_t largest = static_cast<uint64_t>(kMostDiskSize) * kMaxDisks;
    const IpsResult fromIps = applyIps(ips.data(), ips.size(), t.original.data(), t.original.size(), largest);
    const BpsResult fromBps = applyBps(bps.data(), bps.size(), t.original.data(), t.original.size(), largest);
    ASSERT_EQ(fromIps.fault, IpsFault::None);
    ASSERT_EQ(fromBps.fault, BpsFault::None);

    int32_t disk = 0;
    const Bytes variant = variantImage(kVariants[std::size(kVariants) - 1], &disk);
    Bytes applied[2];
    for (size_t i = 0; i < 2; ++i) {
        const Bytes& edited = i == 0 ? fromIps.target : fromBps.target;
        D88Image original, editedReader;
        original.openView(t.original.data(), t.original.size());
        editedReader.openView(edited.data(), edited.size());
        const PatchMade made = makePatch(original, 0, editedReader, 0);
        ASSERT_TRUE(made.made()) << name(made.fault.kind);
        EXPECT_EQ(made.patch, patch);
        D88Image variantReader;
        variantReader.openView(variant.data(), variant.size());
        applied[i] = applyInMemory(variantReader, made.patch, -1).image;
        EXPECT_EQ(bytesOf(filesOf(applied[i], disk), 3), t.new003);
    }
    EXPECT_EQ(applied[0], applied[1]);

    // Either made for another image doesn't apply to the original.
    const Bytes other = ib::relaid(originalDisk(), {true, false, 0}).bytes();
    EXPECT_EQ(applyBps(makeBps(other, t.edited).data(), makeBps(other, t.edited).size(), t.original.data(),
                       t.original.size(), largest)
                  .fault,
              BpsFault::SourceCrc);
}
