// messages.cpp -- see messages.h.
//
// Both encodings are written as byte escapes, so that the source reads the
// same to every compiler; a test checks that each Shift_JIS text, converted
// from code page 932, is its UTF-8 text.

#include "messages.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <io.h>
#else
#include <clocale>

#include <langinfo.h>
#include <unistd.h>
#endif

namespace {

// In the order of Message: Shift_JIS, then UTF-8.
const MessageText kMessages[kMessageCount] = {
    // Message::UsageDirectory: "       -d : サブディレクトリを作成しない\n"
    {"       -d : \x83\x54\x83\x75\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xf0"
     "\x8d\xec\x90\xac\x82\xb5\x82\xc8\x82\xa2\n",
     "       -d : \xe3\x82\xb5\xe3\x83\x96\xe3\x83\x87\xe3\x82\xa3\xe3\x83\xac\xe3\x82\xaf"
     "\xe3\x83\x88\xe3\x83\xaa\xe3\x82\x92\xe4\xbd\x9c\xe6\x88\x90\xe3\x81\x97\xe3\x81\xaa"
     "\xe3\x81\x84\n"},
    // Message::CantOpenImage: "ファイルをオープンできません\n"
    {"\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab"
     "\x82\xdc\x82\xb9\x82\xf1\n",
     "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe3\x82\xaa\xe3\x83\xbc"
     "\xe3\x83\x97\xe3\x83\xb3\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93\n"},
    // Message::BadDisk: "ディスク番号が異常です. disk = %s, disks = %d\n"
    {"\x83\x66\x83\x42\x83\x58\x83\x4e\x94\xd4\x8d\x86\x82\xaa\x88\xd9\x8f\xed\x82\xc5\x82\xb7."
     " disk = %s, disks = %d\n",
     "\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xb9\xe3\x82\xaf\xe7\x95\xaa\xe5\x8f\xb7\xe3\x81\x8c"
     "\xe7\x95\xb0\xe5\xb8\xb8\xe3\x81\xa7\xe3\x81\x99. disk = %s, disks = %d\n"},
    // Message::InvalidLink: "次のクラスタ範囲が異常です. now = %02X, next = %02X\n"
    {"\x8e\x9f\x82\xcc\x83\x4e\x83\x89\x83\x58\x83\x5e\x94\xcd\x88\xcd\x82\xaa\x88\xd9\x8f\xed"
     "\x82\xc5\x82\xb7. now = %02X, next = %02X\n",
     "\xe6\xac\xa1\xe3\x81\xae\xe3\x82\xaf\xe3\x83\xa9\xe3\x82\xb9\xe3\x82\xbf\xe7\xaf\x84"
     "\xe5\x9b\xb2\xe3\x81\x8c\xe7\x95\xb0\xe5\xb8\xb8\xe3\x81\xa7\xe3\x81\x99. now = %02X, "
     "next = %02X\n"},
    // Message::Loop: "クラスタが循環しています. now = %02X, next = %02X\n"
    {"\x83\x4e\x83\x89\x83\x58\x83\x5e\x82\xaa\x8f\x7a\x8a\xc2\x82\xb5\x82\xc4\x82\xa2\x82\xdc"
     "\x82\xb7. now = %02X, next = %02X\n",
     "\xe3\x82\xaf\xe3\x83\xa9\xe3\x82\xb9\xe3\x82\xbf\xe3\x81\x8c\xe5\xbe\xaa\xe7\x92\xb0"
     "\xe3\x81\x97\xe3\x81\xa6\xe3\x81\x84\xe3\x81\xbe\xe3\x81\x99. now = %02X, next = %02X\n"},
    // Message::CantCreate: "ファイルを作成できません. file = %03X\n"
    {"\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9"
     "\x82\xf1. file = %03X\n",
     "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe4\xbd\x9c\xe6\x88\x90"
     "\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93. file = %03X\n"},
    // Message::CantWrite: "ファイルに書き込めません. file = %03X\n"
    {"\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9"
     "\x82\xf1. file = %03X\n",
     "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x81\xab\xe6\x9b\xb8\xe3\x81\x8d"
     "\xe8\xbe\xbc\xe3\x82\x81\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93. file = %03X\n"},
    // Message::CantReadImage: "イメージファイルを読み込めません\n"
    {"\x83\x43\x83\x81\x81\x5b\x83\x57\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x93\xc7\x82\xdd"
     "\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\n",
     "\xe3\x82\xa4\xe3\x83\xa1\xe3\x83\xbc\xe3\x82\xb8\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4"
     "\xe3\x83\xab\xe3\x82\x92\xe8\xaa\xad\xe3\x81\xbf\xe8\xbe\xbc\xe3\x82\x81\xe3\x81\xbe"
     "\xe3\x81\x9b\xe3\x82\x93\n"},
    // Message::CantWriteOutput: "標準出力に書き込めません\n"
    {"\x95\x57\x8f\x80\x8f\x6f\x97\xcd\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9"
     "\x82\xf1\n",
     "\xe6\xa8\x99\xe6\xba\x96\xe5\x87\xba\xe5\x8a\x9b\xe3\x81\xab\xe6\x9b\xb8\xe3\x81\x8d"
     "\xe8\xbe\xbc\xe3\x82\x81\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93\n"},
};

// This ties the count to the last enumerator, so a message added after CantWriteOutput must be
// named here instead. It doesn't count the rows: a missing one would still compile and leave the
// end of the table zero-filled, and rows out of order would pair messages with the wrong text.
static_assert(static_cast<size_t>(Message::CantWriteOutput) + 1 == kMessageCount,
              "one entry for each message");

// ShiftJis and Utf8 send bytes through the stream; Console bypasses it with wide characters.
// Console is chosen only on Windows and Utf8 only elsewhere.
enum class Encoding { ShiftJis, Utf8, Console };

#ifdef _WIN32

HANDLE consoleOf(FILE* stream)
{
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so a file or a pipe fails here. The mode
    // itself isn't used.
    if (handle == -1 || GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) == 0)
        return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(handle);
}

