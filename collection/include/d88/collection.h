/* d88/collection.h -- a whole collection of images at once: the library
  beside the files library (d88/files.h) that finds every image under a list
  of paths (image files, directories walked recursively and, where it is
  built with libarchive, the members of archives) and gives the facts of
  each disk, for a command line or a scanner. It prints nothing: every
  result is a plain value, every problem a kind.

  The steps: findInputs turns the paths given into inputs, in a fixed order
  (each path in the order given; a directory's entries sorted by their names'
  bytes, directories walked as they come). readInput reads one input
  whole into memory, judges it (D88Image::look), and gives its disks' facts
  (diskFacts), or, for an archive, each member's; it keeps no state, so
  inputs may be read by several threads at once (inOrder runs them so and
  hands the results over in the order of the inputs).

  Names. An input's shown name is the path as given, then '/' and each
  directory entry's name below it (as the file system holds it: UTF-8 on
  Windows, bytes elsewhere), given as escapedText gives it: bytes that are
  no UTF-8 (a name in Shift_JIS bytes on Linux) as \xNN escapes, so that
  every shown name leads back to one file. A member of an archive is
  ARCHIVE//MEMBER: the archive's shown name, two slashes, and the member's
  path inside it as UTF-8 (memberName for a name whose encoding the archive
  doesn't give; distinctMemberName when an earlier member has the same
  path). A member of an archive inside an archive is
  OUTER//INNER//MEMBER. Two slashes never occur in a path that a directory
  walk makes, so the convention can't be mistaken for one.

  Bounds. An input is read whole, at most kLargestInput bytes (2 GiB): a
  larger one is refused (Problem::TooLarge), so a run holds at most one
  image per thread at a time, and its facts; the facts of a disk are a few
  numbers. A directory walk follows symbolic links to directories but never
  one that leads back to a directory being walked (Problem::Loop), and goes
  at most kDeepestWalk levels deep. An archive is read within ArchiveBounds:
  each member's ratio (memberRefusal), the members' total (archiveTotal),
  its entries (kMostEntries), one archive inside another at most; memory
  that runs out is a result too (Problem::OutOfMemory), never an abort.

  Failure is a result: a path that can't be opened or read, a directory
  that can't be listed, a file that is no D88 image, each comes back as an
  input or a result with its Problem and errno; the walk goes on.
*/

#ifndef D88_COLLECTION_H
#define D88_COLLECTION_H

#include "d88/d88image.h"
#include "d88/files.h"
#include "d88/hash.h"
#include "d88/words.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace d88 {

constexpr int64_t kLargestInput = int64_t{1} << 31;  // bytes of an input read whole: 2 GiB
constexpr int32_t kDeepestWalk = 64;                 // directory levels below a path given
constexpr int64_t kLargestRatio = 100;               // a member's bytes per byte compressed, at most
constexpr int64_t kRatioFloor = int64_t{16} << 20;   // bytes of a member never refused for its ratio
constexpr int64_t kLargestTotalRatio = 1000;         // an archive's members' bytes together per byte of it
constexpr int64_t kTotalFloor = int64_t{256} << 20;  // bytes of an archive's members never refused together
constexpr int64_t kLargestTotal = int64_t{64} << 30; // bytes of an archive's members together, at most
constexpr int64_t kMostEntries = 100000;             // entries of an archive read (files, directories)

// How far an archive is read: the bounds above, which a test may lower.
struct ArchiveBounds {
    int64_t ratio = kLargestRatio;
    int64_t ratioFloor = kRatioFloor;
    int64_t totalRatio = kLargestTotalRatio;
    int64_t totalFloor = kTotalFloor;
    int64_t total = kLargestTotal;
    int64_t entries = kMostEntries;
};

// The facts of one disk, the same as d88info --json --chains gives for it.
struct DiskFacts {
    int32_t index = 0;
    bool readable = false;    // its header can be read; nothing else is set otherwise
    uint32_t size = 0;        // its size field
    std::string name;         // the name's bytes, up to the first NUL
    int32_t mediaType = 0;
    Layout layout;            // its layout verdict and why (judgeLayout)
    int32_t tracks = 0;       // tracks present
    int32_t files = 0;        // chains that hold a file (mapChains)
    int64_t bytes = 0;        // the lengths of those files, added
    int32_t broken = 0;       // chains that end without an end mark
    int32_t shared = 0;       // clusters that more than one file reaches
};

