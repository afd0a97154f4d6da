// findings.cpp -- the chains, the clusters, the tracks and the layout of a
// disk; see d88/files.h.

#include "d88/files.h"
#include "recorder.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace d88 {

// ---- Chains ----

int32_t FileChain::readsAt(size_t i) const
{
    // Clusters before the last were left over a Next link, so they give their full 2,046 bytes.
    // Writing the test as i + 1 keeps an empty chain from wrapping size() - 1 around.
    if (i + 1 < clusters.size())
        return kClusterDataSize;
    if (end.kind != LinkKind::EndMark)
        return 0;
    // Two bytes of the first sector are not file data, hence the - 2: 0xF3 gives 3 * 256 - 2 =
    // 766. 0xF0 is set apart because the formula would give -2, and 0xFF gives 3,838, more than
    // the cluster itself holds.
    const int32_t sectors = end.link & 0x0F;
    return sectors == 0 ? 0 : sectors * 256 - 2;
}

// followChain skips this call when a file number has no file, so a chain whose number is still 0
// afterwards means "no file". mapChains and extractFiles both filter on that.
bool ChainRecorder::beginFile(int32_t number)
{
    *chain = FileChain();
    chain->number = number;
    if (bytes != nullptr)
        bytes->clear();
    return true;
}

bool ChainRecorder::cluster(const ClusterStep& step)
{
    chain->clusters.push_back(step.cluster);
    chain->length += step.dataLength;
    // Overwritten at each step: while the chain goes on it holds a Next link, and after the walk
    // it holds the link that ended the chain.
    chain->end = {step.kind, step.cluster, step.link};
    // Testing chain->whole as well lets only the first short cluster set firstShort.
    if (!step.whole && chain->whole) {
        chain->whole = false;
        chain->firstShort = step.cluster;
    }
    // The data lies in the walk's buffer, which the next step overwrites, so it is copied now. For
    // end marks 0xF9 to 0xFF the copy runs on into the zeroed second half of that buffer.
    if (bytes != nullptr)
        bytes->insert(bytes->end(), step.data, step.data + step.dataLength);
    if (reads != nullptr) {
        ClusterRead& read = (*reads)[static_cast<size_t>(step.cluster)];
        // The first chain to arrive settles whole and link. A short cluster keeps bytes of the
        // cluster read before it, so a later chain coming by another way may see a different link
        // byte here.
        if (!read.reached) {
            read.reached = true;
            read.whole = step.whole;
            read.link = step.link;
        }
        // The walk hands on Empty only after a file's first cluster.
        read.broken = read.broken || step.kind == LinkKind::OutOfRange ||
                      step.kind == LinkKind::Loop || step.kind == LinkKind::Empty;
        // Like broken, this gathers over all chains, since one cluster can end one chain and be
        // passed through by another: with links 5 to 6 and 6 to 5, file 5 breaks at cluster 6
        // while file 6 merely starts there.
        read.endMark = read.endMark || step.kind == LinkKind::EndMark;
    }
    if (reachedBy != nullptr) {
        // Files are walked in ascending order, so the list comes out ascending, and comparing with
        // its last entry is enough to keep a number from being entered twice.
        std::vector<int32_t>& files = (*reachedBy)[step.cluster];
        if (files.empty() || files.back() != chain->number)
            files.push_back(chain->number);
    }
    return true;
}

DiskChains mapChains(D88Image& image, int32_t disk)
{
    DiskChains map;
    map.haveDisk = selectChainDisk(image, disk);
    if (!map.haveDisk)
        return map;
    std::vector<uint8_t> buffer(kClusterBufferSize);
    ChainWalk walk(image, buffer.data());
    FileChain chain;
    ChainRecorder recorder{&chain, nullptr, &map.reads, &map.reachedBy};
    for (int32_t n = kFirstFileNumber; n <= kLastFileNumber; ++n) {
        // An empty file number leaves the recorder untouched. Without this reset the previous
        // file's chain would still be here and be added a second time.
        chain = FileChain();
        followChain(walk, n, recorder);
        if (chain.number != 0)
            map.files.push_back(chain);
    }
    return map;
}

