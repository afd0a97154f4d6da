// fuzz_extract.cpp -- the input is an image: the whole run of d88extract
// extracts it in a scratch directory, with or without the subdirectory.

#include "extract.h"
#include "scratch_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::silenceStandardOutput();
    // The run works in the current directory: a scratch one for the time of
    // the run, so that the fuzzer's own relative paths still hold outside it.
    std::error_code error;
    const std::filesystem::path home = std::filesystem::current_path(error);
    std::filesystem::current_path(fuzzing::scratchDirectory(), error);
    if (error || !fuzzing::writeInput("image.d88", data, size))
        return 0;

    char program[] = "d88extract";
    char image[] = "image.d88";
    char noSubdirectory[] = "-d";
    char* argv[] = {program, image, noSubdirectory, nullptr};
    // The last byte chooses, so that the first bytes stay a disk header.
    const bool subdirectory = size > 0 && (data[size - 1] & 1) != 0;
    d88extractMain(subdirectory ? 2 : 3, argv);

    std::filesystem::current_path(fuzzing::scratchDirectory(), error);
    for (const auto& entry : std::filesystem::directory_iterator(".", error))
        if (entry.path().filename() != "image.d88")
            std::filesystem::remove_all(entry.path(), error);
    std::filesystem::current_path(home, error);
    return 0;
}
