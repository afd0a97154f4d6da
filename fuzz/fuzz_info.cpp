// fuzz_info.cpp -- the input is an image: d88info reports it, with the chains,
// as text (-v) or as JSON, chosen by the input's last byte.

#include "info.h"
#include "scratch_file.h"

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::silenceStandardOutput();
    const std::string path = (fuzzing::scratchDirectory() / "image.d88").string();
    if (!fuzzing::writeInput(path, data, size))
        return 0;
    std::string program = "d88info";
    std::string image = path;
    std::string chains = "--chains";
    std::string format = size > 0 && (data[size - 1] & 1) != 0 ? "--json" : "-v";
    char* argv[] = {program.data(), image.data(), chains.data(), format.data(), nullptr};
    d88infoMain(4, argv);
    return 0;
}
