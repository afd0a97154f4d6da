// no_archive.cpp -- the collection library without archives (the builds for
// Windows and node, which have no libarchive): an archive is a file that is
// no D88 image.

#include "collection/archive.h"

namespace d88 {

bool archivesRead()
{
    return false;
}

bool isArchive(ImageKind)
{
    return false;
}

std::vector<Result> archiveResults(const std::string&, const uint8_t*, size_t, int32_t, bool, const ArchiveBounds&, Spent*)
{
    return {};  // never called: no kind is an archive here
}

}  // namespace d88
