// read_fault.cpp -- an LD_PRELOAD library for the end-to-end tests: a disk
// with a bad spot. With D88_READ_FAULT_AT=N in the environment, every fread
// delivers the bytes before file offset N and fails with EIO at N, as a
// read of a damaged file does (a file of N bytes or fewer has no byte there
// to fail); without it, fread is untouched. The tool under
// test is not changed in any way.

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/types.h>

extern "C" size_t fread(void* destination, size_t size, size_t count, FILE* stream)
{
    using Fread = size_t (*)(void*, size_t, size_t, FILE*);
    static const Fread real = reinterpret_cast<Fread>(dlsym(RTLD_NEXT, "fread"));
    static const char* const at = std::getenv("D88_READ_FAULT_AT");
    const off_t position = at != nullptr ? ftello(stream) : -1;
    if (position < 0 || size == 0)
        return real(destination, size, count, stream);
    const off_t fault = static_cast<off_t>(std::strtoll(at, nullptr, 10));
    const size_t wanted = size * count;
    struct stat file {};
    const bool pastTheEnd = fstat(fileno(stream), &file) == 0 && fault >= file.st_size;
    if (pastTheEnd || position + static_cast<off_t>(wanted) <= fault)
        return real(destination, size, count, stream);
    const size_t allowed = position < fault ? static_cast<size_t>(fault - position) : 0;
    const size_t got = allowed > 0 ? real(destination, 1, allowed, stream) : 0;
    if (got == allowed)
        errno = EIO;  // the read stopped at the bad spot, not at the end of the file
    return got / size;
}
