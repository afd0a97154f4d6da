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
#include <sys/ioctl.h>
#endif

namespace tool {

namespace {

// Sends text to a stream in the form its destination can show. writeMessageList picks between
// ready-made Shift_JIS and UTF-8 formats by way of encodingFor, while writeText starts from UTF-8
// and converts where textEncodingFor asks for it. On a Windows console both end in writeToConsole.
// The language set by speak is state for the whole process that writeText and textIsUnicode read,
// so it has to be set before either is used. The column functions at the end share characterAt and
// columnsOf, so measuring and cutting agree on widths.
enum class Encoding { ShiftJis, Utf8, Console };

// Messages written through writeMessageList don't look at this.
d88::Language spoken = d88::Language::English;

#ifdef _WIN32

HANDLE consoleOf(FILE* stream)
{
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so a file or a pipe ends up as
    // INVALID_HANDLE_VALUE here.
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
    // MultiByteToWideChar treats a length of 0 as an error, so empty text skips the conversion; it
    // still flushes the stream and succeeds.
    if (!text.empty()) {
        // The first call only counts the wide units. The length is passed explicitly, so no
        // terminating null is counted or written.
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
    for (size_t at = 0; at < wide.size();) {
        DWORD written = 0;
        const DWORD count = static_cast<DWORD>(wide.size() - at);
        // WriteConsoleW may take fewer units than it was offered, so the loop goes on from where
        // it stopped. A call that writes nothing counts as a failure; otherwise the loop might
        // never end.
        if (WriteConsoleW(console, wide.data() + at, count, &written, nullptr) == 0 || written == 0)
            return false;
        at += written;
    }
    return true;
}

// The formatted UTF-8 text, as wide characters, to the console.
bool writeToConsole(FILE* stream, const char* format, va_list args)
{
    va_list counting;
    // Measuring uses up a va_list, so it works on a copy and leaves args fresh for the formatting
    // below.
    va_copy(counting, args);
    const int length = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    if (length < 0)
        return false;
    // One byte more than the text, for the null vsnprintf writes: "abc" gives length 3 and a
    // buffer of 4, cut back to 3 afterwards.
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
    // -1 until the locale has been examined, then 0 or 1 for the rest of the process.
    static int known = -1;
    if (known < 0) {
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        // Copied because the string setlocale returns may be overwritten by the next setlocale
        // call, and it is needed to restore the locale.
        const std::string saved = current != nullptr ? current : "C";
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
    // isatty is tested first, so output to a file or a pipe never touches the process's locale.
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
    // Just one branch runs, so values is consumed at most once.
    switch (encodingFor(stream)) {
    case Encoding::ShiftJis:
        written = std::vfprintf(stream, text.shiftJis, values) >= 0;
        break;
    case Encoding::Utf8:
        written = std::vfprintf(stream, text.utf8, values) >= 0;
        break;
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
    if (spoken == d88::Language::English)
        return std::fputs(text.c_str(), stream) >= 0;
    switch (textEncodingFor(stream)) {
    // The converted string is a temporary that lives until fputs has returned.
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
    // These branches mirror the choices in writeText; a change to one has to be made in the other.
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
    // The bit is added to the mode already set, so the other settings stay: 3 becomes 7. If the
    // console refuses it, the answer is false.
    return (mode & escapes) != 0 || SetConsoleMode(console, mode | escapes);
}

void binaryStream(FILE* stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}

size_t terminalColumns(FILE* stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info))
        return 80;
    // Both edges belong to the window, hence the 1: left 0 and right 119 make 120 columns.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<size_t>(columns) : 80;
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

size_t terminalColumns(FILE* stream)
{
#ifdef TIOCGWINSZ
    struct winsize size {};
    // A terminal that doesn't know its size may report 0 columns, which is treated like a failed
    // call.
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#else
    static_cast<void>(stream);
#endif
    return 80;
}
#endif

namespace {

// The columns a terminal gives the character whose code point is code: two
// for the wide and fullwidth ones of East Asian scripts (kanji, kana, hangul,
// fullwidth forms), one for any other.
size_t columnsOf(uint32_t code)
{
    // Both ends are included. U+3042 falls in 0x3041-0x33FF and takes two columns; halfwidth
    // U+FF71 lies between the last fullwidth ranges and takes one.
    const auto in = [&](uint32_t first, uint32_t last) { return code >= first && code <= last; };
    return in(0x1100, 0x115F) || in(0x2E80, 0x303E) || in(0x3041, 0x33FF) || in(0x3400, 0x4DBF) ||
                   in(0x4E00, 0x9FFF) || in(0xA000, 0xA4CF) || in(0xAC00, 0xD7A3) || in(0xF900, 0xFAFF) ||
                   in(0xFE30, 0xFE4F) || in(0xFF00, 0xFF60) || in(0xFFE0, 0xFFE6) || in(0x1F300, 0x1F64F) ||
                   in(0x20000, 0x3FFFD)
               ? 2
               : 1;
}

// The length in bytes of the UTF-8 character text[at] begins (1 for a byte
// that begins none), and its code point.
size_t characterAt(const std::string& text, size_t at, uint32_t& code)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    // 0xC0, 0xC1 and 0xF5 upwards can't begin valid UTF-8, and 0x80-0xBF only continue a
    // character, so each of these is stepped over as a single byte.
    const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                        : lead >= 0xF0 && lead <= 0xF4 ? 4 : 1;
    // The shift leaves the lead byte's payload bits: for length 3 the mask is 0x0F. E3 81 82
    // starts as 3, becomes 0xC1, then 0x3042.
    code = length == 1 ? lead : lead & (0x7Fu >> length);
    // A character cut off by the end of the text advances one byte only, so the bytes after it are
    // examined on their own.
    if (at + length > text.size())
        return 1;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return 1;
        code = code << 6 | (next & 0x3Fu);
    }
    return length;
}

}  // namespace

size_t textColumns(const std::string& text)
{
    size_t columns = 0;
    uint32_t code = 0;
    for (size_t at = 0; at < text.size();) {
        // characterAt returns at least 1, so the loop always ends.
        at += characterAt(text, at, code);
        columns += columnsOf(code);
    }
    return columns;
}

std::string fitColumns(const std::string& text, size_t columns)
{
    if (textColumns(text) <= columns)
        return text;
    const size_t room = columns > 3 ? columns - 3 : 0;  // for "..."
    size_t used = 0, at = 0;
    uint32_t code = 0;
    while (at < text.size()) {
        const size_t length = characterAt(text, at, code);
        // A wide character that would only half fit is left out whole. With 10 columns the room is
        // 7: three kanji use 6, a fourth would need 8, and the result takes 9 with the dots.
        if (used + columnsOf(code) > room)
            break;
        used += columnsOf(code);
        at += length;
    }
    // used never exceeds columns, so the subtraction can't wrap. Below three columns the dots
    // themselves are shortened: a width of 2 gives "..", and 0 gives an empty string.
    return text.substr(0, at) + std::string("...").substr(0, columns - used < 3 ? columns - used : 3);
}

}  // namespace tool