// Works on the current disk and its sector range, so selectChainDisk must come first. The result
// is indexed by file number: entry 0 is unused, and a number without a file keeps chain.number 0.
std::vector<DiskFile> walkFiles(D88Image& image)
{
    std::vector<uint8_t> buffer(kClusterBufferSize);
    ChainWalk walk(image, buffer.data());
    std::vector<DiskFile> files(kLastFileNumber + 1);
    for (int32_t n = kFirstFileNumber; n <= kLastFileNumber; ++n) {
        DiskFile& file = files[static_cast<size_t>(n)];
        ChainRecorder recorder{&file.chain, &file.bytes, nullptr, nullptr};
        followChain(walk, n, recorder);
    }
    return files;
}

std::vector<DiskFile> extractFiles(D88Image& image, int32_t disk)
{
    std::vector<DiskFile> files;
    if (!selectChainDisk(image, disk))
        return files;
    // The loop keeps the returned vector alive until it ends, so the files can be moved out of it
    // instead of copying their bytes.
    for (DiskFile& file : walkFiles(image))
        if (file.chain.number != 0)
            files.push_back(std::move(file));
    return files;
}

std::vector<std::pair<int32_t, std::vector<int32_t>>> sharedClusters(const DiskChains& map)
{
    std::vector<std::pair<int32_t, std::vector<int32_t>>> shared;
    for (const auto& [cluster, files] : map.reachedBy)
        if (files.size() > 1)
            shared.emplace_back(cluster, files);
    return shared;
}

// ---- Clusters ----

DiskMap mapClusters(D88Image& image, int32_t disk, const DiskChains& chains)
{
    DiskMap map;
    selectChainDisk(image, disk);  // without a disk every cluster reads as missing
    std::vector<uint8_t> buffer(kClusterBufferSize);
    ChainWalk walk(image, buffer.data());

    // inChain[n][a]: cluster a is in the chain of file n.
    std::vector<std::vector<bool>> inChain(kLastFileNumber + 1,
                                           std::vector<bool>(kHighestCluster + 1, false));
    for (const FileChain& file : chains.files)
        for (int32_t a : file.clusters)
            inChain[static_cast<size_t>(file.number)][static_cast<size_t>(a)] = true;
    // A file's number is also its first cluster, so finding n in the chain of file `of` means that
    // n's chain is a tail of that one.
    const auto tail = [&](int32_t of, int32_t n) {
        return inChain[static_cast<size_t>(of)][static_cast<size_t>(n)];
    };

    for (int32_t a = 1; a <= kHighestCluster; ++a) {
        ClusterFacts facts;
        facts.cluster = a;
        facts.track = clusterTrack(a);
        facts.firstSector = clusterFirstSector(a);
        // A copy, since chains is const and the link and wholeness of an unreached cluster are
        // filled in below. Its reached flag stays false, which later leads to Free or Orphan.
        ClusterRead read = chains.reads[static_cast<size_t>(a)];
        const auto reached = chains.reachedBy.find(a);
        if (reached != chains.reachedBy.end())
            facts.files = reached->second;
        if (!read.reached) {
            // start clears the buffer, so sectors that are missing read as zeros and not as bytes
            // of the cluster looked at before.
            walk.start(a);
            const ClusterStep step = walk.next();
            read.whole = step.whole;
            read.link = step.link;
        }
        facts.link = read.link;

        // One pair of unrelated files is enough. If files 5 and 9 both reach cluster 0x30, it is
        // shared when neither number is in the other's chain; if 5 links to 9 and 9 to 0x30, file
        // 9 is just the tail of 5 and the cluster isn't shared.
        bool shared = false;
        for (size_t i = 0; i < facts.files.size() && !shared; ++i)
            for (size_t j = i + 1; j < facts.files.size() && !shared; ++j)
                shared = !tail(facts.files[i], facts.files[j]) && !tail(facts.files[j], facts.files[i]);
        // The order of these tests is the precedence of the states. Unreadable comes first because
        // the link byte of a short cluster may be left over from another read, and the later tests
        // rest on that byte.
        if (!read.whole)
            facts.state = ClusterState::Unreadable;
        else if (read.broken)
            facts.state = ClusterState::Broken;
        else if (shared)
            facts.state = ClusterState::Shared;
        else if (read.endMark)
            facts.state = ClusterState::End;
        else if (read.reached)
            facts.state = ClusterState::File;
        else
            facts.state = read.link == 0 ? ClusterState::Free : ClusterState::Orphan;
        ++map.counts[static_cast<int>(facts.state)];
        map.clusters.push_back(std::move(facts));
    }
    return map;
}

