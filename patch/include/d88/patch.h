/* d88/patch.h -- patches that follow the files: a change to the files of a
  disk (d88/files.h) recorded file by file, so that it applies to any dump of
  the same disk, whatever order its tracks and sectors are stored in, and
  whatever else differs on it, as long as the files it changes hold what they
  held when the patch was made.

  A files patch holds, for each file it changes: its number, the length and
  CRC-32 of its bytes before (the source) and after (the target, as the
  edited image yields it, padding and all), and a BPS patch from the one to
  the other. For data the chains don't reach (a loader on cylinder 0, say) it
  holds sector records: where the sector is (its track index and ID), the
  CRC-32 of its old bytes, and its new bytes.

  The patch file (version 1), every number little-endian:

      offset  size  what
      0       8     "D88PATCH"
      8       1     the version: 1
      9       4     the length of the body, inflated (at most kMostPatchBody)
      13      n     the body, deflated (raw deflate, RFC 1951)
      13 + n  4     the CRC-32 of every byte before it

  The body, its numbers written as BPS writes them (bpsNumber):

      number   the count of files, then for each, by ascending number:
        number   the file number, 1 to 38
        number   the source length, then 4 bytes: its CRC-32
        number   the target length, then 4 bytes: its CRC-32
        number   the length of its BPS patch, then that patch
      number   the count of sectors, then for each, by ascending track index,
               then in the order the original disk stores them:
        number   the track index, 0 to 163
        4 bytes  C, H, R, N
        number   the data length, then 4 bytes: the CRC-32 of the old data
        n bytes  the new data, as many as the data length

  Applying a patch is putting files back (planInsert) with the target
  bytes: same lines, same refusals, same check of the new image read back.

  Like the files library, this one does no I/O and makes no text (the words
  library, d88/words.h, words its facts); results are plain values the
  caller owns. Deflating is zlib's in a native build, the page's own in the
  page (patchesDeflate says whether a build has it at all).
*/

#ifndef D88_PATCH_H
#define D88_PATCH_H

#include "d88/d88image.h"
#include "d88/files.h"
#include "d88/hash.h"  // crc32

#include <cstddef>
#include <cstdint>
#include <vector>

