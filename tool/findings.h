// findings.h -- what d88info finds in an image, as plain data: the cluster
// chains of a disk as d88extract follows them, what each cluster holds (its
// owners and state), a summary of each track, and whether a disk has the
// layout d88extract reads. The chain walk and the reader fill them in; the
// report (info.cpp) and the map (map.cpp) write them out as text, JSON or SVG.

#ifndef D88_TOOL_FINDINGS_H
#define D88_TOOL_FINDINGS_H

#include "chain.h"
#include "d88/d88image.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// ---- Chains ----

// Where a chain stopped and why: the kind of the link that ended it (EndMark,
// Empty, OutOfRange or Loop), the cluster it was read from (the chain's last)
// and that link byte.
struct ChainEnd {
    LinkKind kind = LinkKind::Empty;
    int32_t cluster = 0;
    uint8_t link = 0;

    bool operator==(const ChainEnd& o) const
    {
        return kind == o.kind && cluster == o.cluster && link == o.link;
    }
};

// One file number's chain as the extraction walks it.
struct FileChain {
    int32_t number = 0;
    std::vector<int32_t> clusters;  // in chain order
    int64_t length = 0;             // bytes of the output file
    ChainEnd end;
    bool whole = true;              // every cluster of it was read in full
    int32_t firstShort = 0;         // the first cluster that wasn't, when not whole

    // The data bytes the chain takes from its cluster at index i: 2,046 but
    // at the last, what its end mark says there (0 when it breaks).
    int32_t readsAt(size_t i) const;
};

// Records a chain as followChain hands it over, into chain, and with bytes
// not null every byte of it there too (exactly what the extraction writes).
// With reads not null (kHighestCluster + 1 entries, by cluster), what each
// cluster was found to be, and with reachedBy the files reaching it, over
// every chain recorded into them.
struct ClusterRead;
struct ChainRecorder {
    FileChain* chain = nullptr;
    std::vector<uint8_t>* bytes = nullptr;
    std::vector<ClusterRead>* reads = nullptr;
    std::map<int32_t, std::vector<int32_t>>* reachedBy = nullptr;

    bool beginFile(int32_t number);
    bool cluster(const ClusterStep& step);
    void endFile(int32_t) {}
};

// What the walk found at a cluster, over every chain that reached it.
struct ClusterRead {
    bool reached = false;
    bool whole = false;     // all 2,048 bytes were read (the first time reached)
    uint8_t link = 0;       // the link byte, as the first chain to reach it read it
    bool broken = false;    // a chain ends here without an end mark
    bool endMark = false;   // a chain ends here at an end mark
};

struct ChainMap {
    bool haveDisk = false;
    std::vector<FileChain> files;
    std::map<int32_t, std::vector<int32_t>> reachedBy;  // cluster -> file numbers
    std::vector<ClusterRead> reads = std::vector<ClusterRead>(kHighestCluster + 1);  // by cluster
};

ChainMap mapChains(D88Image& image, bool haveDisk);
/*
     The chains of file numbers 1 to 38 on the current disk of image, walked
   exactly as the extraction walks them (it sets the sector range 1 to 16).
   haveDisk says whether a disk is current; without one the map is empty.
*/

std::vector<std::pair<int32_t, std::vector<int32_t>>> sharedClusters(const ChainMap& map);
/*
     The clusters that more than one file reaches, with those files.
*/

// ---- Clusters ----

// What a cluster is, the first of these that applies.
enum class ClusterState {
    Unreadable,  // a sector of it is missing or short
    Broken,      // a chain ends here without an end mark (an invalid link, a
                 // link to 0 after the first cluster, a loop's return)
    Shared,      // reached by two files neither of which is the other's tail
                 // (its first cluster is not in the other's chain): their
                 // chains meet here or before
    End,         // the last cluster of a file
    File,        // any other cluster a chain reaches
    Free,        // reached by no chain, link byte 0
    Orphan,      // reached by no chain, link byte not 0: left by a removed or
                 // shortened file
};
constexpr int32_t kClusterStates = 7;

struct ClusterFacts {
    int32_t cluster = 0;
    int32_t track = 0;
    int32_t firstSector = 0;     // R of the first of its eight sectors: 1 or 9
    std::vector<int32_t> files;  // the file numbers whose chains reach it, ascending
    uint8_t link = 0;            // its link byte as read
    ClusterState state = ClusterState::Free;
};

struct DiskMap {
    std::vector<ClusterFacts> clusters;   // clusters 1 to 156, in order
    int32_t counts[kClusterStates] = {};  // clusters in each state, by ClusterState
};

DiskMap mapClusters(D88Image& image, const ChainMap& chains);
/*
     The facts of every cluster of the current disk of image, from chains
   (which mapChains made for this disk, with a disk current). A cluster that
   no chain reached is read once, as the extraction reads the first cluster
   of a file (from a cleared buffer), for its link byte and whether it is
   whole; the others are taken from the walk as it was. Sets the sector range
   to 1 to 16.
*/