std::vector<DiskFacts> diskFacts(D88Image& image);
/*
     The facts of every disk of image, in order, as d88info reports them
   with --json --chains: a disk whose header can't be read is there with
   readable false. Leaves the last disk current.
*/

// What is wrong with an input, or a member of an archive.
enum class Problem {
    None,         // it was read: an image (perhaps of no disk)
    CantOpen,     // it can't be opened, or a directory can't be listed (error)
    CantRead,     // a read failed (error)
    NotAFile,     // in a directory: neither a file nor a directory (a FIFO, a device)
    Loop,         // a link to a directory that is being walked
    TooDeep,      // a directory more than kDeepestWalk levels below the path given
    TooLarge,     // more than kLargestInput bytes
    NotImage,     // no D88 image, nor an archive this build reads (look)
    Archive,      // an archive that can't be read on: damaged, or a kind refused (error holds the text)
    NestedTooDeep,// an archive inside an archive inside an archive
    UnsafeName,   // a member name with "..", an absolute path, a NUL or control byte
    Ratio,        // a member that expands more than kLargestRatio times
    Empty,        // an archive with no member that is a file, a directory with no entry
    TooMuch,      // an archive whose members together expand past archiveTotal: the rest not read
    TooMany,      // an archive of more than kMostEntries entries: the rest not read
    OutOfMemory,  // memory ran out while it was read; the run goes on with the next input
};

const char* name(Problem problem);
/*
     "none", "cant_open", "cant_read", "not_a_file", "loop", "too_deep",
   "too_large", "not_image", "archive", "nested_too_deep", "unsafe_name",
   "ratio", "empty", "too_much", "too_many", "out_of_memory".
*/

// ---- The rules of members and walks ----
//
// What a reader of an archive decides of a member before it reads it (its
// name, whether it is refused), and how deep a walk goes: the same calls for
// the archives read here and the zips the page reads itself.

std::string escapedText(const std::string& bytes);
/*
     bytes as text that can be matched back to them: each valid UTF-8
   character as it is, each other byte as "\\xNN" (a backslash, 'x', and
   the byte in two upper-case hex digits). A backslash that is itself
   followed by 'x' and two upper-case hex digits is written "\\x5C", so that
   every "\\xNN" in the text is an escape and every other backslash is one
   of the name's. Valid UTF-8 with no such backslash comes back unchanged.
   The shown names of files (whose bytes need not be UTF-8 outside Windows)
   and the names of members are given so.
*/

std::string memberName(const std::string& bytes, bool dosSeparators = false);
/*
     The name of a member whose archive says nothing of its encoding (a zip
   entry with neither the UTF-8 flag nor a Unicode path field, an LHA
   header, a gzip header's name), as UTF-8: the bytes as they are when they
   are valid UTF-8 with at least one character of two or more bytes (which
   Shift_JIS text of more than a few characters almost never is); else
   Shift_JIS decoded with the project's table (cp932ToUtf8) when every byte
   is part of a character; else the bytes with escapes. Either way given as
   escapedText gives it. With dosSeparators (LHA's names), a '\\' that
   stands alone (no trail byte of a character) is taken as '/' first.
*/

std::string distinctMemberName(const std::string& name, std::set<std::string>& taken);
/*
     name, or when taken holds it already (an earlier member of the same
   archive has that path), name followed by "~2", "~3", ... (the first not
   taken); the result is added to taken. Two members of one archive never
   share a path: the first keeps it.
*/

bool unsafeMemberName(const std::string& name);
/*
     Whether a member's name (UTF-8, as decoded) is one no tool takes as a
   path: empty, an absolute path (a leading '/' or '\', or a drive letter:
   a ':' second), a control byte (below 0x20, or 0x7F), or a ".." part
   between separators ('/' or '\'). "a..b" and "..a" are safe. The "\\xNN"
   escapes of escapedText are no separators, but for "\\x5C" (a backslash).
*/

