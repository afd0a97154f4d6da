// d88extract_e2e.h -- what the end-to-end tests of d88extract share: its
// messages as Shift_JIS bytes, disks of chains and the files they yield, the
// sample, and the Extract fixture that runs the tool and checks all it did.

#ifndef D88_TESTS_D88EXTRACT_E2E_H
#define D88_TESTS_D88EXTRACT_E2E_H

#include "e2e_harness.h"
#include "image_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace extracte2e {

using e2e::Result;
using e2e::Tree;
using imagebuilder::Bytes;
using imagebuilder::Disk;

// The messages, as Shift_JIS bytes.
inline const std::string kUsageOption =
    "       -d : \x83\x54\x83\x75\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xf0"
    "\x8d\xec\x90\xac\x82\xb5\x82\xc8\x82\xa2\n";
inline const std::string kCantOpen =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5"
    "\x82\xab\x82\xdc\x82\xb9\x82\xf1\n";

// イメージファイルを読み込めません
inline const std::string kCantReadImage =
    "\x83\x43\x83\x81\x81\x5b\x83\x57\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0"
    "\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\n";
// ディスク番号が異常です. disk = %s, disks = %d
inline std::string badDisk(const std::string& value, int disks)
{
    char text[300];
    std::snprintf(text, sizeof text,
                  "\x83\x66\x83\x42\x83\x58\x83\x4e\x94\xd4\x8d\x86\x82\xaa\x88\xd9\x8f\xed"
                  "\x82\xc5\x82\xb7. disk = %s, disks = %d\n",
                  value.c_str(), disks);
    return text;
}

// 標準出力に書き込めません
inline const std::string kCantWriteOutput =
    "\x95\x57\x8f\x80\x8f\x6f\x97\xcd\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf"
    "\x82\xdc\x82\xb9\x82\xf1\n";

inline std::string format(const char* pattern, unsigned a, unsigned b = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// 次のクラスタ範囲が異常です. now = %02X, next = %02X
inline std::string invalidLink(unsigned now, unsigned next)
{
    return format("\x8e\x9f\x82\xcc\x83\x4e\x83\x89\x83\x58\x83\x5e\x94\xcd\x88\xcd\x82\xaa"
                  "\x88\xd9\x8f\xed\x82\xc5\x82\xb7. now = %02X, next = %02X\n",
                  now, next);
}

// クラスタが循環しています. now = %02X, next = %02X
inline std::string loop(unsigned now, unsigned next)
{
    return format("\x83\x4e\x83\x89\x83\x58\x83\x5e\x82\xaa\x8f\x7a\x8a\xc2\x82\xb5\x82\xc4"
                  "\x82\xa2\x82\xdc\x82\xb7. now = %02X, next = %02X\n",
                  now, next);
}

// ファイルを作成できません. file = %03X
inline std::string cantCreate(unsigned file)
{
    return format("\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab"
                  "\x82\xdc\x82\xb9\x82\xf1. file = %03X\n",
                  file);
}

// ファイルに書き込めません. file = %03X
inline std::string cantWrite(unsigned file)
{
    return format("\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf"
                  "\x82\xdc\x82\xb9\x82\xf1. file = %03X\n",
                  file);
}

// A cluster of a test disk: link byte and a pattern unique to the cluster.
inline Bytes cluster(int number, uint8_t link)
{
    return imagebuilder::clusterBytes(link, static_cast<uint8_t>(number));
}

// A formatted disk whose clusters are given as (number, link) pairs.
inline Disk diskWith(const std::vector<std::pair<int, uint8_t>>& links)
{
    Disk disk = imagebuilder::formattedDisk(80);
    for (const auto& [number, link] : links)
        imagebuilder::setCluster(disk, number, cluster(number, link));
    return disk;
}

inline Bytes data(const std::vector<std::pair<int, uint8_t>>& chain, int lastSectors)
{
    std::vector<Bytes> clusters;
    for (const auto& [number, link] : chain)
        clusters.push_back(cluster(number, link));
    return imagebuilder::chainData(clusters, lastSectors);
}

// Puts prefix + "/" before every name of files.
inline Tree under(const std::string& prefix, const Tree& files)
{
    Tree out;
    if (!prefix.empty())
        out[prefix] = std::nullopt;
    for (const auto& [name, bytes] : files)
        out[prefix.empty() ? name : prefix + "/" + name] = bytes;
    return out;
}

class Extract : public e2e::ScratchTest {
protected:
    // Runs the tool on `image` (written as image.d88) and checks all it did.
    void expectRun(const Disk& disk, const std::vector<std::string>& options,
                   const std::string& out, const Tree& files)
    {
        expectRunOn(disk.bytes(), options, out, "", 0, files);
    }

    void expectRunOn(const Bytes& image, const std::vector<std::string>& options,
                     const std::string& out, const std::string& err, int status,
                     const Tree& files, const e2e::RunOptions& runOptions = {})
    {
        put("image.d88", image);
        std::vector<std::string> args = {"image.d88"};
        args.insert(args.end(), options.begin(), options.end());
        const Result result = run(args, runOptions);
        EXPECT_EQ(result.out, text(out));
        EXPECT_EQ(result.err, text(err));
        EXPECT_EQ(result.status, status);
        const Tree found = tree({"image.d88"});
        EXPECT_TRUE(found == files) << "found:\n" << e2e::describe(found) << "expected:\n"
                                    << e2e::describe(files);
    }
};

// The sample image of examples/.
inline Bytes sampleImage()
{
    std::ifstream in(D88_SAMPLE_IMAGE, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What extracting the sample gives: its files below prefix ("FILE" or ""),
// and the numbers printed.
inline Tree sampleFiles(const std::string& prefix, std::string* out)
{
    Tree files;
    for (const imagebuilder::SampleFile& file : imagebuilder::sampleFiles()) {
        files[format("%03X", static_cast<unsigned>(file.number))] = file.content;
        *out += format("%02X ", static_cast<unsigned>(file.number));
    }
    return under(prefix, files);
}

}  // namespace extracte2e

#endif
