// console.cpp -- see console.h.

#include "common/console.h"

#include "common/language.h"
#include "common/platform.h"
#include "common/shift_jis.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

#ifndef _WIN32
#include <clocale>

#include <langinfo.h>
#endif

namespace tool {

namespace {

// Chooses, for each stream, the encoding in which text is written to it, and writes it. Messages
// go through writeMessageList, which asks encodingFor; other text goes through writeText, which
// asks textEncodingFor unless the language is English. speak sets that language in spoken, which
// writeText and textIsUnicode read, so it must be called before them to have effect. On Windows
// both routes to a console end in the same writeToConsole, which converts UTF-8 to wide
// characters.
enum class Encoding { ShiftJis, Utf8, Console };

d88::Language spoken = d88::Language::English;

#ifdef _WIN32

HANDLE consoleOf(FILE* stream)
{
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    DWORD mode = 0;
    // GetConsoleMode succeeds only for a console, so a file, a pipe or a closed stream gives
    // INVALID_HANDLE_VALUE.
    if (handle == -1 || GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) == 0)
        return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(handle);
}

Encoding encodingFor(FILE* stream)
{
    return consoleOf(stream) != INVALID_HANDLE_VALUE ? Encoding::Console : Encoding::ShiftJis;
}

// UTF-8 text, as wide characters, to the console stream shows.
bool writeToConsole(FILE* stream, const std::string& text)
{
    const int length = static_cast<int>(text.size());
    std::wstring wide;
    // MultiByteToWideChar fails for a length of 0, so empty text skips the conversion instead of
    // being taken for an error.
    if (!text.empty()) {
        // The length is given, so no terminator is counted and wide needs no trimming.
        const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
        if (units <= 0)
            return false;
        wide.resize(static_cast<size_t>(units));
        MultiByteToWideChar(CP_UTF8, 0, text.data(), length, &wide[0], units);
    }
    // What the stream holds comes first.
    if (std::fflush(stream) != 0)
        return false;
    const HANDLE console = consoleOf(stream);
    // WriteConsoleW may take fewer units than it is offered; the loop goes on from where it
    // stopped.
    for (size_t at = 0; at < wide.size();) {
        DWORD written = 0;
        const DWORD count = static_cast<DWORD>(wide.size() - at);
        // A call that succeeds but writes nothing counts as a failure, or the loop would never
        // end.
        if (WriteConsoleW(console, wide.data() + at, count, &written, nullptr) == 0 || written == 0)
            return false;
        at += written;
    }
    return true;
}

// The formatted UTF-8 text, as wide characters, to the console.
bool writeToConsole(FILE* stream, const char* format, va_list args)
{
    // Formatting uses up a va_list, so the pass that only measures works on a copy and args is
    // left for the real one.
    va_list counting;
    va_copy(counting, args);
    const int length = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    if (length < 0)
        return false;
    // The extra byte is for the null that vsnprintf writes: "abc" needs 4 bytes, and the resize
    // below brings it back to 3.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return writeToConsole(stream, text);
}

// How Japanese text goes to stream.
Encoding textEncodingFor(FILE* stream)
{
    if (consoleOf(stream) != INVALID_HANDLE_VALUE)
        return Encoding::Console;
    return localeCodeset() == Codeset::ShiftJis ? Encoding::ShiftJis : Encoding::Utf8;
}

#else

// Whether the locale the environment names has the codeset UTF-8. The
// process's own LC_CTYPE is set back to what it was.
bool localeIsUtf8()
{
    // -1 means not yet looked up; 0 or 1 is the answer, kept for the rest of the process even if
    // the environment changes.
    static int known = -1;
    if (known < 0) {
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        // Copied, because the next setlocale call may overwrite the string that current points to.
        const std::string saved = current != nullptr ? current : "C";
        // Stands when the environment names a locale that the system can't set: it counts as not
        // UTF-8.
        known = 0;
        if (std::setlocale(LC_CTYPE, "") != nullptr) {
            const char* codeset = nl_langinfo(CODESET);
            known = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 ||
                                           std::strcmp(codeset, "utf8") == 0)
                        ? 1
                        : 0;
        }
        std::setlocale(LC_CTYPE, saved.c_str());
    }
    return known == 1;
}

Encoding encodingFor(FILE* stream)
{
    // The terminal test comes first, so writing to a file or a pipe never touches the locale.
    return isatty(fileno(stream)) == 1 && localeIsUtf8() ? Encoding::Utf8 : Encoding::ShiftJis;
}

// How Japanese text goes to stream: a terminal shows the locale's encoding too.
Encoding textEncodingFor(FILE*)
{
    return localeCodeset() == Codeset::ShiftJis ? Encoding::ShiftJis : Encoding::Utf8;
}

#endif

}  // namespace

bool utf8Terminal(FILE* stream)
{
    return encodingFor(stream) == Encoding::Utf8;
}

bool writeMessageList(FILE* stream, d88::ExtractMessage message, va_list values)
{
    const d88::ExtractText& text = d88::extractText(message);
    bool written = false;
    // Exactly one case uses values, which can't be read again afterwards; va_end is left to the
    // caller.
    switch (encodingFor(stream)) {
    case Encoding::ShiftJis:
        written = std::vfprintf(stream, text.shiftJis, values) >= 0;
        break;
    case Encoding::Utf8:
        written = std::vfprintf(stream, text.utf8, values) >= 0;
        break;
    // encodingFor gives Console only on Windows; the case is here elsewhere so that the switch
    // names every Encoding.
    case Encoding::Console:
#ifdef _WIN32
        written = writeToConsole(stream, text.utf8, values);
#endif
        break;
    }
    return written;
}

void speak(d88::Language language)
{
    spoken = language;
}

bool writeText(FILE* stream, const std::string& text)
{
    // English returns before any encoding is looked up, so even a Windows console gets it through
    // fputs.
    if (spoken == d88::Language::English)
        return std::fputs(text.c_str(), stream) >= 0;
    switch (textEncodingFor(stream)) {
    case Encoding::ShiftJis: return std::fputs(shiftJisFromUtf8(text).c_str(), stream) >= 0;
    case Encoding::Utf8: break;
    case Encoding::Console:
#ifdef _WIN32
        return writeToConsole(stream, text);
#else
        break;
#endif
    }
    return std::fputs(text.c_str(), stream) >= 0;
}

bool textIsUnicode(FILE* stream)
{
    // Follows the same choice as writeText, split by language; a change to one must be made in the
    // other.
    if (spoken == d88::Language::English)
        return utf8Terminal(stream);
    return textEncodingFor(stream) != Encoding::ShiftJis;
}

bool writeMessage(FILE* stream, d88::ExtractMessage message, ...)
{
    va_list values;
    va_start(values, message);
    const bool written = writeMessageList(stream, message, values);
    va_end(values);
    return written;
}

#ifdef _WIN32
bool terminal(FILE* stream)
{
    return _isatty(_fileno(stream)) != 0;
}

bool colourTerminal(FILE* stream)
{
    if (!_isatty(_fileno(stream)))
        return false;
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return false;
    const DWORD escapes = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
    // The mode is set only when the bit is missing, and the bits already there are kept.
    return (mode & escapes) != 0 || SetConsoleMode(console, mode | escapes);
}

void binaryStream(FILE* stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}
#else
bool terminal(FILE* stream)
{
    return isatty(fileno(stream)) == 1;
}

bool colourTerminal(FILE* stream)
{
    return isatty(fileno(stream)) == 1;
}

void binaryStream(FILE*) {}
#endif

}  // namespace tool
