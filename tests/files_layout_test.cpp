// Tests of the files library: the verdict on a disk's layout (fits, fits
// partly with the tracks and sectors not found, or not, with the main way
// the disk differs and its numbers), and whether it is single-sided.

#include "files_test.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace filestest;

namespace {

using Partial = std::vector<std::pair<int32_t, std::vector<int32_t>>>;

// The numbers a gap names; which of them count depends on its kind.
struct Gap {
    // The defaults fit a verdict with no gap. The helpers below start from them and fill in only
    // what their kind uses, and expectLayout compares only those fields.
    GapKind kind = GapKind::None;
    // Sectors in a track of the deciding shape, for SectorSize and SectorCount.
    int32_t records = 0;
    // The N of the sector IDs, where a sector holds 128 << N bytes: 0 is 128, 1 is 256, 3 is
    // 1,024.
    int32_t sizeCode = 0;
    // Lowest and highest R of a track, for Numbering. They are the two ends only: 1 to 15 and 17
    // gives 1 and 17, and the hole at 16 doesn't show.
    int32_t lowestR = 0;
    int32_t highestR = 0;
    // Copied from the disk's own mediaType, for SectorSize only.
    int32_t mediaType = 0;
    // Tracks of which no sector was found, in ascending order since the vectors are compared
    // whole.
    std::vector<int32_t> absent;
    // Tracks found in part, each with the R of its sectors not found: {40, {9, ..., 16}} for a
    // track that holds only 1 to 8.
    Partial partial;
};

// Used alone for the kinds that carry no numbers, and as the start of the helpers below.
Gap gap(GapKind kind)
{
    Gap g;
    g.kind = kind;
    return g;
}
Gap missing(std::vector<int32_t> absent, Partial partial)
{
    Gap g = gap(GapKind::Missing);
    g.absent = std::move(absent);
    g.partial = std::move(partial);
    return g;
}
Gap sectorSize(int32_t records, int32_t sizeCode, int32_t mediaType)
{
    Gap g = gap(GapKind::SectorSize);
    g.records = records;
    g.sizeCode = sizeCode;
    g.mediaType = mediaType;
    return g;
}
Gap sectorCount(int32_t records)
{
    Gap g = gap(GapKind::SectorCount);
    g.records = records;
    return g;
}
Gap numbering(int32_t lowestR, int32_t highestR)
{
    Gap g = gap(GapKind::Numbering);
    g.lowestR = lowestR;
    g.highestR = highestR;
    return g;
}

struct LayoutCase {
    // Shown with a failure, to tell which row of the table broke.
    const char* what;
    Disk disk;
    Fit fit;
    Gap gap;
    // Not implied by the gap: a disk can have the kind SingleSided and still be false here, as the
    // one with four other tracks is.
    bool singleSided;
};

// Both ends count: range(9, 16) gives eight numbers. It is empty when from is above to.
std::vector<int32_t> range(int32_t from, int32_t to)
{
    std::vector<int32_t> numbers;
    for (int32_t n = from; n <= to; ++n)
        numbers.push_back(n);
    return numbers;
}

// Builds the disk's image in memory, judges it as disk 0 and compares the verdict with the row.
void expectLayout(const LayoutCase& c)
{
    SCOPED_TRACE(c.what);
    const Bytes bytes = c.disk.bytes();
    D88Image image;
    // A failed ASSERT leaves only this function, so the caller's loop goes on with the next row.
    ASSERT_TRUE(image.openBytes(bytes));
    TrackReader reader(image);
    const Layout layout = judgeLayout(image, 0, reader);
    EXPECT_EQ(layout.fit, c.fit);
    EXPECT_EQ(layout.gap.kind, c.gap.kind);
    EXPECT_EQ(layout.singleSided, c.singleSided);
    // The switch goes by the expected kind. If the actual kind differs, the check above has
    // already failed, and the numbers compared here may fail along with it.
    switch (c.gap.kind) {
    case GapKind::SectorSize:
        EXPECT_EQ(layout.gap.records, c.gap.records);
        EXPECT_EQ(layout.gap.sizeCode, c.gap.sizeCode);
        EXPECT_EQ(layout.gap.mediaType, c.gap.mediaType);
        break;
    case GapKind::SectorCount:
        EXPECT_EQ(layout.gap.records, c.gap.records);
        break;
    case GapKind::Numbering:
        EXPECT_EQ(layout.gap.lowestR, c.gap.lowestR);
        EXPECT_EQ(layout.gap.highestR, c.gap.highestR);
        break;
    case GapKind::Missing:
        EXPECT_EQ(layout.gap.absent, c.gap.absent);
        EXPECT_EQ(layout.gap.partial, c.gap.partial);
        break;
    // The other kinds have no numbers, so comparing the kind was enough.
    default:
        break;
    }
    // Only a disk that fits partly has tracks or sectors missing.
    if (c.fit != Fit::Partly) {
        EXPECT_TRUE(layout.gap.absent.empty());
        EXPECT_TRUE(layout.gap.partial.empty());
    }
}

// Every track t of disk from `from` to `to` as in `other`.
Disk withTracks(Disk disk, const Disk& other, int from, int to)
{
    // Tracks that disk lacks are added, so this can lengthen a disk as well as replace tracks.
    // Here `other` must have every track of the range, as at() throws for a missing one.
    for (int t = from; t <= to; ++t)
        disk.tracks[t] = other.tracks.at(t);
    return disk;
}

// disk with every sector of every track changed by change.
template <typename Change>
Disk everySector(Disk disk, Change change)
{
    // disk is a copy, so the caller's disk stays as it was. The sectors are taken by reference for
    // change to alter them in place.
    for (auto& [t, sectors] : disk.tracks)
        for (imagebuilder::Sector& s : sectors)
            change(t, s);
    return disk;
}

TEST(Layout, FitsAndFitsPartly)
{
    // Three kinds of loss on one disk: track 30 is wholly absent, track 40 keeps R 1 to 8 and so
    // lacks 9 to 16, and index 3 of track 41 is R 4.
    Disk partly = imagebuilder::formattedDisk(80);
    partly.tracks.erase(30);
    partly.tracks[40].resize(8);
    partly.tracks[41][3].data.resize(128);  // found, but not whole
    // Track 20 is even, so its IDs should say H 0. With H 1 none of its sectors match, and the
    // track is reported absent rather than partial.
    const Disk otherSide = everySector(imagebuilder::formattedDisk(80), [](int t, imagebuilder::Sector& s) {
        if (t == 20)
            s.h = 1;
    });
    // Gives tracks 40 to 79 of the last case: 40 against 40 is a tie, which the standard track 0
    // decides.
    const Disk twentySix = imagebuilder::layoutDisk(80, 26, 1, 1);
    const LayoutCase cases[] = {
        {"80 standard tracks", imagebuilder::formattedDisk(80), Fit::Fits, gap(GapKind::None), false},
        {"84 standard tracks", imagebuilder::formattedDisk(84), Fit::Fits, gap(GapKind::None), false},
        {"a track gone, a track of 8 sectors, a sector short", partly, Fit::Partly,
         missing({30}, {{40, range(9, 16)}, {41, {4}}}), false},
        {"a track whose IDs name the other side is not found", otherSide, Fit::Partly,
         missing({20}, {}), false},
        {"tracks 0 to 2 only", imagebuilder::formattedDisk(3), Fit::Partly,
         missing(range(3, 79), {}), false},
        // Tracks of 26 sectors hold R 1 to 16 too: the extraction finds them.
        {"half the tracks of 26 sectors, the first half standard",
         withTracks(imagebuilder::formattedDisk(80), twentySix, 40, 79), Fit::Fits, gap(GapKind::None), false},
    };
    for (const LayoutCase& c : cases)
        expectLayout(c);
}

TEST(Layout, OtherLayouts)
{
    Disk twoHd = imagebuilder::layoutDisk(154, 8, 1, 3);
    // The 0x20 must come back in the gap's mediaType; the FM disk leaves its own at 0x00.
    twoHd.mediaType = 0x20;
    Disk singleSided = imagebuilder::layoutDisk(40, 16, 1, 1, true);
    singleSided.mediaType = 0x30;
    // Four two-sided tracks don't outvote the single-sided ones, so the gap keeps its kind, but
    // they are enough to make singleSided false.
    const Disk mostlySingle = withTracks(singleSided, imagebuilder::formattedDisk(44), 40, 43);
    const Disk mixed = everySector(imagebuilder::layoutDisk(80, 16, 1, 1), [](int, imagebuilder::Sector& s) {
        if (s.r == 16) {
            // N and the data change together, so the sector is whole at its new size and the sizes
            // within a track are what differs.
            s.n = 2;
            s.data.resize(512);
        }
    });
    // The track still has 16 sectors of 256 bytes, so neither count nor size differs and the
    // numbering has to decide.
    const Disk seventeen = everySector(imagebuilder::formattedDisk(80), [](int, imagebuilder::Sector& s) {
        if (s.r == 16)
            s.r = 17;
    });
    // H the other way round: C = t / 2, H = 1 - t % 2, no rule at any track.
    const Disk flipped = everySector(imagebuilder::formattedDisk(80), [](int t, imagebuilder::Sector& s) {
        // Track 0 gets H 1 and track 1 gets H 0, so the IDs are wrong on every track, unlike the
        // single track of otherSide.
        s.h = static_cast<uint8_t>(1 - t % 2);
    });
    const Disk halfData = everySector(imagebuilder::formattedDisk(80), [](int, imagebuilder::Sector& s) {
        // N stays 1, which promises 256 bytes. The IDs are thus standard, but no sector has all
        // its data.
        s.data.resize(128);
    });
    // Has 80 standard tracks, yet none below 80, so their number alone doesn't make a disk fit.
    Disk tracksPast79 = imagebuilder::formattedDisk(160);
    for (int t = 0; t < 80; ++t)
        tracksPast79.tracks.erase(t);
    // The base disk for the vote cases: replacing from track 40 leaves a tie of 40 to 40, from
    // track 41 a majority of 41 to 39.
    const Disk twentySix = imagebuilder::layoutDisk(80, 26, 1, 1);
    const LayoutCase cases[] = {
        {"two tracks", imagebuilder::formattedDisk(2), Fit::No, gap(GapKind::NoDataTracks), false},
        {"no track", Disk(), Fit::No, gap(GapKind::NoDataTracks), false},
        {"tracks 80 to 159 only", tracksPast79, Fit::No, gap(GapKind::NoDataTracks), false},
        {"single-sided", singleSided, Fit::No, gap(GapKind::SingleSided), true},
        {"single-sided tracks but for four", mostlySingle, Fit::No, gap(GapKind::SingleSided), false},
        {"a sector of 512 bytes in every track", mixed, Fit::No, gap(GapKind::MixedSizes), false},
        {"2HD: 8 sectors of 1,024 bytes", twoHd, Fit::No, sectorSize(8, 3, 0x20), false},
        {"FM: 16 sectors of 128 bytes", imagebuilder::layoutDisk(80, 16, 1, 0), Fit::No,
         sectorSize(16, 0, 0x00), false},
        {"26 sectors", twentySix, Fit::No, sectorCount(26), false},
        {"10 sectors", imagebuilder::layoutDisk(80, 10, 1, 1), Fit::No, sectorCount(10), false},
        {"numbered 0 to 15", imagebuilder::layoutDisk(80, 16, 0, 1), Fit::No, numbering(0, 15),
         false},
        {"numbered 1 to 15 and 17", seventeen, Fit::No, numbering(1, 17), false},
        {"IDs of the other side", flipped, Fit::No, gap(GapKind::OtherSide), false},
        {"every sector 128 bytes short", halfData, Fit::No, gap(GapKind::NothingWhole), false},
        // The shape most tracks share decides; in a tie, the first track's.
        {"half the tracks standard, the first half of 26 sectors",
         withTracks(twentySix, imagebuilder::formattedDisk(80), 40, 79), Fit::No, sectorCount(26), false},
        {"41 tracks of 26 sectors, 39 standard", withTracks(twentySix, imagebuilder::formattedDisk(80), 41, 79),
         Fit::No, sectorCount(26), false},
        // Every track of the disk has its vote, those past 79 too.
        {"80 standard tracks, 84 of 26 sectors after them",
         withTracks(imagebuilder::formattedDisk(80), imagebuilder::layoutDisk(164, 26, 1, 1), 80, 163), Fit::No,
         sectorCount(26), false},
    };
    for (const LayoutCase& c : cases)
        expectLayout(c);
}

TEST(Layout, DiskOfAnImageOfSeveral)
{
    // Each disk is judged by its own tracks; one that isn't there has none.
    Disk singleSided = imagebuilder::layoutDisk(40, 16, 1, 1, true);
    // The order here sets the disk numbers in the cases: 0 standard, 1 single-sided, 2 with three
    // tracks.
    const Bytes bytes = imagebuilder::concat({imagebuilder::formattedDisk(80).bytes(), singleSided.bytes(),
                                              imagebuilder::formattedDisk(3).bytes()});
    D88Image image;
    ASSERT_TRUE(image.openBytes(bytes));
    // One reader serves all the cases, so it passes from disk to disk.
    TrackReader reader(image);
    struct Case {
        int32_t disk;
        Fit fit;
        GapKind kind;
        bool singleSided;
    };
    // Disks 3 and -1 lie just outside the image at either end. Disk 0 comes again last, to show
    // that judging the others through the same reader doesn't change its verdict.
    const Case cases[] = {
        {0, Fit::Fits, GapKind::None, false},        {1, Fit::No, GapKind::SingleSided, true},
        {2, Fit::Partly, GapKind::Missing, false},   {3, Fit::No, GapKind::NoDataTracks, false},
        {-1, Fit::No, GapKind::NoDataTracks, false}, {0, Fit::Fits, GapKind::None, false},
    };
    for (const Case& c : cases) {
        const Layout layout = judgeLayout(image, c.disk, reader);
        // The disk number is printed with a failure, as these rows have no names.
        EXPECT_EQ(layout.fit, c.fit) << c.disk;
        EXPECT_EQ(layout.gap.kind, c.kind) << c.disk;
        EXPECT_EQ(layout.singleSided, c.singleSided) << c.disk;
    }
}

}  // namespace
