/* d88/files.h -- the files of a disk in a D88 image: the library beside the
  reader (d88/d88image.h) that knows how this disk keeps its files, for every
  front end (the command-line tools, a page, a scanner).

  The data area of a disk is seen as clusters of eight 256-byte sectors (size
  code 1), two per track: cluster a lies on track index a / 2 + a % 2 + 1
  (cylinder t / 2, head t % 2), in sectors 1-8 when a is odd and 9-16 when it
  is even. Byte 1 of a cluster, the link byte, names the next cluster of the
  same file (0x01-0x9C), marks the file's last cluster (0xF0-0xFF: the low
  four bits are the number of sectors the file uses), or is 0: no link.
  Bytes 2-2047 are file data. A file is known only by the number of its first
  cluster, 1 to 38 (0x01-0x26), and is named by it: "01A" for file 0x1A.

  What it gives: the chains of a disk (mapChains), every file's bytes in
  memory (extractFiles) or streamed (ChainWalk, followChain), what each
  cluster is (mapClusters), whether a disk has the layout the files are read
  with (judgeLayout, TrackReader), and putting files back: a plan
  (planInsert), the new image in memory (patchedImage) or patches for a copy,
  and the check of the new image read back (checkInsert).

  Disks and the reader: each call that takes a disk index selects that disk
  itself and leaves it current, with the sector range 1 to 16; a disk index
  out of range, or a disk whose header can't be read, gives an empty result
  (no file, no chain), never an abort. Damage in the image comes back as
  findings (a chain's end, a cluster's state, a layout's gap), never as a
  failure. The library does no I/O of its own and has no I/O errors: a read
  of an image opened from a path that fails counts as the end of the file,
  and D88Image::readError() tells it; check it after each call.

  Results are plain values that the caller owns; none points into the
  reader, except ClusterStep::data during a walk. Facts are kinds and
  numbers: the library makes no text. There is no static state: two readers,
  in one thread or two, share nothing.

  Memory: a disk's files are at most 38 chains of at most 156 clusters of
  2,046 bytes (about 12 MB), usually far less; a chain map and a plan are a
  few kilobytes plus, for a plan, the bytes of the files it writes and of the
  chains it checks; a TrackReader holds 1 MiB. The standard containers throw
  std::bad_alloc when memory runs out; a build without exceptions (such as
  WebAssembly) aborts instead. The bounds above keep every allocation small.
*/

#ifndef D88_FILES_H
#define D88_FILES_H

#include "d88/d88image.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace d88 {

// ---- The walk along a chain ----

constexpr int32_t kClusterSize = 2048;
constexpr int32_t kClusterBufferSize = 2 * kClusterSize;
constexpr int32_t kClusterDataSize = kClusterSize - 2;  // bytes 2-2047
constexpr int32_t kHighestCluster = 0x9C;               // second half of track 79
constexpr int32_t kFirstFileNumber = 0x01;
constexpr int32_t kLastFileNumber = 0x26;               // 38 file numbers

// Where cluster a lies: its track index, and the R of its first sector.
inline int32_t clusterTrack(int32_t a)
{
    return a / 2 + a % 2 + 1;
}

inline int32_t clusterFirstSector(int32_t a)
{
    return a % 2 == 1 ? 1 : 9;
}

// What the link byte of a cluster says, tested in this order.
enum class LinkKind {
    Empty,       // 0: no link (at a first cluster: no file under this number)
    EndMark,     // 0xF0-0xFF: the file's last cluster
    OutOfRange,  // 0x9D-0xEF: no such cluster
    Loop,        // a cluster this chain has visited already, the current one included
    Next,        // the next cluster of the file
};

const char* name(LinkKind kind);
/*
     The kind's identifier, as d88info's JSON and the page give how a chain
   ends: "empty_cluster", "end_mark", "invalid_link" (OutOfRange), "loop";
   "next" for Next. Every kind below has such a name, given here once: the
   identifiers are stable, lower case, words joined by '_', and never
   translated (the sentences people read are in the words library,
   d88/words.h).
*/

