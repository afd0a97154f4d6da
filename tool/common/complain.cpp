// complain.cpp -- see complain.h.

#include "common/complain.h"

#include "common/console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tool {

// Sends complaints and report lines to standard error, and checks that standard output was really
// written. Each complain overload flushes standard output first, then writes through writeText or,
// for an ExtractMessage, writeMessageList. printOnly ties the two sides together.
void complain(const char* program, const std::string& text)
{
    std::fflush(stdout);
    writeText(stderr, std::string(program) + ": " + text + "\n");
}

void complain(const char* program, const std::string& text, const std::string& usage)
{
    std::fflush(stdout);
    writeText(stderr, std::string(program) + ": " + text + "\n" + usage + "\n");
}

void complain(d88::ExtractMessage message, ...)
{
    std::fflush(stdout);
    va_list values;
    va_start(values, message);
    writeMessageList(stderr, message, values);
    va_end(values);
}

void tell(const std::string& line)
{
    writeText(stderr, line + "\n");
}

bool outputWritten()
{
    // The flush reports only on what was still buffered; ferror remembers a write that failed
    // earlier.
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

int printOnly(const char* program, const std::string& text, const d88::Words& words)
{
    writeText(stdout, text);
    if (outputWritten())
        return 0;
    complain(program, words(d88::Say::CantWriteOutput));
    return 1;
}

std::string reason(int error)
{
    return std::strerror(error != 0 ? error : EIO);
}

}  // namespace tool