// ---- Tracks ----

// A listing starts with room for this many records and doubles it while it
// fills up: a count field holds at most 65,535, so a listing has at most
// 65,536 records.
constexpr int32_t kFirstListing = 64;
constexpr int32_t kMostRecords = 65536;

TrackReader::TrackReader(D88Image& image) : image_(image) {}

int32_t TrackReader::list(int32_t track)
{
    // Starts from the room an earlier, longer listing already needed, so the buffer doesn't shrink
    // between tracks. The first call finds it empty and takes 64 records.
    int32_t room = std::max<int32_t>(kFirstListing, static_cast<int32_t>(headers_.size()) / kSectorHeaderSize);
    for (;;) {
        headers_.resize(static_cast<size_t>(room) * kSectorHeaderSize);
        records_ = image_.readSectorHeaders(track, headers_.data(), static_cast<int32_t>(headers_.size())) /
                   kSectorHeaderSize;
        // A full buffer can't tell a listing of exactly 64 records from a longer one, so 64 found
        // in room for 64 means listing again with room for 128. Only at the upper bound is a full
        // buffer accepted.
        if (records_ < room || room == kMostRecords)
            return records_;
        room = std::min(2 * room, kMostRecords);
    }
}

// For track 5 the two-sided rule wants C 2 and H 1, the single-sided one C 5 and H 0. A C or H
// that differs between records is -1, which matches neither and gives Other.
SideRule sideRule(const TrackSummary& summary, int32_t track)
{
    if (summary.c == track / 2 && summary.h == track % 2)
        return SideRule::TwoSided;
    if (summary.c == track && summary.h == 0)
        return SideRule::SingleSided;
    return SideRule::Other;
}

const TrackSummary* TrackReader::summary(int32_t track)
{
    uint8_t id[4];
    if (image_.readSectorIds(track, id, sizeof id) == 0)
        return nullptr;  // not present on this disk
    // The place in the file is the key, so tracks of different disks that point at the same
    // records find the same summary. The sum is made in 64 bits so that it can't overflow.
    const int64_t position = int64_t{image_.diskOffset()} + image_.trackOffset(track);
    auto found = summaries_.find(position);
    if (found == summaries_.end()) {
        // list must run first: summarize reads the headers and the record count it leaves behind.
        // The pointer returned below stays valid when later summaries are added, because a
        // std::map doesn't move its elements.
        list(track);
        found = summaries_.emplace(position, summarize(position)).first;
    }
    return &found->second;
}

