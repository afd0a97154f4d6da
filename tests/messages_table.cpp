// messages_table.cpp -- prints every message of d88extract in one of its two
// encodings, each after its index, as the format it is (not formatted), for
// messages.cmake to compare the encodings.
//
//     messages-table shift-jis|utf-8

#include "messages.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2 || (std::strcmp(argv[1], "shift-jis") != 0 && std::strcmp(argv[1], "utf-8") != 0)) {
        std::fprintf(stderr, "usage: %s shift-jis|utf-8\n", argc > 0 ? argv[0] : "messages-table");
        return 2;
    }
    const bool shiftJis = std::strcmp(argv[1], "shift-jis") == 0;
    for (size_t i = 0; i < kMessageCount; ++i) {
        const MessageText& text = messageText(static_cast<Message>(i));
        std::printf("%u: ", static_cast<unsigned>(i));
        std::fputs(shiftJis ? text.shiftJis : text.utf8, stdout);
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