const char* mediaName(int32_t mediaType);
/*
     "2D", "2DD", "2HD", "1D", "1DD" for the media types 0x00 to 0x40 that
   say so, "unknown" for any other.
*/

// ---- Tracks ----

// What a track's listing shows that depends only on where the track lies in
// the file. Many tracks, even many disks, may share one run of records: the
// summary of each run is made once.
struct TrackSummary {
    int32_t records = 0;
    // R numbers in stored order as runs of consecutive ones, {1, 16} for
    // 1-16: the first kMaxRuns of them, moreRuns when there are more.
    std::vector<std::pair<int32_t, int32_t>> runs;
    bool moreRuns = false;
    std::vector<int32_t> sizeCodes;  // N in order of first appearance
    bool duplicateIds = false;
    bool mixedSizes = false;
    bool cutShort = false;     // the file ends inside the listing
    int32_t sizeCode = 0;      // the N of every record; -1 when they differ
    int32_t lowestR = 0;
    int32_t highestR = 0;
    int32_t c = -1;            // the C of every record; -1 when they differ
    int32_t h = -1;            // the H of every record; -1 when they differ
};
constexpr size_t kMaxRuns = 64;

// Which C and H a track's IDs carry, for its index t in the track table.
enum class SideRule {
    TwoSided,    // C = t / 2, H = t % 2: what the extraction expects
    SingleSided, // C = t, H = 0: how single-sided disks are written
    Other,
};

SideRule sideRule(const TrackSummary& summary, int32_t track);
/*
     The rule that every ID of a track with this summary follows, at index
   track; TwoSided where both hold (track 0).
*/

// Lists the tracks of the current disk, into a buffer of its own (at most
// 65,536 records of 16 bytes: 1 MiB), one track at a time.
class TrackReader {
public:
    TrackReader(D88Image& image, uint64_t fileSize);

    const TrackSummary* summary(int32_t track);
    /*
         The summary of track of the current disk, or nullptr when the track
       is not present (it can't be read, or lists no record). A run of records
       that several tracks share is listed only the first time.
    */

    int32_t list(int32_t track);
    /*
         Lists track of the current disk, for record(); returns its number of
       records (0: the track is not present).
    */

    // Record i of the listed track: its 16-byte header.
    const uint8_t* record(int32_t i) const { return headers_.data() + i * kSectorHeaderSize; }

private:
    TrackSummary summarize(int64_t position) const;

    D88Image& image_;
    uint64_t fileSize_;
    std::vector<uint8_t> headers_;
    int32_t records_ = 0;
    std::map<int64_t, TrackSummary> summaries_;
};

// ---- The layout the extraction reads ----

enum class Fit {
    Fits,    // every sector the extraction reads is found whole
    Partly,  // the disk has that layout, but some of it is missing or differs
    No,      // the disk has another layout, or none of it is found
};

// The main way a disk differs from the layout the extraction reads, or (for
// Partly) what of it is missing.
enum class GapKind {
    None,           // it fits
    NoDataTracks,   // tracks 2 to 79 are missing
    SingleSided,    // the disk is single-sided
    MixedSizes,     // tracks mix sector sizes
    SectorSize,     // tracks hold `records` sectors of size code `sizeCode`
    SectorCount,    // `records` sectors per track
    Numbering,      // sectors are numbered lowestR to highestR
    OtherSide,      // sector IDs name another cylinder or side than their track
    NothingWhole,   // no sector of tracks 2 to 79 is found whole
    Missing,        // Partly: the tracks in absent, and the R numbers in partial
};

struct LayoutGap {
    GapKind kind = GapKind::None;
    int32_t records = 0;
    int32_t sizeCode = 0;
    int32_t lowestR = 0;
    int32_t highestR = 0;
    int32_t mediaType = 0;      // the disk's, for SectorSize
    std::vector<int32_t> absent;  // tracks of which no sector is found, ascending
    std::vector<std::pair<int32_t, std::vector<int32_t>>> partial;  // track, R not found
};

struct Layout {
    Fit fit = Fit::No;
    LayoutGap gap;              // what is missing (Partly) or why not (No)
    bool singleSided = false;   // every track follows SideRule::SingleSided
};

Layout judgeLayout(D88Image& image, TrackReader& reader);
/*
     Whether the current disk of image has the layout the extraction reads:
   tracks 2 to 79, each holding sectors R 1 to 16 of size code 1 with
   C = track / 2 and H = track % 2, each found whole (256 bytes) by the
   reader, exactly as the extraction looks for them. The disk's own scheme is
   taken from its tracks: the shape (number of records, size code, R range,
   side rule) that most of its tracks share (the first such track decides a
   tie). If that is the expected one,
   the disk fits, or fits partly when some of those sectors aren't found;
   otherwise it does not fit, and the gap names the main difference.
   Lists tracks through reader; sets the sector range to 1 to 16.
*/

#endif
