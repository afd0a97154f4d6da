// options.h -- the command line, read from a table of the options a tool
// knows, and the value of --disk=.

#ifndef D88_TOOL_COMMON_OPTIONS_H
#define D88_TOOL_COMMON_OPTIONS_H

#include <cstdint>
#include <vector>

namespace tool {

// The exit status of a command line that can't be run (an unknown option, a
// value that means nothing, a missing argument), for d88info and d88insert.
// d88extract keeps its own (1).
constexpr int kUsageStatus = 2;

// How an option is written.
enum class Takes {
    Nothing,        // the word is the name: "-v", "--chains"
    Value,          // NAME=VALUE, the value perhaps empty: "--disk=3", "--disk="
    NonEmptyValue,  // NAME=VALUE with a value: "--svg=map.svg" ("--svg=" is unknown)
    MaybeValue,     // the name alone, or NAME=VALUE: "--color", "--color=never"
};

struct Option {
    int id;            // the tool's own number for it
    const char* name;  // "-v", "--disk" (the "=" is not part of the name)
    Takes takes;
};

// One word of the command line, as the table reads it.
struct Word {
    enum class Kind {
        Option,    // option `id`, with value (or nullptr when none was given)
        Operand,   // not an option: an image, a file
        Unknown,   // looks like an option ("-" and more), but none of the table
    };
    Kind kind = Kind::Operand;
    int id = 0;
    const char* text = nullptr;   // the word as given
    const char* value = nullptr;  // after "=", for an option that takes one
};

std::vector<Word> readWords(int argc, char** argv, int first, const std::vector<Option>& options,
                            bool endOfOptions);
/*
     The words argv[first] to argv[argc - 1], in order, each read against
   options. A word that begins with '-' and is longer than "-" is an option
   or unknown; any other word is an operand. With endOfOptions, "--" is no
   word of its own and every word after it is an operand.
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

}  // namespace tool

#endif