Problem memberRefusal(int64_t stored, int64_t size, const ArchiveBounds& bounds = ArchiveBounds());
/*
     Whether a member of size bytes, taken from stored bytes of the archive,
   is refused: Problem::TooLarge past kLargestInput bytes, else
   Problem::Ratio when it is past bounds.ratioFloor bytes and size / stored
   (stored 0 counted as 1, the division an integer one) is more than
   bounds.ratio; else Problem::None. A reader asks with the sizes a header
   gives before it reads, and with the bytes read so far as it reads. The
   ratio, 100, sits well under what deflate can reach (about 1,032), so
   that a member of zeros can't pass under it; an image of a few MiB (a
   blank disk compresses a thousandfold) stays under the floor.
*/

int64_t archiveTotal(int64_t archiveSize, const ArchiveBounds& bounds = ArchiveBounds());
/*
     How many bytes the members of an archive of archiveSize bytes may
   expand to together: bounds.totalRatio times archiveSize, but at least
   bounds.totalFloor and at most bounds.total (by default 1,000 times the
   archive, at least 256 MiB, at most 64 GiB). A reader stops once the
   members read so far pass it, with a result of Problem::TooMuch for the
   archive: the rest of it is not read, so that the time an archive takes
   stays in proportion to its own size. Never overflows.
*/

Problem archiveRefusal(int64_t archiveSize, int64_t inflated, int64_t entries,
                       const ArchiveBounds& bounds = ArchiveBounds());
/*
     Whether the reading of an archive of archiveSize bytes stops here:
   Problem::TooMany when entries (those read so far, the next included) is
   more than bounds.entries; else Problem::TooMuch when inflated (what its
   members expanded to so far) is more than archiveTotal(archiveSize);
   else Problem::None. A reader asks before each entry, and after each
   member; the line it gives is the archive's, and the rest is not read.
*/

std::string zipMemberName(uint32_t flags, const std::string& stored, const uint8_t* extra, size_t extraCount);
/*
     The name of a zip entry, as UTF-8, from its central directory record:
   its general purpose flags, its name's bytes as stored, and its extra
   field's extraCount bytes at extra (which stay the caller's; nullptr for
   none). With the UTF-8 flag (0x0800) the name is stored as it is. Without
   it, an Info-ZIP Unicode path field (id 0x7075, version 1) whose CRC-32 is
   that of the stored bytes gives the name (the last such field, where there
   are several); else the stored bytes are read as memberName reads them,
   a '\\' that stands alone taken as '/' (as MS-DOS's tools wrote them).
   A field that runs past the extra field ends the search. Bytes that are no
   UTF-8 under the flag or in the field are escaped (escapedText).
*/

bool walkTooDeep(int32_t level);
/*
     Whether a directory level levels below the path given (its entries: 1)
   is past the walk: level more than kDeepestWalk. Such a directory is an
   input with Problem::TooDeep, and is not listed.
*/

bool walkBefore(const std::string& a, const std::string& b);
/*
     Whether path a comes before path b in a walk (both UTF-8, their parts
   separated by '/'): the first part where they differ decides, compared by
   its bytes as unsigned values (a part that is the start of the other comes
   first); where every part of one is a part of the other, the one with
   fewer parts comes first. A directory's entries are walked in this order,
   each directory's own entries before the next entry of its parent, so
   that whole paths sorted by it are the order of the walk. Neither is
   changed.
*/

bool archiveKind(ImageKind kind);
/*
     Whether a file of this kind (lookOf) is an archive whose members a
   collection is read from, where the build reads archives (archivesRead):
   zip, LHA, cabinet, 7z, tar, and gzip, xz and bzip2 data. The same in
   every build.
*/

// One input to read: a file found, or a path that already failed.
struct Input {
    std::string shown;              // its shown name (see the top)
    std::filesystem::path path;
    Problem problem = Problem::None;
    int error = 0;                  // errno, for CantOpen and CantRead
};

// A path given, as it is shown and as the file system takes it.
struct GivenPath {
    std::string shown;
    std::filesystem::path path;
};

std::vector<Input> findInputs(const std::vector<GivenPath>& paths);
/*
     Every input under paths, in the order described at the top: a path that
   is no directory is an input itself, whatever it is (a FIFO given is read
   as it is); a directory gives every file below it, and an input with its
   problem for each entry that can't be read on (a link that leads nowhere,
   a directory that can't be listed, a FIFO, a loop), and an input with
   Problem::Empty for a directory that has no entry. Reads no file.
*/

