// arguments.cpp -- see arguments.h.

#include "arguments.h"

// Turns what the command line says into values the tools can use: a checked disk number, paths for
// the file system, file identities and prepared streams. On Windows, runWithUtf8Arguments converts
// the wide arguments to UTF-8 before run sees them, and argumentPath turns such a word back into
// wide characters for openFile and fileIdentity. Elsewhere the bytes pass through unchanged. The
// functions share no state.
DiskArgument diskArgument(const char* value, int32_t diskCount, int32_t* disk)
{
    if (*value == '\0')
        return DiskArgument::NotANumber;
    int64_t number = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return DiskArgument::NotANumber;
        // With diskCount 2, "123" goes 1, 12 and then stays at 12, so a long run of digits can't
        // overflow. The loop still goes on to the end, so "12x" is NotANumber rather than
        // NoSuchDisk.
        if (number < diskCount)  // past the last disk it stops growing, whatever its length
            number = number * 10 + (*c - '0');
    }
    // An image with no disks ends here for every number, since even 0 is not below 0.
    if (number >= diskCount)
        return DiskArgument::NoSuchDisk;
    *disk = static_cast<int32_t>(number);
    return DiskArgument::Disk;
}

#ifdef _WIN32

#include <fcntl.h>
#include <io.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::string narrow(const wchar_t* text, UINT codePage)
{
    // The length -1 makes the call count the terminating null too, so even an empty text gives 1
    // and 0 can only mean failure.
    const int length = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, text, -1, &out[0], length, nullptr, nullptr);
    // Drops the terminator that was counted: "abc" gives length 4 and keeps 3.
    out.resize(static_cast<size_t>(length - 1));
    return out;
}

}  // namespace

int runWithUtf8Arguments(int argc, wchar_t** argv, int (*run)(int, char**))
{
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i)
        words.push_back(narrow(argv[i], i == 0 ? CP_ACP : CP_UTF8));
    // The pointers are taken only once words is complete: a push_back that reallocates may move a
    // short string's characters. words must also stay unchanged until run returns.
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(&word[0]);
    // Keeps the promise of main that argv[argc] is null.
    pointers.push_back(nullptr);
    return run(argc, pointers.data());
}

std::filesystem::path argumentPath(const char* argument)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, argument, -1, nullptr, 0);
    if (length <= 0)
        return std::filesystem::path();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, argument, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    return std::filesystem::path(wide);
}

FILE* openFile(const std::filesystem::path& path, const char* mode)
{
    std::wstring wide;
    for (const char* c = mode; *c != '\0'; ++c)
        wide += static_cast<wchar_t>(*c);
    return _wfopen(path.c_str(), wide.c_str());
}

FileIdentity fileIdentity(const std::filesystem::path& path)
{
    // Starts as not known, so both a failed open and a failed query return an identity that equals
    // none.
    FileIdentity identity;
    // No access, only its attributes: a directory too (backup semantics).
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return identity;
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(file, &information) != 0) {
        identity.known = true;
        identity.device = information.dwVolumeSerialNumber;
        // The index comes in two 32-bit halves: high 1 and low 2 make 0x100000002. The cast must
        // come before the shift, which would otherwise be done in 32 bits.
        identity.file = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    }
    CloseHandle(file);
    return identity;
}

#else

#include <sys/stat.h>

std::filesystem::path argumentPath(const char* argument)
{
    return std::filesystem::path(argument);
}

FILE* openFile(const std::filesystem::path& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

FileIdentity fileIdentity(const std::filesystem::path& path)
{
    FileIdentity identity;
    struct stat status;
    // stat looks through a symbolic link; lstat would identify the link itself.
    if (stat(path.c_str(), &status) == 0) {
        identity.known = true;
        identity.device = static_cast<uint64_t>(status.st_dev);
        identity.file = static_cast<uint64_t>(status.st_ino);
    }
    return identity;
}

#endif

#ifdef _WIN32
bool colourTerminal(FILE* stream)
{
    if (!_isatty(_fileno(stream)))
        return false;
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    // _isatty accepts other character devices too, such as NUL; GetConsoleMode fails for those.
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return false;
    const DWORD escapes = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
    return (mode & escapes) != 0 || SetConsoleMode(console, mode | escapes);
}

void binaryStream(FILE* stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}
#else
#include <unistd.h>

bool colourTerminal(FILE* stream)
{
    return isatty(fileno(stream)) == 1;
}

void binaryStream(FILE*) {}
#endif