struct ClusterStep {
    int32_t cluster = 0;          // the cluster just read
    uint8_t link = 0;             // its link byte
    LinkKind kind = LinkKind::Empty;
    bool first = false;           // the first cluster of the file number
    bool whole = false;           // all 2,048 bytes of the cluster were read
    const uint8_t* data = nullptr;  // the file data in the cluster buffer (byte 2 on)
    int32_t dataLength = 0;       // bytes of file data the cluster holds: 2,046 for
                                  // Next, k * 256 - 2 for an end mark (0 for 0xF0),
                                  // 0 otherwise
};

class ChainWalk {
public:
    ChainWalk(D88Image& image, uint8_t* buffer);
    /*
         A walk over the current disk of image, reading clusters into buffer,
       which must hold kClusterBufferSize bytes; it clears them all. Both stay
       the caller's and must outlive the walk; the caller doesn't write into
       the buffer while it walks. The walk reads with the reader's sector range,
       which must be 1 to 16 (selectChainDisk sets it), and holds nothing
       but its position and the visited clusters (160 bytes).
    */

    void start(int32_t fileNumber);
    /*
         Begins the chain of fileNumber (1 to 156): clears the buffer's first
       2,048 bytes (cluster reads fill no more: the rest stays zero) and the
       set of visited clusters. Any other number gives an empty chain.
    */

    ClusterStep next();
    /*
         Reads the current cluster and classifies its link. On Next the walk
       moves on to the linked cluster; any other kind ends the chain, and
       calling next again repeats the last step. A cluster whose sectors are
       not all found leaves the rest of the buffer as it was: the bytes of the
       chain's previous cluster, or zeros at the first. Since a visited
       cluster ends the chain, a chain has at most 156 clusters.
    */

private:
    D88Image& image_;
    uint8_t* buffer_;
    int32_t current_ = 0;
    bool first_ = true;
    bool ended_ = false;
    ClusterStep last_;
    bool visited_[kHighestCluster + 1] = {};
};

// Follows the chain of fileNumber and hands every cluster of it to sink, a
// type with these members (no base class needed):
//
//   bool beginFile(int32_t fileNumber)  the chain has a file: its first
//                                       cluster's link is not 0. Return false
//                                       to skip the chain.
//   bool cluster(const ClusterStep&)    each cluster in chain order, the one
//                                       that ends the chain included. Return
//                                       false to abandon the rest of it.
//   void endFile(int32_t fileNumber)    after the last cluster handed over,
//                                       when beginFile returned true.
//
// extractFiles and mapChains run this very walk, and so does a caller that
// streams a file out as it is read. ClusterStep::data is valid only until
// the next step.
template <typename Sink>
void followChain(ChainWalk& walk, int32_t fileNumber, Sink& sink)
{
    walk.start(fileNumber);
    ClusterStep step = walk.next();
    if (step.kind == LinkKind::Empty)
        return;  // no file under this number
    if (!sink.beginFile(fileNumber))
        return;
    while (sink.cluster(step) && step.kind == LinkKind::Next)
        step = walk.next();
    sink.endFile(fileNumber);
}

// ---- Chains ----

bool selectChainDisk(D88Image& image, int32_t disk);
/*
     Makes disk current (D88Image::selectDisk) and sets the sector range to
   1 to 16, as every call below does first; returns what selectDisk
   returned. Without a disk every read finds nothing, so every chain is
   empty. For a caller that walks with ChainWalk itself.
*/

// Where a chain stopped and why: the kind of the link that ended it (EndMark,
// Empty, OutOfRange or Loop), the cluster it was read from (the chain's last)
// and that link byte. Every broken-chain message is made from one of these.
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

    bool operator==(const FileChain& o) const
    {
        return number == o.number && clusters == o.clusters && length == o.length && end == o.end &&
               whole == o.whole && firstShort == o.firstShort;
    }
};

// What the walk found at a cluster, over every chain that reached it.
struct ClusterRead {
    bool reached = false;
    bool whole = false;     // all 2,048 bytes were read (the first time reached)
    uint8_t link = 0;       // the link byte, as the first chain to reach it read it
    bool broken = false;    // a chain ends here without an end mark
    bool endMark = false;   // a chain ends here at an end mark
};

