// fuzz_extract.cpp -- the input is an image: the whole run of d88extract
// extracts it in a scratch directory, with or without the subdirectory, and
// the files library, given the same bytes in memory, must yield exactly the
// files the run wrote (extractFiles: their names and their bytes).

#include "d88/d88image.h"
#include "d88extract/extract.h"
#include "d88/files.h"
#include "scratch_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

using namespace d88;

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
    std::map<std::string, std::vector<uint8_t>> written;
    for (const auto& entry : std::filesystem::directory_iterator(subdirectory ? "FILE" : ".", error)) {
        if (entry.path().filename() == "image.d88" || !entry.is_regular_file(error))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        written[entry.path().filename().string()] =
            std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    D88Image memory;
    memory.openBytes(std::vector<uint8_t>(data, data + size));
    std::map<std::string, std::vector<uint8_t>> extracted;
    for (DiskFile& file : extractFiles(memory, 0))
        extracted[fileName(file.chain.number)] = std::move(file.bytes);
    if (written != extracted)
        std::abort();  // the library's files aren't those the run wrote

    for (const auto& entry : std::filesystem::directory_iterator(".", error))
        if (entry.path().filename() != "image.d88")
            std::filesystem::remove_all(entry.path(), error);
    std::filesystem::current_path(home, error);
    return 0;
}
