// paths.cpp -- see paths.h.

#include "common/paths.h"

#include "common/platform.h"

#include <cerrno>
#include <string>
#include <system_error>

namespace tool {

#ifdef _WIN32

std::filesystem::path argumentPath(const char* argument)
{
    // With no output buffer this call only measures: given -1 it counts the terminating NUL too,
    // so "ab" gives 3. Zero means the conversion failed, and the caller gets an empty path.
    const int length = MultiByteToWideChar(CP_UTF8, 0, argument, -1, nullptr, 0);
    if (length <= 0)
        return std::filesystem::path();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, argument, -1, &wide[0], length);
    // The NUL that the conversion wrote is cut off again ("ab": 3 down to 2); left in, it would
    // become part of the path.
    wide.resize(static_cast<size_t>(length - 1));
    return std::filesystem::path(wide);
}

FILE* openFile(const std::filesystem::path& path, const char* mode)
{
    std::wstring wide;
    // Widening one char at a time is enough because a mode is ASCII, where the code and the wide
    // character are the same number.
    for (const char* c = mode; *c != '\0'; ++c)
        wide += static_cast<wchar_t>(*c);
    return _wfopen(path.c_str(), wide.c_str());
}

FileIdentity fileIdentity(const std::filesystem::path& path)
{
    FileIdentity identity;
    // No access, only its attributes: a directory too (backup semantics).
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return identity;
    BY_HANDLE_FILE_INFORMATION information;
    // When this query fails, identity keeps known = false and so equals nothing; the handle is
    // closed on both ways out.
    if (GetFileInformationByHandle(file, &information) != 0) {
        identity.known = true;
        identity.device = information.dwVolumeSerialNumber;
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. High 1 and low 2 give 0x100000002.
        identity.file = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    }
    CloseHandle(file);
    return identity;
}

#else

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
    // stat, not lstat: a symbolic link has to yield the identity of the file it leads to.
    if (stat(path.c_str(), &status) == 0) {
        identity.known = true;
        identity.device = static_cast<uint64_t>(status.st_dev);
        identity.file = static_cast<uint64_t>(status.st_ino);
    }
    return identity;
}

#endif

bool readWholeFile(const std::filesystem::path& path, uint64_t most, std::vector<uint8_t>* bytes)
{
    FILE* file = openFile(path, "rb");
    if (file == nullptr)
        return false;
    uint8_t piece[65536];
    size_t got = 0;
    // The limit is tested after each read and counts what *bytes held on entry. With most = 100000
    // and an empty vector, two full pieces bring it to 131072, and a third is read but dropped. A
    // caller can tell a file that is too large by a size above most.
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0 && bytes->size() <= most)
        bytes->insert(bytes->end(), piece, piece + got);
    // Asked before fclose, after which the stream may no longer be used. fread returns 0 at the
    // end of the file and on an error alike, so only this tells them apart.
    const bool read = !std::ferror(file);
    std::fclose(file);
    return read;
}

std::filesystem::path writtenPath(const std::filesystem::path& name)
{
    std::error_code error;
    // symlink_status looks at the link itself. On an error it reports a type that is no symlink,
    // so name comes back unchanged.
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(name, error)))
        return name;
    // canonical resolves the whole chain of links but needs the target to exist; it fails for a
    // link that leads nowhere yet, which is handled below by reading the link's own text.
    const std::filesystem::path target = std::filesystem::canonical(name, error);
    if (!error)
        return target;
    const std::filesystem::path held = std::filesystem::read_symlink(name, error);
    if (error)
        return name;
    // A relative link counts from the directory it lies in, not from the current one: "out/a"
    // holding "b" gives "out/b".
    return held.is_absolute() ? held : name.parent_path() / held;
}

bool mayWriteOver(const std::filesystem::path& path)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // The failure value is tested first because it has every bit set, the read-only bit included;
    // a path with nothing there would otherwise be refused.
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0;
#else
    // Nothing there, or a path that can't be made for other reasons (said then).
    return ::access(path.c_str(), W_OK) == 0 || (errno != EACCES && errno != EPERM);
#endif
}

bool entryExists(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    // A status that could not be determined is not "not_found" either, so it is ruled out first
    // and the answer is then false.
    return std::filesystem::status_known(status) && status.type() != std::filesystem::file_type::not_found;
}

}  // namespace tool
