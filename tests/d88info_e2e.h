// d88info_e2e.h -- what the end-to-end tests of d88info share: its usage,
// the Info fixture that runs it on an image, the lines of a report, and the
// map of a JSON report.

#ifndef D88_TESTS_D88INFO_E2E_H
#define D88_TESTS_D88INFO_E2E_H

#include "e2e_harness.h"
#include "image_builder.h"
#include "json_schema.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace infoe2e {

using e2e::Result;
using imagebuilder::Bytes;
using imagebuilder::Disk;
using imagebuilder::Sector;
using imagebuilder::sector;

inline const std::string kUsage =
    "usage: d88info IMAGE [-v] [--chains] [--map] [--json] [--disk=N] [--svg=FILE]\n"
    "               [--color=WHEN]\n"
    "       d88info --format=jsonl|csv [--jobs=N] [--hashes] [--dat=FILE] PATH...\n"
    "  -v        list every sector ID of every track\n"
    "  --chains  show the cluster chains of each disk as d88extract follows them\n"
    "  --map     show which file owns each cluster, and what is free, shared or broken\n"
    "  --json    write everything as one JSON document\n"
    "  --disk=N  report disk N only\n"
    "  --svg=FILE  draw the map of disk N (0 without --disk) into FILE (-: stdout)\n"
    "  --color=WHEN  colour the map: auto (on a terminal), always, never\n"
    "  --format=jsonl|csv  one line for each disk of every image in the PATHs:\n"
    "            images, directories (walked), and archives .zip .lzh .cab .7z\n"
    "            .tar .gz .tgz .xz .bz2 (a tar compressed or not)\n"
    "            (not in the builds for Windows and node: there, images and\n"
    "            directories only); a member is shown as ARCHIVE//MEMBER\n"
    "  --jobs=N  with --format, read with N threads (default: every core)\n"
    "  --hashes  with --format, give each image file's CRC-32, MD5 and SHA-1\n"
    "  --dat=FILE  with --format, match each image against the DAT FILE (Logiqx XML),\n"
    "            then list what it has that the PATHs lack (not in the builds for\n"
    "            Windows and node)\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n";

// Arguments are passed as long, so a pattern needs conversions such as %ld or %lX, and trailing
// ones it doesn't use are ignored. For example, "%03lX" with 10 gives "00A".
inline std::string format(const char* pattern, long a = 0, long b = 0, long c = 0)
{
    // A result longer than 299 characters is cut, since snprintf keeps one byte for the
    // terminator.
    char text[300];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

// Builds a chain one cluster at a time: linking 4 to 5, 5 to 0x32 and 0x32 to 0xF3 gives the chain
// 04 05 32, closed by the end mark F3.
inline void link(Disk& disk, int cluster, uint8_t next)
{
    imagebuilder::setCluster(disk, cluster,
                             imagebuilder::clusterBytes(next, static_cast<uint8_t>(cluster)));
}

// The lines of text, for comparing parts of an output.
inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    // A newline at the end of text adds no empty line, but blank lines inside it are kept; empty
    // text gives an empty vector.
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A standard track's line in the listing.
inline std::string standardTrackLine(int track, long position)
{
    // The padding is part of the expected text: the track is right-aligned to five columns, and
    // the position is eight upper-case hex digits.
    return format("  %5ld  0x%08lX       16  1-16       1", track, position);
}

// The schema of a line of --format=jsonl, as shipped.
inline const json::Value& lineSchema()
{
    static const json::Value schema = [] {
        std::ifstream in(D88_LINE_SCHEMA, std::ios::binary);
        return json::parse(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }();
    return schema;
}

// What is wrong with a line of --format=jsonl: it isn't JSON, it doesn't
// validate against the schema, or it has a key the schema doesn't describe.
inline std::vector<std::string> lineProblems(const std::string& line)
{
    const json::Value value = json::parse(line);
    if (!value.valid)
        return {"no JSON"};
    std::vector<std::string> problems = json::schemaProblems(lineSchema(), value);
    for (const auto& member : value.members)
        if (!lineSchema()["properties"].has(member.first))
            problems.push_back("the key '" + member.first + "' is not in the schema");
    return problems;
}

class Info : public e2e::ScratchTest {
protected:
    // Runs d88info; every line a run with --format=jsonl writes is checked
    // against the schema of the lines.
    Result run(const std::vector<std::string>& args, const e2e::RunOptions& options = {})
    {
        Result r = ScratchTest::run(args, options);
        if (std::find(args.begin(), args.end(), "--format=jsonl") != args.end()) {
            std::istringstream in(r.out);
            for (std::string line; std::getline(in, line);)
                for (const std::string& problem : lineProblems(line))
                    ADD_FAILURE() << problem << " in the line " << line;
        }
        return r;
    }

    // Options follow the image name in the order given, so a test passes only what it adds to the
    // command line.
    Result info(const Bytes& image, const std::vector<std::string>& options)
    {
        put("image.d88", image);
        std::vector<std::string> args = {"image.d88"};
        args.insert(args.end(), options.begin(), options.end());
        return run(args);
    }
};

// The sample image of examples/.
inline Bytes sampleImage()
{
    // Binary mode keeps every byte as stored. If the file can't be opened, the result is empty
    // rather than an error.
    std::ifstream in(D88_SAMPLE_IMAGE, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One cluster as the JSON map gives it.
struct Cell {
    int cluster = 0, track = 0, firstSector = 0, lastSector = 0;
    // Empty when no file's chain reaches the cluster, and more than one number when chains share
    // it.
    std::vector<int> files;
    // The link byte in decimal. From 0xF0 up it is an end mark whose low four bits size the last
    // cluster's data: F3 means 3 * 256 - 2 = 766 bytes, F0 none.
    int link = 0;
    std::string state;
};

// The map of disk `disk` in a JSON report, or nothing when that disk has no map.
inline std::vector<Cell> jsonMap(const std::string& json, int disk)
{
    std::vector<Cell> cells;
    // The comma after the index keeps disk 1 from matching disk 10, and a disk that isn't readable
    // matches nothing.
    const size_t at = json.find("{\"index\": " + std::to_string(disk) + ", \"readable\": true");
    const size_t start = at == std::string::npos ? at : json.find("\"map\": [", at);
    if (start == std::string::npos)
        return cells;
    // Key order and spacing must match the report exactly; the search passes over an entry written
    // differently without an error.
    static const std::regex entry(
        R"re(\{"cluster": (\d+), "track": (\d+), "sectors": "(\d+)-(\d+)", "files": \[([\d, ]*)\], "link": (\d+), "state": "(\w+)"\})re");
    // The search runs to the end of the whole report, so the limit of 156 clusters stops a full
    // map from taking in entries of a later disk.
    for (auto i = std::sregex_iterator(json.begin() + static_cast<std::ptrdiff_t>(start), json.end(), entry);
         i != std::sregex_iterator() && cells.size() < 156; ++i) {
        Cell cell;
        cell.cluster = std::stoi((*i)[1]);
        cell.track = std::stoi((*i)[2]);
        cell.firstSector = std::stoi((*i)[3]);
        cell.lastSector = std::stoi((*i)[4]);
        // A list such as "4, 5" splits at the comma, and stoi skips the space left before the 5.
        // An empty list yields no pieces, so stoi never sees an empty string.
        std::istringstream files((*i)[5].str());
        for (std::string n; std::getline(files, n, ',');)
            cell.files.push_back(std::stoi(n));
        cell.link = std::stoi((*i)[6]);
        cell.state = (*i)[7];
        cells.push_back(cell);
    }
    return cells;
}

}  // namespace infoe2e

#endif
