// write_fault.cpp -- an LD_PRELOAD library for the end-to-end tests: a file
// system that fills up, or a process stopped, in the middle of a file. With
// D88_WRITE_FAULT_AT=N and D88_WRITE_FAULT=WHAT in the environment, the Nth
// fwrite (from 1) to a stream other than standard output and standard error
// goes wrong, as WHAT says:
//
//     ENOSPC, EFBIG  that fwrite and every later one (to such a stream)
//                    write nothing and fail with that errno: a full disk
//                    stays full, a file-size limit stays reached
//     SIGTERM, SIGINT, SIGHUP, SIGKILL
//                    that fwrite is done and its stream flushed (so that
//                    its bytes are in the file), then the signal is raised,
//                    as a user's Ctrl-C or kill arrives mid-file
//
// Without them, fwrite is untouched. The tool under test is not changed in
// any way.

#include <dlfcn.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Fault {
    long at = 0;      // 0: none
    int error = 0;    // the errno of a failing write, or 0
    int signal = 0;   // the signal raised, or 0
};

Fault fault()
{
    Fault f;
    const char* at = std::getenv("D88_WRITE_FAULT_AT");
    const char* what = std::getenv("D88_WRITE_FAULT");
    if (at == nullptr || what == nullptr)
        return f;
    f.at = std::strtol(at, nullptr, 10);
    const struct {
        const char* name;
        int error;
        int signal;
    } kinds[] = {{"ENOSPC", ENOSPC, 0},   {"EFBIG", EFBIG, 0},   {"SIGTERM", 0, SIGTERM},
                 {"SIGINT", 0, SIGINT},   {"SIGHUP", 0, SIGHUP}, {"SIGKILL", 0, SIGKILL}};
    for (const auto& kind : kinds) {
        if (std::strcmp(what, kind.name) == 0) {
            f.error = kind.error;
            f.signal = kind.signal;
            return f;
        }
    }
    f.at = 0;
    return f;
}

}  // namespace

extern "C" size_t fwrite(const void* source, size_t size, size_t count, FILE* stream)
{
    using Fwrite = size_t (*)(const void*, size_t, size_t, FILE*);
    static const Fwrite real = reinterpret_cast<Fwrite>(dlsym(RTLD_NEXT, "fwrite"));
    static const Fault planned = fault();
    static long calls = 0;
    if (planned.at <= 0 || stream == stdout || stream == stderr)
        return real(source, size, count, stream);
    ++calls;
    if (calls >= planned.at && planned.error != 0) {
        errno = planned.error;
        return 0;
    }
    if (calls != planned.at || planned.signal == 0)
        return real(source, size, count, stream);
    const size_t written = real(source, size, count, stream);
    std::fflush(stream);
    std::raise(planned.signal);
    return written;
}
