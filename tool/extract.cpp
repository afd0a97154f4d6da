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

// Writes the data of one step; false when the write fails.
bool writeStep(const ClusterStep& step)
{
    const size_t length = static_cast<size_t>(step.dataLength);
    return std::fwrite(step.data, 1, length, output) == length;
}

// Follows one file number's chain into its output file. Returns false when
// the file can't be created or written.
bool extractChain(ChainWalk& walk, int32_t fileNumber)
{
    walk.start(fileNumber);
    ClusterStep step = walk.next();
    if (step.kind == LinkKind::Empty)
        return true;  // no file under this number

    std::snprintf(outputName, sizeof outputName, "%03X", static_cast<unsigned>(fileNumber));
    output = std::fopen(outputName, "wb");
    if (output == nullptr) {
        std::fprintf(stderr, kCantCreate, static_cast<unsigned>(fileNumber));
        return false;
    }
    std::printf("%02X ", static_cast<unsigned>(fileNumber));

    bool written = true;
    for (;;) {
        if (step.kind == LinkKind::Next) {
            written = writeStep(step);
            if (!written)
                break;
            step = walk.next();
            continue;
        }
        if (step.kind == LinkKind::EndMark)
            written = writeStep(step);
        else if (step.kind == LinkKind::Empty)  // the chain runs into an empty cluster
            std::printf(kInvalidLink, static_cast<unsigned>(step.cluster), 0u);
        else if (step.kind == LinkKind::OutOfRange)
            std::printf(kInvalidLink, static_cast<unsigned>(step.cluster),
                        static_cast<unsigned>(step.link));
        else  // LinkKind::Loop
            std::printf(kLoop, static_cast<unsigned>(step.cluster),
                        static_cast<unsigned>(step.link));
        break;
    }
    const bool closed = std::fclose(output) == 0;
    output = nullptr;
    if (!written || !closed) {
        std::fprintf(stderr, kCantWrite, static_cast<unsigned>(fileNumber));
        return false;
    }
    return true;
}

}  // namespace

bool extractFiles(D88Image& disk)
{
    ChainWalk walk(disk, clusterBuffer);
    bool ok = true;
    for (int32_t n = kFirstFileNumber; n <= kLastFileNumber; ++n)
        if (!extractChain(walk, n))
            ok = false;
    return ok;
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