namespace d88 {

// ---- BPS ----

void bpsNumber(std::vector<uint8_t>& out, uint64_t value);
/*
     Appends value to out as BPS writes its numbers (and the body of a patch
   file its own): 7 bits a byte, the least significant group first, the top
   bit set on the last byte only, and every byte after the first standing for
   one more than its bits say, so that each number has exactly one form: 0 is
   0x80, 127 is 0xFF, 128 is 0x00 0x80, 16,511 is 0x7F 0xFF, 16,512 is
   0x00 0x00 0x80.
*/

constexpr uint64_t kMostBpsNumber = uint64_t{1} << 63;

bool readBpsNumber(const uint8_t* bytes, size_t count, size_t& at, uint64_t& value);
/*
     Reads the number that starts at bytes[at] and ends before bytes[count]
   into value, and moves at past it. False, with at and value unchanged, when
   the number runs past count, or is larger than kMostBpsNumber, or takes more
   than 9 bytes: no number read this way overflows.
*/

// Why a BPS patch doesn't apply, the first of these found.
enum class BpsFault {
    None,
    NotBps,        // it does not start with "BPS1"
    Cut,           // it ends before its last action, or its numbers run past it
    PatchCrc,      // its own CRC-32 is not that of its bytes
    SourceLength,  // it was made for a source of another length
    SourceCrc,     // ... or of other bytes
    TooLarge,      // its target is larger than the limit given
    BadAction,     // an action reads or writes past its source or target
    TargetCrc,     // the target made is not the one it was made for
};

const char* name(BpsFault fault);
/*
     "none", "not_bps", "cut", "patch_crc", "source_length", "source_crc",
   "too_large", "bad_action", "target_crc"; like every name() here, "?" for
   a value that is no kind.
*/

// A BPS patch's header and footer, read without applying it.
struct BpsInfo {
    BpsFault fault = BpsFault::None;  // NotBps, Cut or PatchCrc; None: the rest is read
    uint64_t sourceLength = 0;
    uint64_t targetLength = 0;
    uint32_t sourceCrc = 0;
    uint32_t targetCrc = 0;
    size_t actions = 0;  // where its actions start, past the metadata
};

BpsInfo readBpsInfo(const uint8_t* patch, size_t patchCount);
/*
     The lengths and CRC-32s the BPS patch says of its source and target, its
   own CRC-32 checked: what a reader of the patch file checks of each file's
   BPS before it keeps it. Its actions are not read.
*/

std::vector<uint8_t> makeBps(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target);
/*
     A BPS patch (no metadata) that makes target from source: source reads
   where the bytes stay in place, copies from anywhere in source or in target
   made so far where a run of bytes recurs, the rest carried in the patch.
   Deterministic: the same two files always give the same bytes. Time about
   linear in the sizes for files of a disk (at most kMostFileBytes).
*/

struct BpsResult {
    BpsFault fault = BpsFault::None;
    std::vector<uint8_t> target;  // when fault is None
};

BpsResult applyBps(const uint8_t* patch, size_t patchCount, const uint8_t* source, size_t sourceCount,
                   uint64_t largestTarget);
/*
     The target the BPS patch makes from source, every CRC checked; a target
   larger than largestTarget is refused (TooLarge) before anything is
   allocated for it.
*/

// ---- Whole-image patches ----

// What a patch of a whole image file is, from its first bytes.
enum class ImagePatchKind {
    None,  // neither
    Ips,   // "PATCH" ... "EOF" (with the optional 3-byte length after it)
    Bps,   // "BPS1"
};

ImagePatchKind imagePatchKind(const uint8_t* bytes, size_t count);
/*
     Ips for bytes that start with "PATCH", Bps for "BPS1", None for the
   rest; and None too for those that start so but don't read as that patch
   (an IPS whose records don't run to "EOF", a BPS whose own CRC-32 is
   wrong) and that look like a D88 image (lookOf, on all count bytes): a disk
   may be named "PATCH..." or "BPS1...". A damaged patch that is no image
   stays Ips or Bps, for applyIps or applyBps to say what is wrong with it.
*/

// Why an IPS patch doesn't apply.
enum class IpsFault {
    None,
    NotIps,    // it does not start with "PATCH"
    Cut,       // a record or the end mark is cut short, or bytes follow the end
    TooLarge,  // it writes past largestTarget
};

const char* name(IpsFault fault);
/*
     "none", "not_ips", "cut", "too_large".
*/

struct IpsResult {
    IpsFault fault = IpsFault::None;
    std::vector<uint8_t> target;
};

IpsResult applyIps(const uint8_t* patch, size_t patchCount, const uint8_t* source, size_t sourceCount,
                   uint64_t largestTarget);
/*
     source with the IPS patch's records written into it (a run record for a
   length of 0), grown where a record writes past its end, then cut to the
   length after "EOF" when the patch gives one.
*/

// ---- Files patches ----

constexpr uint8_t kPatchMagic[8] = {'D', '8', '8', 'P', 'A', 'T', 'C', 'H'};
constexpr int32_t kPatchVersion = 1;
constexpr int32_t kPatchHeaderSize = 13;
constexpr uint32_t kMostPatchBody = 32u << 20;  // 32 MiB: far past 38 files and every other sector

// One file's change.
struct FileChange {
    int32_t number = 0;
    int64_t sourceLength = 0;
    uint32_t sourceCrc = 0;
    int64_t targetLength = 0;
    uint32_t targetCrc = 0;
    std::vector<uint8_t> bps;  // source to target

    bool operator==(const FileChange& o) const;
};

// One sector's new bytes, for data the chains don't reach.
struct SectorChange {
    int32_t track = 0;  // index in the track table
    int32_t c = 0, h = 0, r = 0, n = 0;
    uint32_t oldCrc = 0;         // of its data before, as long as bytes
    std::vector<uint8_t> bytes;  // its data after

    bool operator==(const SectorChange& o) const;
};

struct FilesPatch {
    std::vector<FileChange> files;      // by ascending number, distinct
    std::vector<SectorChange> sectors;  // by ascending track