struct DiskChains {
    bool haveDisk = false;         // the disk could be selected
    std::vector<FileChain> files;  // the chains that have a file, by file number
    std::map<int32_t, std::vector<int32_t>> reachedBy;  // cluster -> file numbers
    std::vector<ClusterRead> reads = std::vector<ClusterRead>(kHighestCluster + 1);  // by cluster
};

DiskChains mapChains(D88Image& image, int32_t disk);
/*
     The chains of file numbers 1 to 38 on disk of image, walked exactly as
   the extraction walks them; leaves disk current with sectors 1 to 16. A
   disk that can't be selected gives an empty map with haveDisk false.
*/

std::vector<std::pair<int32_t, std::vector<int32_t>>> sharedClusters(const DiskChains& map);
/*
     The clusters that more than one file reaches, with those files.
*/

// ---- Files ----

// One file exactly as d88extract writes it: its chain, and its bytes (the
// data of each cluster up to the one that ends the chain, chain.length of
// them; a broken chain's file holds what came before the break).
struct DiskFile {
    FileChain chain;
    std::vector<uint8_t> bytes;
};

std::vector<DiskFile> extractFiles(D88Image& image, int32_t disk);
/*
     Every file of disk of image, in file-number order: the memory sink of
   the same walk that mapChains runs (the files are its chains, each with
   its bytes). Leaves disk current with sectors 1 to 16. At most 38 files of
   at most 156 * 2,046 bytes; empty when the disk can't be selected.
*/

std::string fileName(int32_t number);
/*
     The name of file number as the tools give it: three upper-case
   hexadecimal digits, "01A" for 0x1A. Any int32_t gives its "%03X" text.
*/

int32_t fileNumber(const std::string& name);
/*
     The file number a name says, back again: exactly three hexadecimal
   digits (either case) naming 1 to 38, or 0 for any other name.
*/

// Why a name is not that of an edited file (editedName), or None when it is.
enum class NameFault {
    None,
    NotNumbered,  // it doesn't have the shape of a file number's name
    OutOfRange,   // it has, but its three digits name no file: 000, 027 to FFF
};

const char* name(NameFault fault);
/*
     "none", "not_numbered", "out_of_range".
*/

// What the name of an edited file says.
struct EditedName {
    int32_t number = 0;      // the file number, 1 to 38; 0 when not taken
    bool renamed = false;    // taken, though not named exactly as fileName gives it
    NameFault fault = NameFault::None;  // why not taken (None when number != 0)

    bool taken() const { return number != 0; }
};

EditedName editedName(const std::string& name);
/*
     The file number of an edited file named name (a file's own name, with
   no directory), as d88insert takes its files and the page its picks and
   the entries of a zip. A file leaves d88extract named by its number, and
   may come back renamed on its way: an editor adds an extension, a browser
   or Windows a count to a second copy. So these names are taken, HHH being
   three hexadecimal digits (either case) naming 1 to 38, K one to four
   decimal digits, EXT one or more bytes none of which is '.':

     HHH           the name d88extract gives (renamed false, even for
                   lower-case digits: fileNumber takes it as it is)
     HHH.EXT       003.txt, 003.bin
     HHH (K)       003 (1)
     HHH (K).EXT   003 (1).txt

   Any other name gives number 0 and the fault: OutOfRange when it has one
   of these shapes but HHH names no file (000, 027, 03A.txt, FFF (2)), and
   NotNumbered otherwise, among them a hidden file (.003, the name starts
   with '.'), four digits (0003), a name with two extensions (003.txt.bak,
   a copy kept aside: taking it would put an old version back), an empty
   extension (003.), a count without its space (003(1)) or with anything
   but digits, and text before the digits (file003). Bytes past ASCII
   are compared as they are: full-width digits are no digits. The result
   depends on name alone.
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

const char* name(ClusterState state);
/*
     "unreadable", "broken", "shared", "end", "file", "free", "orphan".
*/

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