TrackSummary TrackReader::summarize(int64_t position) const
{
    TrackSummary s;
    s.records = records_;
    // Needs at least one listed record. The first one seeds sizeCode, c and h; a record that
    // differs turns the value to -1, which no byte equals, so it stays -1.
    s.sizeCode = record(0)[kSectorNOffset];
    s.lowestR = 255;
    s.c = record(0)[kSectorCOffset];
    s.h = record(0)[kSectorHOffset];
    std::vector<uint32_t> ids;
    std::vector<bool> sizeSeen(256, false);
    int64_t end = position;
    for (int32_t i = 0; i < records_; ++i) {
        const uint8_t* r = record(i);
        ids.push_back(readLe32(r));
        s.sizeCode = r[kSectorNOffset] == s.sizeCode ? s.sizeCode : -1;
        s.lowestR = std::min<int32_t>(s.lowestR, r[kSectorROffset]);
        s.highestR = std::max<int32_t>(s.highestR, r[kSectorROffset]);
        s.c = r[kSectorCOffset] == s.c ? s.c : -1;
        s.h = r[kSectorHOffset] == s.h ? s.h : -1;
        const uint8_t n = r[kSectorNOffset];
        if (!sizeSeen[n]) {
            s.sizeCodes.push_back(n);
            sizeSeen[n] = true;
        }
        // Adds up headers and stored data to find where the last record ends: 16 sectors of 256
        // bytes take 16 * (16 + 256) = 4,352 bytes.
        end += kSectorHeaderSize + readLe16(r + kSectorDataSizeOffset);
    }
    s.mixedSizes = s.sizeCodes.size() > 1;
    std::sort(ids.begin(), ids.end());
    s.duplicateIds = std::adjacent_find(ids.begin(), ids.end()) != ids.end();
    // A listing ends at the record whose count field says it is the last;
    // one that ends elsewhere ran into the end of the file.
    const int32_t lastCount = readLe16(record(records_ - 1) + kSectorCountOffset);
    // The second test catches a listing whose count is right but whose last data runs past the end
    // of the file.
    s.cutShort = lastCount != records_ || end > image_.imageSize();
    for (int32_t i = 0; i < records_;) {
        int32_t j = i;
        // Stored order counts, not sorted order: R 1, 2, 3, 7, 8 gives {1, 3} and {7, 8}, while 1,
        // 9, 2, 10 gives four runs of one.
        while (j + 1 < records_ && record(j + 1)[kSectorROffset] == record(j)[kSectorROffset] + 1)
            ++j;
        // Tested before adding, so moreRuns is set only when there really is a run beyond the last
        // one kept.
        if (s.runs.size() == kMaxRuns) {
            s.moreRuns = true;
            break;
        }
        s.runs.emplace_back(record(i)[kSectorROffset], record(j)[kSectorROffset]);
        i = j + 1;
    }
    return s;
}

// ---- The layout the extraction reads ----

namespace {

constexpr int32_t kFirstDataTrack = 2;
// Follows from clusterTrack: cluster 1 lies on track 0 + 1 + 1 = 2, and cluster 156 on track 78 +
// 0 + 1 = 79.
constexpr int32_t kLastDataTrack = 79;
constexpr int32_t kSectorsPerTrack = 16;
constexpr int32_t kSectorSize = 256;

// What a track of the extraction's range looks like.
struct Shape {
    int32_t records = 0;
    int32_t sizeCode = 0;  // -1 when mixed
    int32_t lowestR = 0;
    int32_t highestR = 0;
    SideRule rule = SideRule::Other;

    // Orders shapes as map keys. A field left out here would make shapes that differ only in it
    // count as one.
    bool operator<(const Shape& o) const
    {
        return std::tie(records, sizeCode, lowestR, highestR, rule) <
               std::tie(o.records, o.sizeCode, o.lowestR, o.highestR, o.rule);
    }
    bool expected() const
    {
        return records == kSectorsPerTrack && sizeCode == 1 && lowestR == 1 &&
               highestR == kSectorsPerTrack && rule == SideRule::TwoSided;
    }
};

Shape shapeOf(const TrackSummary& summary, int32_t track)
{
    Shape shape;
    shape.records = summary.records;
    shape.sizeCode = summary.sizeCode;
    shape.lowestR = summary.lowestR;
    shape.highestR = summary.highestR;
    // The rule depends on the track index, so two tracks that share one summary can still have
    // different shapes.
    shape.rule = sideRule(summary, track);
    return shape;
}

// Why a disk whose tracks mostly have this shape is not what the extraction reads.
LayoutGap mismatch(const Shape& shape, bool singleSided, int32_t mediaType)
{
    // The tests run from the broadest difference to the narrowest: 9 sectors of size code 2 are
    // reported as SectorSize, not SectorCount. The caller passes only shapes that aren't expected,
    // so when all else matches, the side rule is what differs.
    LayoutGap gap;
    gap.records = shape.records;
    gap.sizeCode = shape.sizeCode;
    gap.lowestR = shape.lowestR;
    gap.highestR = shape.highestR;
    gap.mediaType = mediaType;
    if (singleSided || shape.rule == SideRule::SingleSided)
        gap.kind = GapKind::SingleSided;
    else if (shape.sizeCode < 0)
        gap.kind = GapKind::MixedSizes;
    else if (shape.sizeCode != 1)
        gap.kind = GapKind::SectorSize;
    else if (shape.records != kSectorsPerTrack)
        gap.kind = GapKind::SectorCount;
    else if (shape.lowestR != 1 || shape.highestR != kSectorsPerTrack)
        gap.kind = GapKind::Numbering;
    else
        gap.kind = GapKind::OtherSide;
    return gap;
}

}  // namespace

