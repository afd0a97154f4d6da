// sync_log.cpp -- an LD_PRELOAD library for the end-to-end tests: with
// D88_SYNC_LOG=PATH in the environment, every fsync, rename and link the
// tool makes is appended to the file PATH, one line each, before it is done:
//
//     fsync PATH-OF-THE-FILE-OR-DIRECTORY
//     rename FROM TO          (rename, and renameat2 from the working directory)
//     link FROM TO            (link, and linkat from the working directory)
//
// (the path of an fsync is the one the system gives for the descriptor, so
// absolute). With D88_SYNC_FAIL_AT=N as well, the Nth fsync (from 1) fails
// with EIO instead, as on a failing disk. Without them, both are untouched.
// The tool under test is not changed in any way.

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

void note(const std::string& line)
{
    static const char* const log = std::getenv("D88_SYNC_LOG");
    if (log == nullptr)
        return;
    FILE* out = std::fopen(log, "a");
    if (out == nullptr)
        return;
    std::fputs((line + "\n").c_str(), out);
    std::fclose(out);
}

}  // namespace

extern "C" int fsync(int descriptor)
{
    using Fsync = int (*)(int);
    static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
    note("fsync " + std::string(path, length > 0 ? static_cast<size_t>(length) : 0));
    static const char* const failAt = std::getenv("D88_SYNC_FAIL_AT");
    static long calls = 0;
    if (failAt != nullptr && ++calls == std::strtol(failAt, nullptr, 10)) {
        errno = EIO;
        return -1;
    }
    return real(descriptor);
}

extern "C" int rename(const char* from, const char* to)
{
    using Rename = int (*)(const char*, const char*);
    static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    note(std::string("rename ") + from + " " + to);
    return real(from, to);
}

extern "C" int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags)
{
    using Renameat2 = int (*)(int, const char*, int, const char*, unsigned);
    static const Renameat2 real = reinterpret_cast<Renameat2>(dlsym(RTLD_NEXT, "renameat2"));
    note(std::string("rename ") + from + " " + to);
    return real(fromDirectory, from, toDirectory, to, flags);
}

extern "C" int link(const char* from, const char* to)
{
    using Link = int (*)(const char*, const char*);
    static const Link real = reinterpret_cast<Link>(dlsym(RTLD_NEXT, "link"));
    note(std::string("link ") + from + " " + to);
    return real(from, to);
}

extern "C" int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags)
{
    using Linkat = int (*)(int, const char*, int, const char*, int);
    static const Linkat real = reinterpret_cast<Linkat>(dlsym(RTLD_NEXT, "linkat"));
    note(std::string("link ") + from + " " + to);
    return real(fromDirectory, from, toDirectory, to, flags);
}