DiskMap mapClusters(D88Image& image, int32_t disk, const DiskChains& chains);
/*
     The facts of every cluster of disk of image, from chains (which
   mapChains made for this disk). A cluster that no chain reached is read
   once, as the extraction reads the first cluster of a file (from a cleared
   buffer), for its link byte and whether it is whole; the others are taken
   from the walk as it was. Leaves disk current with sectors 1 to 16.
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
constexpr size_t kMaxRuns = 64;  // R runs kept: more than a listing can show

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

// Which C and H a track's IDs carry, for its index t in the track table.
enum class SideRule {
    TwoSided,    // C = t / 2, H = t % 2: what the extraction expects
    SingleSided, // C = t, H = 0: how single-sided disks are written
    Other,
};

const char* name(SideRule rule);
/*
     "two_sided", "single_sided", "other".
*/

// What d88info flags a track for, in this order.
enum class TrackFlag {
    ChMismatch,      // some IDs name a C or H other than the disk's side rule gives
    DuplicateIds,    // an ID is stored twice
    MixedSizeCodes,  // the records mix size codes
    CutShort,        // the file ends inside the listing
};

const char* name(TrackFlag flag);
/*
     "ch_mismatch", "duplicate_ids", "mixed_size_codes", "cut_short".
*/

std::vector<TrackFlag> trackFlags(const TrackSummary& summary, int32_t track, bool singleSided);
/*
     The flags of a track with this summary at index track, in the order of
   TrackFlag, on a disk that is single-sided (Layout::singleSided) or not: its
   IDs are checked against C = track, H = 0 on a single-sided disk (where
   track 0 may follow either rule), against C = track / 2, H = track % 2
   otherwise.
*/

SideRule sideRule(const TrackSummary& summary, int32_t track);
/*
     The rule that every ID of a track with this summary follows, at index
   track; TwoSided where both hold (track 0).
*/

