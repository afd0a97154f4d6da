// write.h -- d88insert's new image: IMAGE copied to a temporary file beside
// OUTPUT, the plan's patches put into it, synced, read back and checked with
// the files library, then renamed into place.

#ifndef D88_TOOL_D88INSERT_WRITE_H
#define D88_TOOL_D88INSERT_WRITE_H

#include "d88/files.h"
#include "d88/words.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace insert {

// What to write, and where.
struct NewImage {
    std::filesystem::path image;   // IMAGE, copied
    std::filesystem::path output;  // OUTPUT
    std::string outputName;        // OUTPUT as given, for the messages
    bool force = false;            // OUTPUT may exist already
    int32_t disk = 0;
    const d88::InsertPlan* plan = nullptr;
};

// How writing it went: written (renamed into place) or not, and what went
// wrong, in words ("" when nothing did).
struct Written {
    bool renamed = false;
    std::string failure;
};

Written writeImage(const NewImage& job, const d88::Words& words);
/*
     Writes the new image. On any failure before the rename the temporary
   file is removed and OUTPUT is not touched; a failure after it (the
   directory couldn't be synced) leaves OUTPUT written.
*/

}  // namespace insert

#endif
