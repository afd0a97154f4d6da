// archive.h -- inside the collection library: the members of an archive,
// read through libarchive where the build has it (archive.cpp), or no
// archive at all (no_archive.cpp).

#ifndef D88_COLLECTION_ARCHIVE_H
#define D88_COLLECTION_ARCHIVE_H

#include "d88/collection.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace d88 {

// What the members of the archives inside an archive have expanded to so
// far, together, against the outer archive's total (archiveTotal), so that
// many small archives inside one can't each take a total of their own;
// the outer archive's own members count against its total apart.
struct Spent {
    std::atomic<int64_t> bytes{0};
    int64_t total = 0;
};

bool isArchive(ImageKind kind);
/*
     Whether a file of this kind (lookOf) is read as an archive: zip, LHA,
   cabinet, 7z, tar, gzip, xz, bzip2. False for every kind in a build
   without archives.
*/

std::vector<Result> archiveResults(const std::string& shown, const uint8_t* bytes, size_t count, int32_t level,
                                   bool prints, const ArchiveBounds& bounds, Spent* outer);
/*
     The results of the archive held in the count bytes at bytes (which stay
   the caller's), shown as shown, at level
   archives deep (0: a file; 1: a member of one): a result for each member
   (see readInput), each image's with its fingerprint when prints is true,
   read within bounds (see readInput); outer is the outermost archive's
   Spent for an archive inside another (nullptr for one that is no member),
   so that what the archives inside it expand to counts against its total. May throw std::bad_alloc (readInput
   catches it).
   An archive found at level 1 is read as well; one at level 2 is refused
   (Problem::NestedTooDeep).
*/

std::vector<Result> bytesResults(const std::string& shown, const uint8_t* bytes, size_t count, int32_t level,
                                 bool prints, const ArchiveBounds& bounds, Spent* outer = nullptr);
/*
     What the count bytes at bytes hold (they stay the caller's, read in
   place), at level archives deep (collection.cpp): an archive's
   members, when they start with the signature of an archive this build reads
   and it can be opened (an archive that can't, and that looks like a D88
   image, is read as one); else the one result of an image: its disks (and,
   when prints is true, the fingerprint of the count bytes), or
   Problem::NotImage.
*/

}  // namespace d88

#endif
