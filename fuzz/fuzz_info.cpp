// fuzz_info.cpp -- the input is an image: d88info reports it, with the chains
// and the map of its clusters (coloured), as text (-v) or as JSON, chosen by
// the input's last byte, and draws the map as SVG.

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
    std::string map = "--map";
    std::string colour = "--color=always";
    std::string svg = "--svg=" + (fuzzing::scratchDirectory() / "map.svg").string();
    char* argv[] = {program.data(), image.data(), chains.data(), format.data(),
                    map.data(),     colour.data(), svg.data(),   nullptr};
    d88infoMain(7, argv);
    return 0;
}
