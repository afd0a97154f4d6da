// fuzz_collection.cpp -- the input is a file of a collection, most often an
// archive (the seeds hold zip, LHA, tar and gzip ones): the collection library
// reads it as d88info --format does, members, archives inside it and all,
// and every result must be whole: a shown name that starts with the input's
// and that no other result has, a problem or disks, never both; an image's
// fingerprint (asked for, as --hashes asks) is that of as many bytes as its
// size says. Where the build reads no archives the input is read as an image.

#include "d88/collection.h"
#include "scratch_file.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path path = fuzzing::scratchDirectory() / "input";
    if (!fuzzing::writeInput(path, data, size))
        return 0;
    const d88::Input input{"input", path, d88::Problem::None, 0};
    std::set<std::string> shown;
    for (const d88::Result& result : d88::readInput(input, true)) {
        if (result.shown.compare(0, 5, "input") != 0 || !shown.insert(result.shown).second)
            std::abort();
        if (result.problem != d88::Problem::None && !result.disks.empty())
            std::abort();
        if (result.problem == d88::Problem::None && (!result.printed || result.size < 0))
            std::abort();
        const bool whole = result.shown == "input" && result.problem == d88::Problem::None;
        if (whole && (static_cast<size_t>(result.size) != size || result.print.crc32 != d88::crc32(data, size)))
            std::abort();
        for (const d88::DiskFacts& disk : result.disks)
            if (disk.files < 0 || disk.files > d88::kLastFileNumber || disk.bytes < 0 || disk.tracks < 0 ||
                disk.tracks > d88::kTrackCount)
                std::abort();
    }
    return 0;
}
