// messages_table.cpp -- prints every message of d88extract in one of its two
// encodings, each after its index, as the format it is (not formatted), for
// messages.cmake to compare the encodings.
//
//     messages-table shift-jis|utf-8

#include "d88/words.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2 || (std::strcmp(argv[1], "shift-jis") != 0 && std::strcmp(argv[1], "utf-8") != 0)) {
        std::fprintf(stderr, "usage: %s shift-jis|utf-8\n", argc > 0 ? argv[0] : "messages-table");
        return 2;
    }
    const bool shiftJis = std::strcmp(argv[1], "shift-jis") == 0;
    for (int32_t i = 0; i < d88::kExtractMessageCount; ++i) {
        const d88::ExtractText& text = d88::extractText(static_cast<d88::ExtractMessage>(i));
        std::printf("%u: ", static_cast<unsigned>(i));
        std::fputs(shiftJis ? text.shiftJis : text.utf8, stdout);
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
