// options.cpp -- see options.h.

#include "common/options.h"

#include <cstring>

namespace tool {

namespace {

// Word `text` read as option: whether it is one, and its value.
bool matches(const Option& option, const char* text, const char** value)
{
    // Compares the name as a prefix, then lets the character after it decide. For "--disk" with
    // Takes::Value, "--disk=3" leaves "=3" and matches with value "3", while "--disks" leaves "s"
    // and does not match.
    const size_t length = std::strlen(option.name);
    if (std::strncmp(text, option.name, length) != 0)
        return false;
    const char* rest = text + length;
    switch (option.takes) {
    case Takes::Nothing:
        return *rest == '\0';
    case Takes::Value:
    case Takes::NonEmptyValue:
        if (*rest != '=' || (option.takes == Takes::NonEmptyValue && rest[1] == '\0'))
            return false;
        *value = rest + 1;
        return true;
    case Takes::MaybeValue:
        // The bare name matches without touching *value, so it stays nullptr and differs from
        // "--color=", whose value is an empty string.
        if (*rest == '\0')
            return true;
        if (*rest != '=')
            return false;
        *value = rest + 1;
        return true;
    }
    return false;
}

}  // namespace

std::vector<Word> readWords(int argc, char** argv, int first, const std::vector<Option>& options,
                            bool endOfOptions)
{
    std::vector<Word> words;
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        Word word;
        word.text = argv[i];
        // Only the first "--" is dropped; a second one comes after optionsEnded is set and is kept
        // as an operand.
        if (!optionsEnded && endOfOptions && std::strcmp(argv[i], "--") == 0) {
            optionsEnded = true;
            continue;
        }
        // A lone "-" stays an operand. Everything else with a dash starts as unknown and becomes
        // an option when an entry of the table matches; the first match wins.
        if (!optionsEnded && argv[i][0] == '-' && argv[i][1] != '\0') {
            word.kind = Word::Kind::Unknown;
            for (const Option& option : options) {
                if (matches(option, argv[i], &word.value)) {
                    word.kind = Word::Kind::Option;
                    word.id = option.id;
                    break;
                }
            }
        }
        words.push_back(word);
    }
    return words;
}

DiskArgument diskArgument(const char* value, int32_t diskCount, int32_t* disk)
{
    if (*value == '\0')
        return DiskArgument::NotANumber;
    int64_t number = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return DiskArgument::NotANumber;
        // The bound keeps number far inside int64_t. With 3 disks, "12" goes 1, 12 and is refused
        // below, and "999" stops at 9. The loop still looks at the remaining characters, so "9x"
        // is not a number rather than a missing disk.
        if (number < diskCount)  // past the last disk it stops growing, whatever its length
            number = number * 10 + (*c - '0');
    }
    // With a diskCount of 0 even "0" ends here, so *disk is never set for an image without disks.
    if (number >= diskCount)
        return DiskArgument::NoSuchDisk;
    *disk = static_cast<int32_t>(number);
    return DiskArgument::Disk;
}

}  // namespace tool