// What reading an input found: an image with its disks, or a problem.
struct Result {
    std::string shown;
    Problem problem = Problem::None;
    int error = 0;                  // errno for CantOpen and CantRead
    std::string detail;             // for Archive: what the archive reader said (see problemReason)
    ImageLook look;                 // for NotImage: what it is instead
    int64_t size = 0;               // its bytes
    std::vector<DiskFacts> disks;   // for None
    bool printed = false;           // for None: print is set (readInput was asked for it)
    Fingerprint print;              // then: of its size bytes, the file or member whole (d88/hash.h)
};

std::string problemReason(const Result& result, const Words& words);
/*
     Why result could not be read, as d88info --format words it in words'
   language: the catalogue's sentence for its problem (with kLargestRatio
   for Problem::Ratio, kMostEntries for Problem::TooMany, detail for Problem::Archive, the look's reason for
   Problem::NotImage); for CantOpen and CantRead, detail when it is given
   (a reader that has no errno, the page's), else the system's text for
   error. "" for Problem::None. Always one line: each run of control
   bytes in it (a reader's trailing newline, a CR LF inside) is one space,
   and there is none at either end.
*/

bool archivesRead();
/*
     Whether this build reads archives (it is built with libarchive): false
   in the builds for Windows and node, which read directories and images
   only, and show an archive as a file that is no D88 image.
*/

std::vector<Result> readInput(const Input& input, bool prints = false, const ArchiveBounds& bounds = ArchiveBounds());
/*
     What input holds: one result for an image or a file that fails; for an
   archive (when archivesRead()), a result for each member that is a file,
   an archive inside it read in turn (one level deep), and a result with
   Problem::Archive when the archive can't be read to its end; one result
   with Problem::Empty for an archive that holds no member that is a file
   (none at all, or directories only). No member is passed over for its
   name. With prints,
   an image's result holds the fingerprint of its bytes, the file's or the
   member's whole, as lists of known files give it (a set's disks share it):
   it costs more than the rest of the reading, which is why it is asked
   for. An archive is read within bounds (memberRefusal, archiveTotal, and
   at most bounds.entries entries, past which a result of Problem::TooMany
   says the rest were not read). When memory runs out while an input is
   read, what was read of it is given up and its one result has
   Problem::OutOfMemory: nothing is thrown. Nothing is
   written anywhere. Safe to call from several threads at once.
*/

template <typename Work, typename Deliver>
void inOrder(size_t count, int32_t jobs, Work work, Deliver deliver)
/*
     Runs work(i) for every i below count on jobs threads (one: in the
   calling thread) and calls deliver(i, result) in the calling thread for
   i = 0, 1, 2, ... in that order, as soon as each result and those before
   it are done: results that come early wait in a reorder buffer. work must
   be safe to run in several threads at once; deliver runs in one. When
   fewer threads can be started than asked for, those that could be run the
   work; when none can, the calling thread does it all first.
*/
{
    using Done = decltype(work(size_t{0}));
    if (jobs <= 1 || count <= 1) {
        for (size_t i = 0; i < count; ++i)
            deliver(i, work(i));
        return;
    }
    std::vector<Done> done(count);
    std::vector<char> ready(count, 0);
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<size_t> next{0};
    const auto worker = [&]() {
        for (size_t i = next++; i < count; i = next++) {
            Done value = work(i);
            const std::lock_guard<std::mutex> hold(lock);
            done[i] = std::move(value);
            ready[i] = 1;
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (int32_t j = 0; j < jobs && static_cast<size_t>(j) < count; ++j) {
        try {
            threads.emplace_back(worker);
        } catch (const std::system_error&) {  // no more threads to be had: those there are
            break;
        }
    }
    if (threads.empty())
        worker();  // none at all: every result found here first
    for (size_t i = 0; i < count; ++i) {
        Done value;
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&]() { return ready[i] != 0; });
            value = std::move(done[i]);
            done[i] = Done();
        }
        deliver(i, std::move(value));
    }
    for (std::thread& thread : threads)
        thread.join();
}

}  // namespace d88

#endif