// Lists the tracks of the current disk, into a buffer of its own that
// grows with the longest listing (16 bytes a record: 1 KiB for a track of
// 64 records or fewer, at most 65,536 records, 1 MiB), one track at a time.
// It keeps the summaries it made (at most about 1.5 KB each: see
// TrackSummary), keyed by file position, so one reader serves every disk of
// an image. Make one for each image opened.
class TrackReader {
public:
    explicit TrackReader(D88Image& image);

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

const char* name(Fit fit);
/*
     "fits", "partly", "no".
*/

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

const char* name(GapKind kind);
/*
     "none", "no_data_tracks", "single_sided", "mixed_sizes", "sector_size",
   "sector_count", "numbering", "other_side", "nothing_whole", "missing".
*/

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

Layout judgeLayout(D88Image& image, int32_t disk, TrackReader& reader);
/*
     Whether disk of image has the layout the extraction reads:
   tracks 2 to 79, each holding sectors R 1 to 16 of size code 1 with
   C = track / 2 and H = track % 2, each found whole (256 bytes) by the
   reader, exactly as the extraction looks for them. The disk's own scheme is
   taken from its tracks: the shape (number of records, size code, R range,
   side rule) that most of its tracks share (the first such track decides a
   tie). If that is the expected one,
   the disk fits, or fits partly when some of those sectors aren't found;
   otherwise it does not fit, and the gap names the main difference. Lists
   tracks through reader, which must read image. Leaves disk current with
   sectors 1 to 16; a disk that can't be selected does not fit (its tracks
   2 to 79 are missing).
*/

// ---- Putting files back ----

// The most a chain yields: every cluster of a disk, the last with end mark FF
// (its bytes past the cluster are zeros). A file larger than this is refused
// (TooLarge); a reader of files may stop reading a file past it.
constexpr int64_t kMostFileBytes = int64_t{kHighestCluster - 1} * kClusterDataSize + 15 * 256 - 2;
constexpr int32_t kFirstFreeCluster = kLastFileNumber + 1;  // 0x27

// Whether a file put back is text in the wrong encoding: the programs of
// these disks read Shift_JIS, so a text edited elsewhere and saved as UTF-8
// goes in garbled for them. Facts of the bytes alone, without a language:
constexpr int32_t kFewCharacters = 2;

size_t utf8SequenceAt(const uint8_t* bytes, size_t count);
/*
     The length of the valid UTF-8 sequence that starts at bytes (count
   bytes there): 1 for an ASCII byte, 2 to 4 for a whole multi-byte
   sequence; 0 for none (count 0, a byte that starts nothing, a sequence cut
   short, an overlong form, a surrogate, anything past U+10FFFF).
*/

size_t paddingLength(const uint8_t* bytes, size_t count);
/*
     The length of the padding the count bytes at bytes end in: the trailing
   run of 00 and 1A bytes (in any mix), as a chain's last sectors are filled
   and a text's end is marked; 0 when the last byte is neither. Everything
   before it is the file's content. The bytes stay the caller's.
*/

bool readsAsUtf8Text(const std::vector<uint8_t>& bytes);
/*
     Whether bytes read as UTF-8 text: before their padding (paddingLength:
   the trailing run of 00 and 1A bytes) they hold
   no NUL, are valid UTF-8 (no overlong form, no surrogate, nothing past
   U+10FFFF) and hold at least kFewCharacters multi-byte sequences (ASCII
   alone reads the same either way).
*/

bool readsAsShiftJisText(const std::vector<uint8_t>& bytes);
/*
     Whether bytes read as Shift_JIS text: their text (the bytes before the
   first 00 or 1A, where a text on these disks ends; the rest of its last
   sector is whatever was there) is not valid UTF-8, and holds at least
   kFewCharacters double-byte characters, read from its start (a lead byte
   81-9F or E0-FC and a trail byte 40-7E or 80-FC).
*/

bool garbledByUtf8(const std::vector<uint8_t>& put, const std::vector<uint8_t>& onDisk);
/*
     readsAsUtf8Text(put) and readsAsShiftJisText(onDisk): the file put
   back reads as UTF-8 text where the file on the disk read as Shift_JIS
   text. planInsert notes it for each file it plans (FilePlan::garbled);
   it changes nothing else: the file goes in as it is.
*/

// A file to put back into the chain of its number (1 to 38).
struct InsertFile {
    int32_t number = 0;
    std::vector<uint8_t> bytes;
};

// One file's place on the disk.
struct FilePlan {
    int32_t number = 0;
    int64_t length = 0;              // its own bytes, before the padding
    std::vector<uint8_t> stored;     // its bytes as stored, padding (zeros) included
    std::vector<int32_t> clusters;   // the new chain
    uint8_t endMark = 0xF0;
    std::vector<int32_t> dropped;    // clusters of the old chain it no longer reaches
    std::vector<int32_t> allocated;  // free clusters it takes (with allocate)
    bool garbled = false;            // it reads as UTF-8 text where the file on the
                                     // disk read as Shift_JIS (garbledByUtf8)
};

enum class RefusalKind {
    NoFile,         // no file under this number (its first cluster's link is 0)
    NoEndMark,      // its chain has no end mark: end says where it broke
    ShortCluster,   // cluster of its chain can't be read whole (a sector of it
                    // missing or short); end says how the chain ends
    TooLarge,       // larger than a disk can hold
    TailNotZero,    // same length, but its end mark (endMark, 0xF9 to 0xFF)
                    // yields bytes past its last cluster, which must be zeros
    NeedsClusters,  // it needs `needed` clusters and its chain has `held`
                    // (allocate would let it take free ones)
    NotEnoughFree,  // it needs `needed`, its chain has `held` and `free` are free
    Conflict,       // files number and other would write different bytes
                    // into cluster, the first such of the pair
};

const char* name(RefusalKind kind);
/*
     "no_file", "no_end_mark", "short_cluster", "too_large", "past_cluster",
   "needs_clusters", "not_enough_free", "conflict".
*/

struct Refusal {
    int32_t number = 0;
    RefusalKind kind = RefusalKind::NoFile;
    ChainEnd end;         // NoEndMark, ShortCluster
    int32_t cluster = 0;  // ShortCluster, Conflict
    uint8_t endMark = 0;  // TailNotZero
    int64_t needed = 0;   // NeedsClusters, NotEnoughFree
    int64_t held = 0;
    int64_t free = 0;     // NotEnoughFree
    int32_t other = 0;    // Conflict
};

// A file that was not given whose content changes all the same, because its
// chain meets that of a planned one: the first cluster where what it reads
// changes, and the file that writes there.
struct SharedChange {
    int32_t number = 0;
    int32_t cluster = 0;
    int32_t by = 0;
};

// Bytes to put at a file position of the image.
struct Patch {
    int64_t position = 0;
    std::vector<uint8_t> bytes;
};

struct InsertPlan {
    std::vector<FilePlan> files;      // the files that go in, by number
    std::vector<Refusal> refusals;    // by number, then the conflicts by pair
    std::vector<SharedChange> shared; // when nothing was refused
    std::vector<Patch> patches;       // when nothing was refused: in ascending cluster order
    int32_t unplaced = 0;             // a cluster whose sectors the reader no longer
                                      // finds where the patches go (then no patches)
    std::vector<DiskFile> before;     // the disk's chains as planned, for checkInsert