Encoding encodingFor(FILE* stream)
{
    // Output redirected to a file or a pipe gets Shift_JIS bytes, so what is written there doesn't
    // depend on the console's settings.
    return consoleOf(stream) != INVALID_HANDLE_VALUE ? Encoding::Console : Encoding::ShiftJis;
}

// The formatted UTF-8 text, as wide characters, to the console.
bool writeToConsole(FILE* stream, const char* format, va_list args)
{
    va_list counting;
    // Formatting uses up an argument list, and this function formats twice: once on the copy to
    // learn the length, then on args to fill the buffer.
    va_copy(counting, args);
    const int length = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    if (length < 0)
        return false;
    // The extra byte is for the null that vsnprintf writes at the end; the resize below drops it
    // again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    std::wstring wide;
    // MultiByteToWideChar reports an error for a length of 0, so empty text skips the conversion
    // and counts as written.
    if (!text.empty()) {
        // The first call only measures. The length is passed explicitly, so no terminating null is
        // counted or printed. An argument put in through %s is read as UTF-8 too.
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
    // One call may take only part of the text, so the loop goes on from where it stopped. A call
    // that reports success but writes nothing ends it as a failure; otherwise the loop would never
    // finish.
    for (size_t at = 0; at < wide.size();) {
        DWORD written = 0;
        const DWORD count = static_cast<DWORD>(wide.size() - at);
        if (WriteConsoleW(console, wide.data() + at, count, &written, nullptr) == 0 || written == 0)
            return false;
        at += written;
    }
    return true;
}

#else

// Whether the locale the environment names has the codeset UTF-8. The
// process's own LC_CTYPE is set back to what it was.
bool localeIsUtf8()
{
    // -1 means not asked yet, 0 no and 1 yes. The answer is kept for the whole run, so later
    // changes to the environment have no effect. The first call switches the locale of the whole
    // process for a moment, so no other thread should be relying on it then.
    static int known = -1;
    if (known < 0) {
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        // The name must be copied, because the next setlocale call may overwrite the string that
        // current points to.
        const std::string saved = current != nullptr ? current : "C";
        known = 0;
        // If the environment names an unknown locale, setlocale returns null and changes nothing,
        // and the answer stays 0.
        if (std::setlocale(LC_CTYPE, "") != nullptr) {
            // nl_langinfo describes the locale in force, so it has to be asked, and its string
            // compared, before the old locale is set back.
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
    // Both must hold: a redirected stream gets Shift_JIS even in a UTF-8 locale. The terminal is
    // tested first, so the locale is left alone when output is redirected.
    return isatty(fileno(stream)) == 1 && localeIsUtf8() ? Encoding::Utf8 : Encoding::ShiftJis;
}

#endif

}  // namespace

const MessageText& messageText(Message message)
{
    // The enum value is the row number, which is why the table must keep the order of Message.
    return kMessages[static_cast<size_t>(message)];
}

bool writeMessage(FILE* stream, Message message, ...)
{
    // The arguments must fit the conversions of the chosen message, as the compiler can't check
    // them against a table: BadDisk takes a string and then an int, InvalidLink two integers. Both
    // encodings of a message need the same conversions in the same order, since either may be used
    // with the same arguments.
    const MessageText& text = messageText(message);
    va_list args;
    va_start(args, message);
    bool written = false;
    switch (encodingFor(stream)) {
    case Encoding::ShiftJis:
        // A negative result means failure. Success says only that the stream took the text, which
        // may still sit in its buffer.
        written = std::vfprintf(stream, text.shiftJis, args) >= 0;
        break;
    case Encoding::Utf8:
        written = std::vfprintf(stream, text.utf8, args) >= 0;
        break;
    // Outside Windows encodingFor never gives this value; the case would then leave written false.
    case Encoding::Console:
#ifdef _WIN32
        written = writeToConsole(stream, text.utf8, args);
#endif
        break;
    }
    // Every case breaks to this point instead of returning, so that va_end is reached on each path
    // after va_start.
    va_end(args);
    return written;
}
