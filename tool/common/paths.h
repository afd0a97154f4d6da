// paths.h -- the files the command line names, the same on every platform:
// a path is UTF-8 text on Windows (as the tools' entry point gives it, see
// main.h), its bytes as they are elsewhere.

#ifndef D88_TOOL_COMMON_PATHS_H
#define D88_TOOL_COMMON_PATHS_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace tool {

std::filesystem::path argumentPath(const char* argument);
/*
     The path that a command-line argument names.
*/

FILE* openFile(const std::filesystem::path& path, const char* mode);
/*
     fopen for a path of the file system, whatever it spells (the wide file
   functions on Windows). mode is one of fopen's, in ASCII.
*/

bool readWholeFile(const std::filesystem::path& path, uint64_t most, std::vector<uint8_t>* bytes);
/*
     Appends the bytes of the file at path to *bytes, stopping once more
   than `most` are there (the rest of a larger file is not read). False, with
   errno telling why, when it can't be opened or a read fails.
*/

// Which file of the file system a path leads to, whatever kind of file it is
// (a regular file, a FIFO, a device): its device and its inode (on Windows
// the volume's serial number and the file index).
struct FileIdentity {
    bool known = false;  // false: the path led to no file that could be examined
    uint64_t device = 0;
    uint64_t file = 0;

    bool operator==(const FileIdentity& other) const
    {
        return known && other.known && device == other.device && file == other.file;
    }
};

FileIdentity fileIdentity(const std::filesystem::path& path);
/*
     The identity of the file path leads to, following symbolic links; not
   known when there is none or it can't be examined. Two known identities are
   equal exactly when both paths lead to the same file; an identity that is
   not known equals none. Opens nothing for reading or writing (on Windows,
   a handle with no access, closed before it returns). The tools never write
   a file whose identity is the image's.
*/

std::filesystem::path writtenPath(const std::filesystem::path& name);
/*
     The path of the file that writing to name reaches, as opening name for
   writing would reach it: name itself, or, when name is a symbolic link, the
   path it leads to (followed to its end, or, for a link that leads nowhere
   yet, the path the link holds, taken from the link's directory). A new file
   put under the path returned takes the place of the file name led to, and
   a link stays a link.
*/

bool mayWriteOver(const std::filesystem::path& path);
/*
     False when a file is at path (following symbolic links) that this
   process may not open for writing: its permissions deny it (a read-only
   file on Windows). True when it may, and when nothing is there.
*/

bool entryExists(const std::filesystem::path& path);
/*
     Whether anything at all is at path: a file, a directory, a symbolic
   link (one that points nowhere too).
*/

}  // namespace tool

#endif
