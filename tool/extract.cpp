// extract.cpp -- the run of d88extract and its extraction pass.
//
// The messages are Shift_JIS (code page 932) bytes, written as they are.

#include "extract.h"

#include "chain.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// "       -d : サブディレクトリを作成しない\n" (create no subdirectory)
const char kUsageDirectoryLine[] =
    "       -d : \x83\x54\x83\x75\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xf0"
    "\x8d\xec\x90\xac\x82\xb5\x82\xc8\x82\xa2\n";
// "ファイルをオープンできません\n" (the file can't be opened)
const char kCantOpenImage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5"
    "\x82\xab\x82\xdc\x82\xb9\x82\xf1\n";
// "次のクラスタ範囲が異常です. now = %02X, next = %02X\n" (next cluster out of range)
const char kInvalidLink[] =
    "\x8e\x9f\x82\xcc\x83\x4e\x83\x89\x83\x58\x83\x5e\x94\xcd\x88\xcd\x82\xaa\x88\xd9"
    "\x8f\xed\x82\xc5\x82\xb7. now = %02X, next = %02X\n";
// "クラスタが循環しています. now = %02X, next = %02X\n" (the clusters form a loop)
const char kLoop[] =
    "\x83\x4e\x83\x89\x83\x58\x83\x5e\x82\xaa\x8f\x7a\x8a\xc2\x82\xb5\x82\xc4\x82\xa2"
    "\x82\xdc\x82\xb7. now = %02X, next = %02X\n";
// "ファイルを作成できません. file = %03X\n" (the file can't be created)
const char kCantCreate[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc"
    "\x82\xb9\x82\xf1. file = %03X\n";
// "ファイルに書き込めません. file = %03X\n" (the file can't be written)
const char kCantWrite[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc"
    "\x82\xb9\x82\xf1. file = %03X\n";

// The run's state, of static storage duration; nothing is allocated per file.
D88Image image;
const char directoryName[] = "FILE";
FILE* output = nullptr;
uint8_t clusterBuffer[kClusterBufferSize];
char outputName[256];

// Writes each chain to its output file and reports broken chains.
struct FileWriter {
    int32_t fileNumber = 0;
    bool written = true;  // every write so far succeeded
    bool ok = true;       // every file of the pass was created and written

    bool beginFile(int32_t number)
    {
        fileNumber = number;
        written = true;
        std::snprintf(outputName, sizeof outputName, "%03X", static_cast<unsigned>(number));
        output = std::fopen(outputName, "wb");
        if (output == nullptr) {
            std::fprintf(stderr, kCantCreate, static_cast<unsigned>(number));
            ok = false;
            return false;
        }
        std::printf("%02X ", static_cast<unsigned>(number));
        return true;
    }

    bool cluster(const ClusterStep& step)
    {
        const auto now = static_cast<unsigned>(step.cluster);
        switch (step.kind) {
        case LinkKind::Next:
        case LinkKind::EndMark: {
            const auto length = static_cast<size_t>(step.dataLength);
            written = std::fwrite(step.data, 1, length, output) == length;
            return written;  // after a failed write the rest of the chain is abandoned
        }
        case LinkKind::Empty:  // the chain runs into an empty cluster
            std::printf(kInvalidLink, now, 0u);
            return false;
        case LinkKind::OutOfRange:
            std::printf(kInvalidLink, now, static_cast<unsigned>(step.link));
            return false;
        case LinkKind::Loop:
            std::printf(kLoop, now, static_cast<unsigned>(step.link));
            return false;
        }
        return false;
    }

    void endFile(int32_t)
    {
        const bool closed = std::fclose(output) == 0;
        output = nullptr;
        if (!written || !closed) {
            std::fprintf(stderr, kCantWrite, static_cast<unsigned>(fileNumber));
            ok = false;
        }
    }
};

}  // namespace

bool extractFiles(D88Image& disk)
{
    ChainWalk walk(disk, clusterBuffer);
    FileWriter writer;
    for (int32_t n = kFirstFileNumber; n <= kLastFileNumber; ++n)
        followChain(walk, n, writer);
    return writer.ok;
}

int d88extractMain(int argc, char** argv)
{
    if (argc < 2) {
        const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "d88extract";
        std::fprintf(stderr, "Usage: %s [d88file] [-d] [-a]\n", name);
        std::fputs(kUsageDirectoryLine, stderr);
        return 1;
    }
    bool makeSubdirectory = true;
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "-d") == 0)
            makeSubdirectory = false;

    if (!image.open(argv[1])) {
        std::fputs(kCantOpenImage, stderr);
        return 1;
    }
    image.selectDisk(0);  // with no disk, every read finds nothing
    image.setSectorRange(1, 16);

    // The directory's results are not examined: an existing "FILE" is reused,
    // and if it can't be entered the files land in the current directory.
    std::error_code ignored;
    if (makeSubdirectory) {
        std::filesystem::create_directory(directoryName, ignored);
        std::filesystem::current_path(directoryName, ignored);
    }
    const bool ok = extractFiles(image);
    if (makeSubdirectory)
        std::filesystem::current_path("..", ignored);
    return ok ? 0 : 1;
}
