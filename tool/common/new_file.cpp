// new_file.cpp -- see new_file.h.

#include "common/new_file.h"

#include "common/complain.h"
#include "common/paths.h"
#include "common/platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <system_error>

#ifndef _WIN32
#include <stdio.h>  // renameat2
#endif

// Linux's unnamed files, named at the end through /proc.
#if defined(__linux__) && defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
#define D88_UNNAMED_FILES 1
#else
#define D88_UNNAMED_FILES 0
#endif
// A rename that never replaces (glibc 2.28 and later).
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28)) && defined(RENAME_NOREPLACE)
#define D88_RENAME_NOREPLACE 1
#else
#define D88_RENAME_NOREPLACE 0
#endif

namespace fs = std::filesystem;

namespace tool {

namespace {

// ---- the names a signal removes ----
//
// A named temporary is written into one of these slots while it exists, so
// that the signal handler, which may only make async-signal-safe calls,
// removes it with one unlink (DeleteFileW on Windows) of a path it finds
// ready. A slot is filled, then marked full; emptied by marking it free.

constexpr int kSlots = 8;
#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif
constexpr size_t kMostPath = 4096;
PathChar slotPath[kSlots][kMostPath];
std::atomic<int> slotFull[kSlots];

#ifdef _WIN32

BOOL WINAPI removeOnControl(DWORD)
{
    for (int i = 0; i < kSlots; ++i)
        if (slotFull[i].load() != 0)
            DeleteFileW(slotPath[i]);  // open for deletion: gone when the process ends
    return FALSE;                      // then the process ends as it would have
}

void installRemoval()
{
    static bool installed = false;
    if (!installed)
        installed = SetConsoleCtrlHandler(removeOnControl, TRUE) != 0;
}

#else

extern "C" void removeOnSignal(int signal)
{
    for (int i = 0; i < kSlots; ++i)
        if (slotFull[i].load() != 0)
            ::unlink(slotPath[i]);
    // Ends as the signal would have ended the process.
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

const int kRemovingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void installRemoval()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (const int signal : kRemovingSignals) {
        struct sigaction old;
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;  // ignored by who started us (nohup): stays ignored
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = removeOnSignal;
        sigemptyset(&action.sa_mask);
        for (const int other : kRemovingSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

#endif

// Puts path where a signal removes it; the slot, or -1 when there is no room
// (the path is then not removed by a signal, only by the run).
int holdForRemoval(const fs::path& path)
{
    const auto& text = path.native();
    if (text.size() >= kMostPath)
        return -1;
    installRemoval();
    for (int i = 0; i < kSlots; ++i) {
        if (slotFull[i].load() != 0)
            continue;
        std::memcpy(slotPath[i], text.c_str(), (text.size() + 1) * sizeof(PathChar));
        slotFull[i].store(1);
        return i;
    }
    return -1;
}

void letGo(int* slot)
{
    if (*slot >= 0)
        slotFull[*slot].store(0);
    *slot = -1;
}

// ---- the system's calls ----

#ifndef _WIN32
fs::path directoryOf(const fs::path& final)
{
    const fs::path parent = final.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}
#endif

// A name beside final that is likely free: "final.PROGRAM-123456".
fs::path besideName(const fs::path& final, const std::string& program, std::random_device& random)
{
    fs::path candidate = final;
    candidate += "." + program + "-" + std::to_string(random() % 1000000);
    return candidate;
}

#ifdef _WIN32

std::string windowsWords(DWORD error)
{
    return std::error_code(static_cast<int>(error), std::system_category()).message();
}

// Creates path for writing, only if nothing is there yet; deletable while
// open, so that the console handler can remove it.
FILE* createNamed(const fs::path& path)
{
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST
                : error == ERROR_ACCESS_DENIED                             ? EACCES
                : error == ERROR_PATH_NOT_FOUND                            ? ENOENT
                                                                           : EIO;
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EIO;
        return nullptr;
    }
    FILE* file = _fdopen(fd, "w+b");
    if (file == nullptr) {
        const int error = errno;
        _close(fd);
        errno = error;
    }
    return file;
}

bool syncStream(FILE* file)
{
    if (std::fflush(file) != 0)
        return false;
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) == 0) {
        errno = EIO;
        return false;
    }
    return true;
}

#else

FILE* streamOf(int fd)
{
    FILE* file = ::fdopen(fd, "w+b");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

FILE* createNamed(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd < 0 ? nullptr : streamOf(fd);
}

#if D88_UNNAMED_FILES
// The path through which an open file descriptor is linked and read.
std::string procPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// An unnamed file in directory, or nullptr when the file system (or /proc,
// through which it is named at the end) doesn't allow it.
FILE* createUnnamed(const fs::path& directory)
{
    const int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    if (::access(procPath(fd).c_str(), F_OK) != 0) {
        ::close(fd);
        return nullptr;
    }
    return streamOf(fd);
}
#endif

bool syncStream(FILE* file)
{
    return std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
}

// Syncs final's directory, so that its new name lasts: 0, or the error.
int syncDirectory(const fs::path& final)
{
    const int directory = ::open(directoryOf(final).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = directory < 0 ? errno : 0;
    if (directory >= 0 && ::fsync(directory) != 0)
        error = errno;
    if (directory >= 0)
        ::close(directory);
    // EINVAL: a file system that can't sync a directory; there is nothing more to do.
    return error == EINVAL ? 0 : error;
}

// Renames from to to, failing with EEXIST when anything is at to. The
// fallbacks of a file system without renameat2's flag: link and unlink;
// without hard links, a look then rename, which another writer can slip
// between.
bool renameNoReplace(const fs::path& from, const fs::path& to)
{
#if D88_RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
#endif
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    // No hard links here (EMLINK: the node build's file system).
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
        return false;
    struct stat status;
    if (::lstat(to.c_str(), &status) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

#endif

std::string systemWords(int error)
{
    return reason(error != 0 ? error : EIO);
}

}  // namespace

NewFile::~NewFile()
{
    discard();
}

bool NewFile::create(const fs::path& final, const char* program)
{
    final_ = final;
    program_ = program;
#if D88_UNNAMED_FILES
    stream_ = createUnnamed(directoryOf(final));
    if (stream_ != nullptr) {
        unnamed_ = true;
        return true;
    }
#endif
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name_ = besideName(final, program_, random);
        stream_ = createNamed(name_);
        if (stream_ != nullptr) {
            slot_ = holdForRemoval(name_);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

FILE* NewFile::stream() const
{
    return stream_;
}

fs::path NewFile::readPath() const
{
#if D88_UNNAMED_FILES
    if (unnamed_ && stream_ != nullptr)
        return procPath(fileno(stream_));
#endif
    return name_;
}

fs::path NewFile::name() const
{
    return unnamed_ ? fs::path() : name_;
}

NewFile::Kept NewFile::keep(bool replace, std::string* reason, bool sync)
{
    if (stream_ == nullptr) {
        *reason = systemWords(EBADF);
        return Kept::No;
    }
    if (sync ? !syncStream(stream_) : std::fflush(stream_) != 0) {
        *reason = systemWords(errno);
        discard();
        return Kept::NotWritten;
    }
#ifdef _WIN32
    FILE* stream = stream_;
    stream_ = nullptr;
    if (std::fclose(stream) != 0) {
        *reason = systemWords(errno);
        discard();
        return Kept::NotWritten;
    }
    const DWORD flags = (sync ? MOVEFILE_WRITE_THROUGH : 0) | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(name_.c_str(), final_.c_str(), flags) == 0) {
        const DWORD error = GetLastError();
        discard();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            return Kept::Exists;
        *reason = windowsWords(error);
        return Kept::No;
    }
    letGo(&slot_);
    name_.clear();
    return Kept::Lasting;
#else
    // An unnamed file's descriptor outlives the stream, so that closing is
    // checked before the file is named and the file is still there to be
    // named.
    const int fd = unnamed_ ? ::dup(fileno(stream_)) : -1;
    const int dupError = errno;
    FILE* stream = stream_;
    stream_ = nullptr;
    const bool closed = std::fclose(stream) == 0;
    const int closeError = errno;
    if ((unnamed_ && fd < 0) || !closed) {
        if (fd >= 0)
            ::close(fd);
        *reason = systemWords(closed ? dupError : closeError);
        discard();
        return Kept::NotWritten;
    }
    int error = 0;
    bool exists = false;
#if D88_UNNAMED_FILES
    if (unnamed_) {
        const std::string from = procPath(fd);
        if (!replace) {
            if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, final_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                error = errno;
                exists = error == EEXIST;
            }
        } else if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, final_.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
                   (error = errno) == EEXIST) {
            // Named at once when nothing is at final (the usual case); else
            // named privately first, then renamed over final.
            std::random_device random;
            for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
                name_ = besideName(final_, program_, random);
                slot_ = holdForRemoval(name_);
                error = ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name_.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
                if (error != 0) {
                    letGo(&slot_);
                    name_.clear();
                }
            }
            if (error == 0 && std::rename(name_.c_str(), final_.c_str()) != 0)
                error = errno;  // name_ is removed below
            else if (error == 0)
                name_.clear();
        }
    } else
#endif
    {
        if (replace ? std::rename(name_.c_str(), final_.c_str()) != 0 : !renameNoReplace(name_, final_)) {
            error = errno;
            exists = !replace && error == EEXIST;
        } else {
            name_.clear();
        }
    }
    if (fd >= 0)
        ::close(fd);
    if (error != 0) {
        discard();
        if (exists)
            return Kept::Exists;
        *reason = systemWords(error);
        return Kept::No;
    }
    letGo(&slot_);
    unnamed_ = false;
    if (!sync)
        return Kept::Lasting;
    const int synced = syncDirectory(final_);
    if (synced != 0) {
        *reason = systemWords(synced);
        return Kept::NotSynced;
    }
    return Kept::Lasting;
#endif
}

void NewFile::discard()
{
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!name_.empty()) {
        std::error_code ignored;
        fs::remove(name_, ignored);
        name_.clear();
    }
    letGo(&slot_);
    unnamed_ = false;
}

std::string outputRefusal(const fs::path& output, bool force, const std::vector<fs::path>& inputs,
                          const d88::Words& words, bool firstIsImage)
{
    const std::string name = output.u8string();
    const FileIdentity identity = fileIdentity(output);
    for (size_t i = 0; i < inputs.size(); ++i)
        if (identity == fileIdentity(inputs[i]))
            return words(i == 0 && firstIsImage ? d88::Say::IsTheImage : d88::Say::IsAnInput, {name});
    std::error_code error;
    const fs::file_status status = fs::status(output, error);  // symbolic links followed
    if (fs::status_known(status) && fs::exists(status) && !fs::is_regular_file(status))
        return words(d88::Say::NotRegularOutput, {name});
    if (!force && entryExists(output))
        return words(d88::Say::OutputExists, {name});
    return "";
}

}  // namespace tool
