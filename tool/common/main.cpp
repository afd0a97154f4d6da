// main.cpp -- see main.h.

#include "common/main.h"

#include "common/platform.h"

#include <csignal>
#include <string>
#include <vector>

namespace tool {

#ifdef _WIN32

namespace {

// Asks for the size first, then converts into a buffer of that size. The -1 makes both calls
// include the terminator, so "ab" gives 3 and the last resize cuts the string back to 2. A
// conversion that fails gives an empty string.
std::string narrow(const wchar_t* text, UINT codePage)
{
    const int length = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, text, -1, &out[0], length, nullptr, nullptr);
    out.resize(static_cast<size_t>(length - 1));
    return out;
}

}  // namespace

int runWithUtf8Arguments(int argc, wchar_t** argv, int (*run)(int, char**))
{
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i)
        words.push_back(narrow(argv[i], i == 0 ? CP_ACP : CP_UTF8));
    // Pointers are taken once words is complete: a push_back that reallocates would move the
    // strings and leave earlier pointers dangling.
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(&word[0]);
    // main's argv ends with a null pointer after its argc entries, and run may count on the same.
    pointers.push_back(nullptr);
    return run(argc, pointers.data());
}

#endif

void ignoreWriteSignals()
{
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace tool
