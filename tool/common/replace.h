// replace.h -- a new file that takes the place of another whole: made under
// a name of its own beside it, put on the disk, then renamed into place, so
// that a reader (or a power loss) sees the old file or the whole new one,
// never part of it.

#ifndef D88_TOOL_COMMON_REPLACE_H
#define D88_TOOL_COMMON_REPLACE_H

#include <cstdio>
#include <filesystem>
#include <string>

namespace tool {

FILE* createTemporary(const std::filesystem::path& beside, const char* program,
                      std::filesystem::path* temporary);
/*
     Creates a file for writing beside the path `beside`, named after it and
   the program ("new.d88.d88insert-123456"), made by this call alone: a name that exists, or appears in the meantime
   (a link to another file, say), is never opened. Names it in *temporary.
   nullptr, with errno set and *temporary the last name tried, when none can
   be created.
*/

bool syncFile(FILE* file);
/*
     Flushes file and has the system put its bytes on the disk; false, with
   errno set, when either fails.
*/

enum class Renamed {
    Lasting,    // renamed, and the new name will outlive a power loss
    NotSynced,  // renamed, but its directory could not be synced
    No,         // not renamed: nothing changed
};

Renamed renameLasting(const std::filesystem::path& from, const std::filesystem::path& to, std::string* reason);
/*
     Renames from to to, replacing to, and makes the new name last: on
   Windows the move is written through; elsewhere the directory is synced
   after it (a file system that can't sync a directory counts as synced).
   *reason: the system's words for what failed.
*/

}  // namespace tool

#endif
