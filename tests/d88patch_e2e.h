// d88patch_e2e.h -- what the end-to-end tests of d88patch share: the
// sample disk and an edited one (a translation: one file of the same length,
// one that grows within its chain, one that takes free clusters), another
// dump of the same disk, whole-image patches of the edit, and the Patch
// fixture that runs the tool and reads back what it wrote.

#ifndef D88_TESTS_D88PATCH_E2E_H
#define D88_TESTS_D88PATCH_E2E_H

#include "d88/patch.h"
#include "d88/words.h"
#include "e2e_harness.h"
#include "image_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace patche2e {

namespace fs = std::filesystem;
using e2e::Result;
using e2e::Tree;
using imagebuilder::Bytes;
using imagebuilder::Disk;

inline Bytes repeated(const std::string& line, size_t length)
{
    Bytes bytes;
    while (bytes.size() < length)
        bytes.insert(bytes.end(), line.begin(), line.end());
    bytes.resize(length);
    return bytes;
}

// The sample, translated: 001 another text of the same length, 003 grown
// from 2,300 to 3,000 bytes in its two clusters, 008 from 510 bytes to
// 5,000, into the free clusters 27 and 28.
inline Disk editedDisk()
{
    Disk disk = imagebuilder::sampleDisk();
    imagebuilder::placeFile(disk, {0x01}, repeated("TRANSLATED TEXT\r\n", 254));
    imagebuilder::placeFile(disk, {0x03, 0x2A}, repeated("10 PRINT \"TRANSLATED LINE\"\r\n", 3000));
    imagebuilder::placeFile(disk, {0x08, 0x27, 0x28}, repeated("A TABLE, TRANSLATED. ", 5000));
    return disk;
}

// Another dump of the sample: another name and write-protect flag, a save
// file (005) of its own, and stored otherwise: by default every track's
// sectors interleaved (1, 9, 2, 10, ...), the tracks laid out last first,
// and bytes between them.
inline Disk otherDump(const imagebuilder::Relayout& how = {true, true, 64})
{
    Disk disk = imagebuilder::sampleDisk();
    disk.name = "ANOTHER DUMP";
    disk.writeProtect = 0x10;
    imagebuilder::placeFile(disk, {0x05, 0x30, 0x31, 0x32, 0x40, 0x41}, repeated("SAVED GAME ", 11000));
    return imagebuilder::relaid(disk, how);
}

// The patch file's CRC-32 made right again after a change of its bytes.
inline void fixCrc(Bytes& file)
{
    const uint32_t crc = d88::crc32(file.data(), file.size() - 4);
    for (size_t k = 0; k < 4; ++k)
        file[file.size() - 4 + k] = static_cast<uint8_t>(crc >> (8 * k));
}

class Patch : public e2e::ScratchTest {
protected:
    // The files d88extract writes from disk `disk` of the image `image`
    // (below work()), by name.
    Tree filesOf(const std::string& image, int disk = 0)
    {
        const std::string into = "files-" + std::to_string(count_++);
        fs::create_directories(work() / into);
        e2e::RunOptions there;
        there.directory = into;
        const Result result =
            runCommand({D88EXTRACT_COMMAND}, {"../" + image, "-d", "--disk=" + std::to_string(disk)}, there);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        Tree files;
        for (const fs::directory_entry& entry : fs::directory_iterator(work() / into))
            files[entry.path().filename().string()] = contents(into + "/" + entry.path().filename().string());
        fs::remove_all(work() / into);
        return files;
    }

    // Runs d88patch with args and checks what it said on standard error
    // (nothing on standard output) and its status; the inputs named are
    // unchanged, and no temporary file is left anywhere in work().
    Result expectRun(const std::vector<std::string>& args, const std::string& err, int status,
                     const std::vector<std::string>& inputs, const e2e::RunOptions& options = {})
    {
        std::vector<Bytes> before;
        for (const std::string& input : inputs)
            before.push_back(contents(input));
        const Result result = run(args, options);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, text(err));
        EXPECT_EQ(result.status, status);
        for (size_t i = 0; i < inputs.size(); ++i)
            EXPECT_TRUE(contents(inputs[i]) == before[i]) << inputs[i] << " was changed";
        expectNoTemporary();
        return result;
    }

    void expectNoTemporary()
    {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(work()))
            EXPECT_EQ(entry.path().filename().string().find(".d88patch-"), std::string::npos) << entry.path();
    }

    // Makes fix.d88patch from original.d88 and edited.d88 (edited.d88 may be
    // a whole-image patch); true when it was written.
    bool create(const std::string& edited = "edited.d88")
    {
        const Result result = run({"create", "original.d88", edited, "-o", "fix.d88patch"});
        EXPECT_EQ(result.status, 0) << result.err;
        return result.status == 0 && fs::exists(work() / "fix.d88patch");
    }

private:
    int count_ = 0;
};

}  // namespace patche2e

#endif
