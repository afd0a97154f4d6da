// replace.cpp -- see replace.h.

#include "common/replace.h"

#include "common/platform.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

namespace tool {

namespace {

// Creates path for writing, only if nothing is there yet.
FILE* createNew(const std::filesystem::path& path)
{
#ifdef _WIN32
    // _O_BINARY keeps the runtime from turning each newline byte into two, which would corrupt an
    // image.
    const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    // O_EXCL makes the test for an existing name and the creation one step, and refuses a symbolic
    // link at that name too. The process's umask still narrows the 0666.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
#endif
    if (fd < 0)
        return nullptr;
#ifdef _WIN32
    FILE* file = _fdopen(fd, "wb");
#else
    FILE* file = ::fdopen(fd, "wb");
#endif
    if (file == nullptr) {
        // Closing the descriptor may change errno, and createTemporary decides from it whether to
        // try another name.
        const int error = errno;
#ifdef _WIN32
        _close(fd);
#else
        ::close(fd);
#endif
        errno = error;
    }
    return file;
}

#ifndef _WIN32
// An error of 0 would be worded as success, so EIO stands in for it.
std::string systemWords(int error)
{
    return std::strerror(error != 0 ? error : EIO);
}
#endif

}  // namespace

FILE* createTemporary(const std::filesystem::path& beside, const char* program, std::filesystem::path* temporary)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = beside;
        // += extends the last name instead of adding a path component, so the file lands in the
        // same directory as beside. That keeps the later rename within one directory.
        candidate += "." + std::string(program) + "-" + std::to_string(random() % 1000000);
        *temporary = candidate;
        FILE* file = createNew(candidate);
        if (file != nullptr)
            return file;
        // Only a taken name is worth another try; a missing directory or a lack of permission
        // would fail the same way each time.
        if (errno != EEXIST)
            return nullptr;
    }
    // Reached after 100 taken names; sets errno for the caller's message.
    errno = EEXIST;
    return nullptr;
}

bool syncFile(FILE* file)
{
    // The flush has to come first: the calls below sync what the system has been given, not bytes
    // still in the stream's buffer.
    if (std::fflush(file) != 0)
        return false;
#ifdef _WIN32
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != 0;
#else
    return ::fsync(fileno(file)) == 0;
#endif
}

Renamed renameLasting(const std::filesystem::path& from, const std::filesystem::path& to, std::string* reason)
{
#ifdef _WIN32
    // The write-through flag makes the call wait until the move is on the disk, so no separate
    // directory sync follows and NotSynced is not returned here.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        *reason = std::error_code(static_cast<int>(GetLastError()), std::system_category()).message();
        return Renamed::No;
    }
    return Renamed::Lasting;
#else
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        *reason = systemWords(errno);
        return Renamed::No;
    }
    // The new name is an entry in the directory, and syncing the file alone need not save it. A
    // plain "out.d88" has an empty parent, so "." is opened instead.
    const std::filesystem::path parent = to.parent_path();
    const int directory = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY);
    // Keeps the error of the open or the sync before close can change errno. The rename has
    // already happened, so an error from here on gives NotSynced, not No.
    int error = directory < 0 ? errno : 0;
    if (directory >= 0 && ::fsync(directory) != 0)
        error = errno;
    if (directory >= 0)
        ::close(directory);
    // EINVAL: a file system that can't sync a directory; there is nothing more to do.
    if (error == 0 || error == EINVAL)
        return Renamed::Lasting;
    *reason = systemWords(error);
    return Renamed::NotSynced;
#endif
}

}  // namespace tool