Layout judgeLayout(D88Image& image, int32_t disk, TrackReader& reader)
{
    Layout layout;
    selectChainDisk(image, disk);  // without a disk no track is present

    // The disk's own scheme, from its listings.
    bool anySingleSided = false;
    // Starts true and would stay so on a disk without tracks, hence anySingleSided beside it.
    // Track 0 with C 0 and H 0 fits both rules and counts as TwoSided, so it is let through but
    // can't by itself make a disk single-sided.
    bool allSingleSided = true;
    std::map<Shape, int32_t> shapes;      // shape -> the tracks that have it
    std::map<Shape, int32_t> firstTrack;  // shape -> the first of them
    bool dataTracks = false;              // any of tracks 2 to 79 present
    for (int32_t t = 0; t < kTrackCount; ++t) {
        const TrackSummary* summary = reader.summary(t);
        if (summary == nullptr)
            continue;
        const Shape shape = shapeOf(*summary, t);
        anySingleSided = anySingleSided || shape.rule == SideRule::SingleSided;
        allSingleSided = allSingleSided && (shape.rule == SideRule::SingleSided ||
                                            (t == 0 && shape.rule == SideRule::TwoSided));
        // emplace leaves an existing entry alone and t ascends, so the first track of a shape
        // stays recorded.
        firstTrack.emplace(shape, t);
        ++shapes[shape];
        dataTracks = dataTracks || (t >= kFirstDataTrack && t <= kLastDataTrack);
    }
    layout.singleSided = anySingleSided && allSingleSided;

    // What the extraction finds: every sector it asks for, read whole.
    std::vector<int32_t> absent;                              // tracks with none found
    std::vector<std::pair<int32_t, std::vector<int32_t>>> partial;  // track, R not found
    int32_t found = 0;
    uint8_t data[kSectorSize];
    for (int32_t t = kFirstDataTrack; t <= kLastDataTrack; ++t) {
        std::vector<int32_t> lacking;
        for (int32_t r = 1; r <= kSectorsPerTrack; ++r) {
            // Asks by the full ID, so a sector stored under another C or H counts as lacking even
            // when its track is present.
            if (image.readSector(t, t / 2, t % 2, r, 1, data, kSectorSize) == kSectorSize)
                ++found;
            else
                lacking.push_back(r);
        }
        if (static_cast<int32_t>(lacking.size()) == kSectorsPerTrack)
            absent.push_back(t);
        else if (!lacking.empty())
            partial.emplace_back(t, lacking);
    }

    // Must come before the choice below: a data track guarantees at least one shape, and without
    // any, dominant would stay null and be dereferenced.
    if (!dataTracks) {
        layout.gap.kind = GapKind::NoDataTracks;
        return layout;
    }
    const Shape* dominant = nullptr;
    // Tracks outside 2 to 79 have a vote too. The lookups use keys already present, so they insert
    // nothing, and dominant can point at a key of the map.
    for (const auto& [shape, count] : shapes)
        if (dominant == nullptr || count > shapes[*dominant] ||
            (count == shapes[*dominant] && firstTrack[shape] < firstTrack[*dominant]))
            dominant = &shape;
    if (!dominant->expected()) {
        layout.gap = mismatch(*dominant, layout.singleSided, image.mediaType());
        return layout;
    }
    // Reached when the listings look right but no sector could be read in full; fit keeps its
    // default, No.
    if (found == 0) {
        layout.gap.kind = GapKind::NothingWhole;
        return layout;
    }
    if (absent.empty() && partial.empty()) {
        layout.fit = Fit::Fits;
        return layout;
    }
    layout.fit = Fit::Partly;
    layout.gap.kind = GapKind::Missing;
    layout.gap.absent = std::move(absent);
    layout.gap.partial = std::move(partial);
    return layout;
}

}  // namespace d88