    bool goes() const { return refusals.empty(); }
};

InsertPlan planInsert(D88Image& image, int32_t disk, const std::vector<InsertFile>& files,
                      bool allocate);
/*
     Where each of files (distinct numbers, ascending; another number is
   refused as NoFile) goes on disk of image, and what else changes with it.
   Writes nothing, anywhere. A file goes into the chain of its number: of the
   same length, the chain keeps its clusters and end mark; otherwise it takes
   the fewest clusters, then the fewest sectors of the last, that hold it
   (zeros pad it), from its own chain in order, and with allocate from the
   free clusters (0x27 to 0x9C, reached by no chain, read whole, link byte 0),
   lowest first, in file-number order. Files refused take none.
     Every file is either planned or refused; the patches come out only when
   nothing was refused and every cluster written was found. Leaves disk
   current with sectors 1 to 16.
*/

std::vector<uint8_t> patchedImage(const D88Image& image, const InsertPlan& plan);
/*
     The new image: the bytes image holds (D88Image::bytes()) with plan's
   patches applied, as large as the old one. Empty when the reader doesn't
   hold its bytes (it reads from a path: apply plan.patches to a copy of the
   file instead), when the plan has no patches, or when a patch lies past
   the end of the bytes (a plan made for another image). image is not changed.
*/

enum class CheckKind {
    Ok,
    Unreadable,   // the new image has no such disk
    NotAsPlanned, // file number does not come back as planned
    OtherChanged, // file number, not given, does not come back as it was
    Unplaced,     // the plan's cluster `number` is no longer where the reader
                  // finds its sectors (InsertPlan::unplaced): nothing was written
};

const char* name(CheckKind kind);
/*
     "ok", "unreadable", "not_as_planned", "other_changed", "unplaced".
*/

struct InsertCheck {
    CheckKind kind = CheckKind::Ok;
    int32_t number = 0;
    bool ok() const { return kind == CheckKind::Ok; }
};

InsertCheck checkInsert(D88Image& written, int32_t disk, const InsertPlan& plan);
/*
     Reads disk of the new image written back with the same walk: every
   planned file must come back as stored (its clusters, its bytes, its end
   mark), and every other file whose chain shares no cluster with a planned
   one as it was in plan.before (its clusters, bytes and the link that ends
   it). The first that doesn't is the result. Leaves disk current with
   sectors 1 to 16. A failed read of a path-opened image shows in
   written.readError(), which the caller checks. Never Unplaced: that is
   found before anything is written (InsertPlan::unplaced).
*/

// Files put back into an image held in memory, all in one call.
struct InsertResult {
    InsertPlan plan;
    InsertCheck check;           // when the plan goes: how the new image read back
    std::vector<uint8_t> image;  // the new image, only when it read back as planned

    bool written() const { return !image.empty(); }
};

InsertResult insertInMemory(D88Image& image, int32_t disk, const std::vector<InsertFile>& files,
                            bool allocate);
/*
     Plans files into disk of image as planInsert does; when nothing is
   refused, makes the new image (patchedImage), opens it in a reader of its
   own and checks it (checkInsert). image field of the result: the new image,
   as large as the old one, when it reads back as planned; empty when a file
   was refused (plan.goes() false), when a cluster written is no longer
   where it was (check Unplaced, with its number), when image doesn't hold
   its bytes (check Unreadable: it reads from a path), or when the check
   fails (check says why). image is not changed; leaves disk current with
   sectors 1 to 16.
*/

}  // namespace d88

#endif /* D88_FILES_H */
