// arguments.h -- the command line and the paths it names, the same on every
// platform: text in UTF-8.
//
// On Windows the narrow command line holds only what the system's ANSI code
// page can spell, so a name in Japanese on an English system (or any name
// outside that code page) would arrive as question marks. The tools take the
// wide command line there instead and turn it into UTF-8, and every path is
// taken back to the file system as UTF-8.

#ifndef D88_TOOL_ARGUMENTS_H
#define D88_TOOL_ARGUMENTS_H

#include <cstdint>
#include <cstdio>
#include <filesystem>

#ifdef _WIN32
int runWithUtf8Arguments(int argc, wchar_t** argv, int (*run)(int, char**));
/*
     Calls run with the arguments of wmain converted to UTF-8, and returns
   what it returns. argv[0] alone is converted to the ANSI code page, as the
   narrow command line gives it: it is only ever shown, in a usage line.
*/
#endif

std::filesystem::path argumentPath(const char* argument);
/*
     The path that a command-line argument names: on Windows the argument is
   UTF-8 (as runWithUtf8Arguments gives it), elsewhere its bytes as they are.
*/

enum class DiskArgument {
    Disk,        // a disk of the image
    NotANumber,  // not a decimal number: empty, a sign, a space, another character
    NoSuchDisk,  // a number, but past the image's last disk
};

DiskArgument diskArgument(const char* value, int32_t diskCount, int32_t* disk);
/*
     What the value of "--disk=" names in an image of diskCount disks. Only
   decimal digits make a number (leading zeros are fine); a number that is a
   disk (0 to diskCount - 1) is stored in *disk, which is left alone
   otherwise.
*/

bool colourTerminal(FILE* stream);
/*
     Whether stream is a terminal that shows ANSI colour escapes. On Windows
   that is a console whose processing of those escapes could be turned on
   (this turns it on); elsewhere any terminal.
*/

void binaryStream(FILE* stream);
/*
     Makes stream write its bytes as they are: on Windows it turns the text
   mode's LF to CR LF off; elsewhere nothing changes. Call it before anything
   is written to stream.
*/

FILE* openFile(const std::filesystem::path& path, const char* mode);
/*
     fopen for a path of the file system, whatever it spells (the wide file
   functions on Windows). mode is one of fopen's, in ASCII.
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
   a handle with no access, closed before it returns).
*/

#endif
