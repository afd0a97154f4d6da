// d88insert_e2e.h -- what the end-to-end tests of d88insert share: a disk of
// every kind of chain, clusters as d88insert writes them, patterns of bytes,
// and the Insert fixture that extracts an image and runs the tool on it.

#ifndef D88_TESTS_D88INSERT_E2E_H
#define D88_TESTS_D88INSERT_E2E_H

#include "e2e_harness.h"
#include "image_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace inserte2e {

namespace fs = std::filesystem;
using e2e::Result;
using e2e::Tree;
using imagebuilder::Bytes;
using imagebuilder::Disk;

inline Bytes cluster(int number, uint8_t link)
{
    return imagebuilder::clusterBytes(link, static_cast<uint8_t>(number));
}

// A disk with every kind of chain that can take a file: an end mark with no
// sectors (F0), one past the cluster (F9, FF), clusters shared by two files,
// a file number in lower-case hex (00a); and chains that can't.
inline Disk chainsDisk()
{
    Disk disk = imagebuilder::formattedDisk(80);
    const std::vector<std::pair<int, uint8_t>> links = {
        {1, 0xF0},    {2, 0xF9},    {3, 0x27},    {0x27, 0xFF}, {4, 0x05},    {5, 0x30},
        {0x30, 0xF3}, {6, 0x31},    {0x31, 0xF8}, {0x0A, 0xF2}, {7, 0x32},    {0x32, 0x07},  // a loop
        {8, 0xA0},    {9, 0x33},    // into an empty cluster
    };
    for (const auto& [number, link] : links)
        imagebuilder::setCluster(disk, number, cluster(number, link));
    return disk;
}

// Sets the link byte and the data of a cluster of disk, as d88insert writes
// them: data from cluster byte 2 on, the rest of the cluster as it was.
inline void writeCluster(Disk& disk, int number, uint8_t link, const Bytes& data)
{
    Bytes bytes(2048);
    const int track = imagebuilder::clusterTrack(number);
    for (int i = 0; i < 8; ++i) {
        const imagebuilder::Sector* s = imagebuilder::findSector(disk, track, imagebuilder::clusterFirstSector(number) + i);
        std::copy(s->data.begin(), s->data.begin() + 256, bytes.begin() + i * 256);
    }
    bytes[1] = link;
    std::copy(data.begin(), data.end(), bytes.begin() + 2);
    imagebuilder::setCluster(disk, number, bytes);
}

inline Bytes pattern(size_t length, uint8_t seed)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 7));
    return bytes;
}

inline Bytes part(const Bytes& bytes, size_t from, size_t count)
{
    return Bytes(bytes.begin() + static_cast<long>(from),
                 bytes.begin() + static_cast<long>(std::min(bytes.size(), from + count)));
}

class Insert : public e2e::ScratchTest {
protected:
    // A relative path as the tool spells the paths it finds in a directory.
    std::string native(std::string path) const
    {
        if (e2e::toolCommand().windows)
            std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    // Extracts image.d88 into directory `into` with d88extract.
    void extract(const std::string& into, const std::vector<std::string>& options = {})
    {
        fs::create_directories(work() / into);
        std::vector<std::string> args = {"../image.d88", "-d"};
        args.insert(args.end(), options.begin(), options.end());
        e2e::RunOptions there;
        there.directory = into;
        ASSERT_EQ(runCommand({D88EXTRACT_COMMAND}, args, there).status, 0);
    }

    // Runs d88insert image.d88 out.d88 with args and checks what it said,
    // its status, and out.d88: `expected`, or none when empty. image.d88
    // is never changed, and no temporary file is left.
    void expectInsert(const Bytes& image, const std::vector<std::string>& args, const std::string& err,
                      int status, const Bytes& expected, const e2e::RunOptions& options = {})
    {
        put("image.d88", image);
        std::vector<std::string> words = {"image.d88", "out.d88"};
        words.insert(words.end(), args.begin(), args.end());
        const Result result = run(words, options);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, text(err));
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(contents("image.d88"), image);
        EXPECT_EQ(fs::exists(work() / "out.d88"), !expected.empty());
        if (!expected.empty()) {
            EXPECT_TRUE(contents("out.d88") == expected) << "out.d88 differs";
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(work())) {
            EXPECT_EQ(entry.path().filename().string().find(".d88insert-"), std::string::npos)
                << entry.path();
        }
    }
};

}  // namespace inserte2e

#endif
