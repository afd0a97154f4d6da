// write_shim.cpp -- an LD_PRELOAD library for the end-to-end tests: what can
// happen while a new file is written, made to happen at a chosen call. Each
// part acts only when its variables are in the environment; without them the
// calls are untouched. "A file" below is a stream other than standard output
// and standard error.
//
//   D88_WRITE_FAULT_AT=N D88_WRITE_FAULT=WHAT
//                       the Nth fwrite to a file (from 1) goes wrong, as
//                       WHAT says:
//                       ENOSPC, EFBIG  that fwrite and every later one (to a
//                                      file) write nothing and fail with that
//                                      errno: a full disk stays full, a
//                                      file-size limit stays reached
//                       SIGTERM, SIGINT, SIGHUP, SIGKILL
//                                      that fwrite is done and its stream
//                                      flushed (so that its bytes are in the
//                                      file), then the signal is raised, as
//                                      a user's Ctrl-C or kill arrives
//                                      mid-file
//   D88_SIGNAL=N D88_SIGNAL_AT=fwrite:K   signal N is raised in the Kth fwrite
//   D88_SIGNAL=N D88_SIGNAL_AT=fsync:K    to a file or the Kth fsync, before
//                                         it is done: a Ctrl-C, a kill, a
//                                         hangup in the middle of writing.
//                                         Signal N starts at its default
//                                         action, as at a terminal, even if
//                                         whoever started the run ignored it.
//   D88_SIGNAL=N D88_SIGNAL_AT=stdout:K   the same in the Kth fwrite to
//                                         standard output: a Ctrl-C while a
//                                         report is being written.
//   D88_RACE=1                            the first link, linkat or renameat2
//                                         (the call that gives a new file its
//                                         name) first runs the same command
//                                         again, to its end, without
//                                         D88_RACE: another writer of the same
//                                         output that gets there first.
//   D88_NO_UNNAMED=1                      open with O_TMPFILE fails with
//                                         EOPNOTSUPP, as on a file system
//                                         without unnamed files.
//
// The tool under test is not changed in any way.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The Kth call of kind ("fwrite", "fsync") raises the signal.
void maybeSignal(const char* kind)
{
    static const char* const number = std::getenv("D88_SIGNAL");
    static const char* const at = std::getenv("D88_SIGNAL_AT");
    if (number == nullptr || at == nullptr)
        return;
    const size_t length = std::strlen(kind);
    if (std::strncmp(at, kind, length) != 0 || at[length] != ':')
        return;
    static long calls[3] = {0, 0, 0};
    long& count = calls[kind[1] == 'w' ? 0 : kind[1] == 's' ? 1 : 2];
    if (++count == std::strtol(at + length + 1, nullptr, 10))
        raise(static_cast<int>(std::strtol(number, nullptr, 10)));
}

__attribute__((constructor)) void startSignalAtDefault()
{
    const char* number = std::getenv("D88_SIGNAL");
    if (number != nullptr)
        std::signal(static_cast<int>(std::strtol(number, nullptr, 10)), SIG_DFL);
}

// What D88_WRITE_FAULT_AT and D88_WRITE_FAULT ask for.
struct Fault {
    long at = 0;      // 0: none
    int error = 0;    // the errno of a failing write, or 0
    int signal = 0;   // the signal raised, or 0
};

Fault plannedFault()
{
    Fault f;
    const char* at = std::getenv("D88_WRITE_FAULT_AT");
    const char* what = std::getenv("D88_WRITE_FAULT");
    if (at == nullptr || what == nullptr)
        return f;
    const struct {
        const char* name;
        int error;
        int signal;
    } kinds[] = {{"ENOSPC", ENOSPC, 0},   {"EFBIG", EFBIG, 0},   {"SIGTERM", 0, SIGTERM},
                 {"SIGINT", 0, SIGINT},   {"SIGHUP", 0, SIGHUP}, {"SIGKILL", 0, SIGKILL}};
    for (const auto& kind : kinds) {
        if (std::strcmp(what, kind.name) == 0) {
            f.at = std::strtol(at, nullptr, 10);
            f.error = kind.error;
            f.signal = kind.signal;
        }
    }
    return f;
}

// Runs this process's command line again, to its end, without D88_RACE.
void raceOnce()
{
    static bool raced = false;
    if (raced || std::getenv("D88_RACE") == nullptr)
        return;
    raced = true;
    FILE* file = std::fopen("/proc/self/cmdline", "rb");
    if (file == nullptr)
        return;
    std::string line;
    for (int c; (c = std::fgetc(file)) != EOF;)
        line += static_cast<char>(c);
    std::fclose(file);
    std::vector<char*> argv;
    for (size_t at = 0; at < line.size(); at += std::strlen(&line[at]) + 1)
        argv.push_back(&line[at]);
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        unsetenv("D88_RACE");
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
}

template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" size_t fwrite(const void* bytes, size_t size, size_t count, FILE* stream)
{
    static const auto next = real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    static const Fault fault = plannedFault();
    static long calls = 0;
    if (stream == stdout)
        maybeSignal("stdout");
    if (stream == stdout || stream == stderr)
        return next(bytes, size, count, stream);
    maybeSignal("fwrite");
    if (fault.at <= 0 || ++calls < fault.at || (calls > fault.at && fault.error == 0))
        return next(bytes, size, count, stream);
    if (fault.error != 0) {
        errno = fault.error;
        return 0;
    }
    const size_t written = next(bytes, size, count, stream);
    std::fflush(stream);
    std::raise(fault.signal);
    return written;
}

extern "C" int fsync(int descriptor)
{
    static const auto next = real<int (*)(int)>("fsync");
    maybeSignal("fsync");
    return next(descriptor);
}

extern "C" int link(const char* from, const char* to)
{
    static const auto next = real<int (*)(const char*, const char*)>("link");
    raceOnce();
    return next(from, to);
}

extern "C" int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags)
{
    static const auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    raceOnce();
    return next(fromDirectory, from, toDirectory, to, flags);
}

extern "C" int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags)
{
    static const auto next = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    raceOnce();
    return next(fromDirectory, from, toDirectory, to, flags);
}

namespace {

int openUnlessUnnamed(const char* name, const char* path, int flags, va_list arguments)
{
    const mode_t mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
                            ? static_cast<mode_t>(va_arg(arguments, unsigned))
                            : 0;
    if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("D88_NO_UNNAMED") != nullptr) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real<int (*)(const char*, int, ...)>(name)(path, flags, mode);
}

}  // namespace

// Under their own names, whatever names fcntl.h gives open and open64 (with
// 64-bit file offsets, open is open64).
extern "C" int openShim(const char* path, int flags, ...) __asm__("open");
extern "C" int open64Shim(const char* path, int flags, ...) __asm__("open64");

extern "C" int openShim(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openUnlessUnnamed("open", path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int open64Shim(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openUnlessUnnamed("open64", path, flags, arguments);
    va_end(arguments);
    return fd;
}
