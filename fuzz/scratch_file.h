// scratch_file.h -- where a fuzz target puts its input as an image file, and
// where the tools' output goes.

#ifndef D88_FUZZ_SCRATCH_FILE_H
#define D88_FUZZ_SCRATCH_FILE_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fuzzing {

// A directory of this process's own, made once.
inline const std::filesystem::path& scratchDirectory()
{
    static const std::filesystem::path directory = [] {
        std::error_code ignored;
        std::filesystem::path base = std::filesystem::temp_directory_path(ignored);
        if (std::filesystem::is_directory("/dev/shm", ignored))
            base = "/dev/shm";
        std::random_device random;
        std::filesystem::path dir;
        do
            dir = base / ("d88-fuzz-" + std::to_string(random()));
        while (!std::filesystem::create_directory(dir, ignored));
        return dir;
    }();
    return directory;
}

// Writes the input to path; false if it can't.
inline bool writeInput(const std::filesystem::path& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.string().c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// Sends standard output to the null device, once: the tools' reports are not
// what a fuzz target looks at.
inline void silenceStandardOutput()
{
#ifdef _WIN32
    static const bool quiet = std::freopen("NUL", "w", stdout) != nullptr;
#else
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
#endif
    (void)quiet;
}

// Runs run with standard error sent to the null device, and gives back what
// it returns: a tool's messages are not what a fuzz target looks at, and the
// fuzzer's own report must still reach standard error afterwards.
template <typename Run>
int withoutStandardError(Run run)
{
#ifdef _WIN32
    return run();
#else
    std::fflush(stderr);
    const int saved = dup(2);
    const int null = ::open("/dev/null", O_WRONLY);
    if (saved >= 0 && null >= 0)
        dup2(null, 2);
    const int result = run();
    std::fflush(stderr);
    if (saved >= 0 && null >= 0)
        dup2(saved, 2);
    if (null >= 0)
        close(null);
    if (saved >= 0)
        close(saved);
    return result;
#endif
}

}  // namespace fuzzing

#endif
