// new_image.h -- the new image that d88insert and d88patch write: IMAGE
// copied to a new file in OUTPUT's directory (new_file.h: unnamed where the
// system can, else a temporary file beside OUTPUT), the plan's patches put
// into it, read back and checked by the caller's check (the files library's
// checkInsert for d88insert, the patch library's checkPatch for d88patch),
// synced, then named OUTPUT in one step.

#ifndef D88_TOOL_COMMON_NEW_IMAGE_H
#define D88_TOOL_COMMON_NEW_IMAGE_H

#include "d88/d88image.h"
#include "d88/files.h"
#include "d88/words.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tool {

// What to write, and where.
struct NewImage {
    std::filesystem::path image;   // IMAGE, copied
    std::filesystem::path output;  // OUTPUT
    std::string outputName;        // OUTPUT as given, for the messages
    bool force = false;            // OUTPUT may exist already
    const char* program = "";      // names a temporary file ("out.d88.d88insert-123456")
    const std::vector<d88::Patch>* patches = nullptr;  // the bytes to put in, where they go
    // A failure known before anything is written (d88insert's plan whose
    // clusters are no longer where they were): "" for none. The temporary
    // file is then made and copied, but nothing is put into it.
    std::string refused;
    // Checks the new image, opened from the temporary file: "" when it
    // reads back as planned, or what does not.
    std::function<std::string(d88::D88Image& written)> check;
};

// How writing it went: written (renamed into place) or not, and what went
// wrong, in words ("" when nothing did).
struct Written {
    bool renamed = false;
    std::string failure;
};

bool openImageFile(const char* program, const char* path, d88::D88Image& image, const d88::Words& words);
/*
     Opens the image file at path (a command-line argument) with image, to
   be read: false, once it has said why after program's name ("can't read
   'IMAGE': No such file or directory", or "not a file"), when path is no
   regular file or can't be opened. Whether it is a D88 image is the
   caller's to judge (image.look()).
*/

Written writeImage(const NewImage& job, const d88::Words& words);
/*
     Writes the new image. On any failure before it is named OUTPUT the new
   file is removed and OUTPUT is not touched (without job.force, something
   at OUTPUT by then, another run's image say, is "'OUT' appeared
   meanwhile"); a failure after it (the directory couldn't be synced)
   leaves OUTPUT written. A temporary file
   that can't be opened again is "can't read the new image back"; one whose
   reading fails part-way, that with the system's reason.
*/

int writeAndSay(const NewImage& job, const d88::Words& words);
/*
     Writes the new image (writeImage) and says how that went, after the
   program's name: "wrote 'OUT'", "wrote 'OUT', but ..." (the directory
   couldn't be synced) or "... nothing written". Returns the exit status:
   0 when OUTPUT was written and lasts, 1 otherwise.
*/

}  // namespace tool

#endif
