// new_file.h -- a file the tools write, under no final name until it is
// whole: made beside its final name, written, put on the disk, then given
// that name in one step, so that a reader (or a power loss, or a kill) sees
// the old file or the whole new one, never part of it, and an existing file
// is replaced only when asked for.
//
// Where the file is while it is written:
//   - Linux, on a file system that has O_TMPFILE (ext4, xfs, btrfs, tmpfs):
//     a file with no name at all in final's directory. It is named at the end
//     with linkat() through /proc/self/fd, which fails on an existing name,
//     so that "never replace" holds against another writer too. A process
//     that ends at any moment, SIGKILL included, leaves nothing.
//   - Elsewhere (a file system without O_TMPFILE, other POSIX systems, the
//     node build):
//     a file of its own beside final, "final.PROGRAM-123456", created with
//     O_EXCL. A SIGINT, SIGTERM or SIGHUP removes it before the process ends
//     as the signal would have ended it; SIGKILL and a power loss can leave
//     it. It becomes final by renameat2(RENAME_NOREPLACE) where the system has
//     it, else by link() then unlink(), which fail on an existing name; on a
//     file system with neither (no hard links: FAT, some network shares), by
//     rename() after looking that final is not there, which another writer
//     can still slip between.
//   - Windows: a file of its own beside final, opened so that it can be
//     deleted while open; a console's Ctrl-C, Ctrl-Break or close deletes it.
//     It becomes final by MoveFileExW, with MOVEFILE_REPLACE_EXISTING only
//     when replacing, which fails on an existing name.
// Replacing: an unnamed file is linked under final at once when nothing is
// there; otherwise the whole file is linked (or is already) under a private
// name beside final, then renamed over it; a SIGKILL between those two calls
// can leave the private name (a signal that can be caught removes it).

#ifndef D88_TOOL_COMMON_NEW_FILE_H
#define D88_TOOL_COMMON_NEW_FILE_H

#include "d88/words.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tool {

// A file written under no final name until it is whole.
class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    /*
         Discards the file (discard()) unless keep() has put it under its
       final name.
    */
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool create(const std::filesystem::path& final, const char* program);
    /*
         Creates a new, empty file beside final, to become final: unnamed
       where the system can (O_TMPFILE on Linux), else under a name made by
       this call alone from final and the program ("out.d88.d88insert-123456"),
       never one that exists. Nothing at final is touched. False, with errno
       set and name() the last name tried, when it can't be made. A NewFile
       is created once.
    */

    FILE* stream() const;
    /*
         The file to write to, positioned at its start; nullptr before
       create() and after keep() or discard(). The NewFile owns it: never
       closed by the caller.
    */

    std::filesystem::path readPath() const;
    /*
         A path that opens the file for reading while it is being written
       (to read it back before it is kept): /proc/self/fd/N for an unnamed
       file, the temporary's name otherwise. Flush stream() first.
    */

    std::filesystem::path name() const;
    /*
         The temporary's name, for messages: the name tried last by create()
       when it failed; empty for an unnamed file.
    */

    enum class Kept {
        Lasting,    // under its final name, and the name will outlive a power loss (sync)
        NotSynced,  // under its final name, but its directory could not be synced
        Exists,     // not kept: something is at final and replace was false
        NotWritten, // not kept: flushing, syncing or closing it failed, in *reason
        No,         // not kept: naming it failed, in *reason
    };

    Kept keep(bool replace, std::string* reason, bool sync = true);
    /*
         Flushes, syncs and closes the file, then puts it under final in one
       step: replacing what is there only when replace; else Exists when
       anything (a file, a directory, a link) is at final, one that another
       process makes meanwhile included. Lasting when final's directory has
       been synced too (a file system that can't sync a directory counts as
       synced; on Windows the move is written through). NotWritten, with the
       system's words in *reason, when the file can't be flushed, synced or
       closed; No, with them, when it can't be named. On every result but Lasting and
       NotSynced the temporary is gone and final is as it was.
         With sync false, for a file that need not outlive a power loss (one
       of many that a run writes, made again by running it again), neither
       the file nor its directory is synced: Lasting then says only that the
       file is under its final name, whole, as ever.
    */

    void discard();
    /*
         Closes and removes the file; final is untouched. Nothing to do after
       keep().
    */

private:
    FILE* stream_ = nullptr;
    std::filesystem::path final_;
    std::filesystem::path name_;  // the named temporary; empty when unnamed
    std::string program_;
    int slot_ = -1;               // the removal on a signal, for a named temporary
    bool unnamed_ = false;
};

std::string outputRefusal(const std::filesystem::path& output, bool force,
                          const std::vector<std::filesystem::path>& inputs, const d88::Words& words,
                          bool firstIsImage = true);
/*
     "" when output may be written; else the catalogue's sentence naming
   output (as output.u8string()), in this order: it is one of the inputs (the
   same device and inode, symbolic links followed: "is the image itself" for
   inputs[0] when firstIsImage, "is an input" for the others); something is
   there that is not a regular file (a FIFO, a device, a socket, a directory:
   looked at, never opened, so never waited on); something is there and
   force is false. A symbolic link leading nowhere counts as something there
   that is not followed: replaced with force. Opens nothing.
*/

}  // namespace tool

#endif