    bool operator==(const FilesPatch& o) const { return files == o.files && sectors == o.sectors; }
};

bool patchesDeflate();
/*
     Whether this build can write and read patch files: false in a build
   without a deflate (then writePatch gives nothing and readPatch says
   NoDeflate).
*/

std::vector<uint8_t> patchBody(const FilesPatch& patch);
std::vector<uint8_t> writePatch(const FilesPatch& patch);
/*
     The body, as the top of this file lays it out; the patch file, whose
   body is patchBody(patch), deflated. The same patch always gives the same
   bytes in one build; empty when the build has no deflate or the body would
   be larger than kMostPatchBody.
*/

// Why bytes are not a patch file that this library reads.
enum class PatchFault {
    None,
    NotPatch,   // it does not start with "D88PATCH", or its version is 0
    Version,    // a later version (the one it has in PatchRead::version)
    Cut,        // shorter than its header and CRC
    PatchCrc,   // its CRC-32 is not that of its bytes
    TooLarge,   // its body would be larger than kMostPatchBody
    Body,       // the body doesn't inflate to its length, or doesn't read as a
                // body: a number or record runs past it, a file number outside
                // 1 to 38 or not ascending, a length past kMostFileBytes, a
                // file's BPS that doesn't say its file's lengths and CRCs (or
                // whose own CRC-32 is wrong), a track past 163 or before the
                // one of the record before, a sector of more than 65,535
                // bytes, bytes left over
    NoDeflate,  // this build can't inflate (patchesDeflate)
};

const char* name(PatchFault fault);
/*
     "none", "not_patch", "version", "cut", "patch_crc", "too_large", "body",
   "no_deflate".
*/

struct PatchRead {
    PatchFault fault = PatchFault::None;
    int32_t version = 0;
    FilesPatch patch;  // when fault is None
};

PatchRead readPatch(const uint8_t* bytes, size_t count);
PatchRead readPatchBody(const uint8_t* body, size_t count);
/*
     A patch file read and checked whole, in the order of PatchFault but
   Cut before Version, and NoDeflate just before the body is inflated; a body
   alone (as patchBody makes it), with the same checks of it (version is then
   kPatchVersion). Every count and length is checked against the bytes left
   before anything is allocated for it, and a body length more than deflate
   can make of the bytes there (1,032 to 1) is Body: a malformed patch never
   has more allocated than its own bytes allow. The sector's N is any byte:
   it names the sector, whatever its data length. patch is empty unless
   fault is None.
*/

// ---- Making a patch ----

// Why no patch is made, the first of these found.
enum class CreateFaultKind {
    None,
    NoOriginal,   // the original image has no such disk
    NoEdited,     // the edited image has no such disk
    NoChange,     // no file and no sector differs
    FileGone,     // file `number` is on the original and not on the edited disk
    NewFile,      // file `number` is on the edited disk and not on the original
    Layout,       // track `track` holds other sectors (IDs or data sizes) on the two
    Refused,      // putting the edited files into the original is refused: `refusal`
    NotSame,      // ... or doesn't give the edited file `number` (check.number)
};

const char* name(CreateFaultKind kind);
/*
     "none", "no_original", "no_edited", "no_change", "file_gone", "new_file",
   "layout", "refused", "not_same".
*/

struct CreateFault {
    CreateFaultKind kind = CreateFaultKind::None;
    int32_t number = 0;  // FileGone, NewFile, NotSame
    int32_t track = 0;   // Layout
    Refusal refusal;     // Refused
};

struct PatchMade {
    CreateFault fault;
    FilesPatch patch;  // when fault is None
    // Sectors of clusters that no chain reaches, on either disk, whose bytes
    // differ: left out of the patch (they are no file's, and another dump may
    // use them for its own).
    int32_t leftOut = 0;

