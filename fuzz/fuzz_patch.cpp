// fuzz_patch.cpp -- the input is a patch: d88patch applies it to a fixed
// image (the sample) as `d88patch apply IMAGE PATCH -o OUT`. The first
// byte says how the rest is used: bit 0 clear, as the patch file itself;
// set, as a body that is framed here into a patch file whose header,
// deflate and CRC-32 are right, so that the fuzzer reaches the body's
// records and the plan past the file's checks. Bit 1 adds --dry-run.
//
// Whatever the patch, the run must end with status 0 or 1, and the image
// must be untouched. Status 1: no OUT, no temporary file, and a line on
// standard error; the patch library, given the same image in memory, must
// refuse it too (applyInMemory writes nothing). Status 0: the patch reads,
// and OUT holds exactly the image applyInMemory makes (none with --dry-run).

#include "d88/d88image.h"
#include "d88/patch.h"
#include "d88patch/patch.h"
#include "image_builder.h"
#include "patch/deflate.h"
#include "scratch_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace d88;

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes of the file at path (none if it can't be read), read in large
// pieces: the image is read back at every run.
Bytes readFile(const std::filesystem::path& path)
{
    Bytes bytes;
    FILE* file = std::fopen(path.string().c_str(), "rb");
    if (file == nullptr)
        return bytes;
    uint8_t piece[1 << 16];
    size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0)
        bytes.insert(bytes.end(), piece, piece + got);
    std::fclose(file);
    return bytes;
}

void appendLittle(Bytes& bytes, uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

// A patch file of version 1 around body, deflated, with its CRC-32.
Bytes framed(const uint8_t* body, size_t count)
{
    Bytes file(kPatchMagic, kPatchMagic + sizeof kPatchMagic);
    file.push_back(static_cast<uint8_t>(kPatchVersion));
    appendLittle(file, static_cast<uint32_t>(count));
    const Bytes deflated = deflate::compress(body, count);
    file.insert(file.end(), deflated.begin(), deflated.end());
    appendLittle(file, crc32(file.data(), file.size()));
    return file;
}

// Runs run with standard error sent to the file at path, and gives back
// what it returns.
template <typename Run>
int withStandardErrorTo(const std::filesystem::path& path, Run run)
{
#ifdef _WIN32
    (void)path;
    return run();
#else
    std::fflush(stderr);
    const int saved = dup(2);
    const int file = ::open(path.string().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved >= 0 && file >= 0)
        dup2(file, 2);
    const int result = run();
    std::fflush(stderr);
    if (saved >= 0 && file >= 0)
        dup2(saved, 2);
    if (file >= 0)
        close(file);
    if (saved >= 0)
        close(saved);
    return result;
#endif
}

bool temporaryLeft(const std::filesystem::path& dir)
{
    std::error_code error;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dir, error))
        if (entry.path().filename().string().find(".d88patch-") != std::string::npos)
            return true;
    return false;
}

}  // namespace

// Inputs past this are skipped: a patch of the sample's files is a few
// hundred bytes, and one past it is refused by its size or its records long
// before its end, while deflating so large a body at every run would take
// most of the fuzzer's time.
constexpr size_t kMostInput = size_t{64} << 10;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMostInput)
        return 0;
    fuzzing::silenceStandardOutput();
    static const Bytes image = imagebuilder::sampleDisk().bytes();
    const std::filesystem::path dir = fuzzing::scratchDirectory();
    const std::filesystem::path imagePath = dir / "image.d88";
    const std::filesystem::path patchPath = dir / "fix.d88patch";
    const std::filesystem::path outputPath = dir / "out.d88";
    const std::filesystem::path errorPath = dir / "stderr.txt";
    std::error_code error;
    std::filesystem::remove(outputPath, error);
    static const bool imageWritten = fuzzing::writeInput(imagePath, image.data(), image.size());
    if (!imageWritten)
        return 0;

    const bool body = (data[0] & 1) != 0;
    const bool dryRun = (data[0] & 2) != 0;
    const Bytes patch = body ? framed(data + 1, size - 1) : Bytes(data + 1, data + size);
    if (!fuzzing::writeInput(patchPath, patch.data(), patch.size()))
        return 0;
    std::vector<std::string> words = {"d88patch", "apply", imagePath.string(), patchPath.string(),
                                      "-o", outputPath.string()};
    if (dryRun)
        words.push_back("--dry-run");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const int status =
        withStandardErrorTo(errorPath, [&] { return d88patchMain(static_cast<int>(words.size()), argv.data()); });

    if (readFile(imagePath) != image)
        std::abort();  // the image was written to
    if (readFile(patchPath) != patch)
        std::abort();  // so was the patch
    if (temporaryLeft(dir))
        std::abort();  // a temporary file was left
    const PatchRead read = readPatch(patch.data(), patch.size());
    D88Image memory;
    memory.openView(image.data(), image.size());
    if (status == 1) {
        const Bytes said = readFile(errorPath);
        if (std::filesystem::exists(outputPath, error) || said.empty() || said.back() != '\n')
            std::abort();  // a refusal left an image, or said nothing
        if (read.fault == PatchFault::None && applyInMemory(memory, read.patch, -1).written())
            std::abort();  // the run refused what the library applies
        return 0;
    }
    if (status != 0 || read.fault != PatchFault::None)
        std::abort();  // another status, or a patch that doesn't read went in
    const PatchApplied applied = applyInMemory(memory, read.patch, -1);
    if (!applied.written())
        std::abort();  // the run wrote what the library refuses
    if (dryRun) {
        if (std::filesystem::exists(outputPath, error))
            std::abort();  // --dry-run wrote
        return 0;
    }
    if (readFile(outputPath) != applied.image)
        std::abort();  // the run's image isn't the library's
    return 0;
}