    bool made() const { return fault.kind == CreateFaultKind::None; }
};

PatchMade makePatch(D88Image& original, int32_t originalDisk, D88Image& edited, int32_t editedDisk);
/*
     The patch that makes the files of editedDisk of edited from those of
   originalDisk of original: every file whose bytes differ, and every sector
   outside the clusters 1 to 0x9C (the tracks before and past them, sectors
   of another shape) whose bytes differ. Then the patch is applied to the
   original in memory (planPatch), and must give every edited file: a change
   that putting files back can't make is refused here, not where the patch
   is applied. The original must hold its bytes (D88Image::openBytes or
   openView); both images are read, never changed.

     The two disks must have the same layout: every track index (0 to 163)
   lists the same records on both, by ID and data size, in any order (two
   dumps of one disk may store them otherwise); else Layout names the first
   track that doesn't. A record's bytes are those the reader finds (the
   first record of its ID). A sector of the clusters (track index 2 to 79,
   C and H of its track, N 1, R 1 to 16) is never recorded: its bytes are
   a file's, which the file's change says, or, in a cluster that no chain
   reaches on either disk, no file's: those are counted in leftOut (also
   with NoChange), since another dump may hold its own bytes there. The
   first of FileGone and NewFile by number is found before the sectors are
   compared; a fault leaves the patch empty.
*/

// ---- Applying a patch ----

// Why a disk doesn't take a patch: the first file (or sector) that differs.
enum class MismatchKind {
    None,
    NoFile,          // no file under number on the disk
    Length,          // the file is `found` bytes long, the patch was made for `expected`
    Crc,             // same length, other bytes: CRC-32 foundCrc, the patch's expectedCrc
    Patched,         // the file already holds the patch's target
    NoSector,        // the sector (track, c, h, r, n) isn't on the disk
    SectorLength,    // it holds `found` bytes, the patch was made for `expected`
    SectorCrc,       // its bytes differ: foundCrc, expectedCrc
    SectorPatched,   // it already holds the patch's new bytes
    BadBps,          // the file's BPS doesn't make its target: bps says why
    SectorInFile,    // the sector lies in cluster `cluster`, which the patched file
                     // `number` is written into (a patch made by makePatch never
                     // holds one: only a crafted patch can)
};

const char* name(MismatchKind kind);
/*
     "none", "no_file", "length", "crc", "patched", "no_sector",
   "sector_length", "sector_crc", "sector_patched", "bad_bps",
   "sector_in_file".
*/

struct Mismatch {
    MismatchKind kind = MismatchKind::None;
    int32_t number = 0;  // the file's
    int32_t track = 0, c = 0, h = 0, r = 0, n = 0;  // the sector's
    int64_t expected = 0, found = 0;
    uint32_t expectedCrc = 0, foundCrc = 0;
    BpsFault bps = BpsFault::None;
    int32_t cluster = 0;  // SectorInFile
};

struct PatchPlan {
    int32_t disk = -1;                // the disk that takes the patch; -1: none does
    int32_t disks = 0;                // how many disks were looked at (0: the image has
                                      // no disk, or not the one asked for)
    int32_t closest = -1;             // when disk is -1: the disk looked at, or the one
                                      // that matched most (the first on a tie)
    Mismatch mismatch;                // ... and why it doesn't take the patch
    int32_t already = 0;              // when disk is -1 for Patched: every file and sector
                                      // of the patch already holds its target
    std::vector<InsertFile> targets;  // the files the patch makes, by number
    InsertPlan plan;                  // planInsert's, with allocate, for targets
    std::vector<Patch> sectors;       // the sector records' bytes, where the reader finds them
    std::vector<SectorChange> records;  // the patch's sector records, in its order (for
                                        // checkPatch and the words)

    bool goes() const { return disk >= 0 && plan.goes() && plan.unplaced == 0; }
};

PatchPlan planPatch(D88Image& image, const FilesPatch& patch, int32_t disk);
/*
     Where the patch goes on image: on disk (0 or more), or with disk -1 on
   the first disk of image whose files and sectors all match the patch's
   sources. Then its targets are made and planned as d88insert plans them,
   taking free clusters only where a file needs more than its chain has.
   Writes nothing. Leaves the chosen disk current with sectors 1 to 16.

     A disk matches when every file of the patch has its source's length
   and CRC-32 and every sector record is found with its old data's length
   and CRC-32. With disk -1 the disks are looked at in order and the first
   that matches is taken; when none does, closest is the one with the most
   files and sectors that hold their source or target (the first on a tie),
   and mismatch its first file that differs, by number, else its first
   sector; already is 1 when every one of them holds its target. A disk past
   the image's gives disks 0 and no mismatch. A target that its BPS patch
   doesn't make with the length and CRC-32 the patch says is BadBps; a
   sector record that lies in a sector of a cluster the plan writes is
   SectorInFile (then the plan is empty). A patch built in code is checked
   as one read from a file: IDs, tracks and lengths out of range find no
   sector, file numbers out of range no file.
*/

struct PatchCheck {
    InsertCheck files;         // checkInsert's
    bool sectorsOk = true;     // every sector record reads back as written
    Mismatch sector;           // the first that doesn't
    bool ok() const { return files.ok() && sectorsOk; }
};

PatchCheck checkPatch(D88Image& written, const PatchPlan& plan);
/*
     Reads the new image back: every patched file as planned, every other
   file as it was (checkInsert), and every sector record's new bytes.
*/

std::vector<Patch> patchPatches(const PatchPlan& plan);
/*
     Every write the plan makes into a copy of the image: the files'
   patches, then the sectors'.
*/

// A patch applied to an image held in memory, all in one call.
struct PatchApplied {
    PatchPlan plan;
    PatchCheck check;
    std::vector<uint8_t> image;  // the new image, only when it read back as planned

    bool written() const { return !image.empty(); }
};

PatchApplied applyInMemory(D88Image& image, const FilesPatch& patch, int32_t disk);
/*
     planPatch, then the new image made from image's bytes, reopened and
   checked (checkPatch). image must hold its bytes; it is not changed.
*/

}  // namespace d88

#endif /* D88_PATCH_H */
