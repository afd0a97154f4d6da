// extract.cpp -- the run of d88extract and its extraction pass.
//
// The messages are Shift_JIS (code page 932) bytes, written as they are.

#include "extract.h"

#include "arguments.h"
#include "chain.h"

#include <csignal>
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
// "イメージファイルを読み込めません\n" (the image file can't be read)
const char kCantReadImage[] =
    "\x83\x43\x83\x81\x81\x5b\x83\x57\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0"
    "\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\n";
// "標準出力に書き込めません\n" (standard output can't be written)
const char kCantWriteOutput[] =
    "\x95\x57\x8f\x80\x8f\x6f\x97\xcd\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf"
    "\x82\xdc\x82\xb9\x82\xf1\n";
// "ディスク番号が異常です. disk = %s, disks = %d\n" (the disk number is wrong)
const char kBadDisk[] =
    "\x83\x66\x83\x42\x83\x58\x83\x4e\x94\xd4\x8d\x86\x82\xaa\x88\xd9\x8f\xed\x82\xc5"
    "\x82\xb7. disk = %s, disks = %d\n";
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
// The file the image was opened from, to tell an output file that would be
// the image itself, whatever its path says and whatever kind of file it is
// (one read whole, such as a FIFO, too).
FileIdentity imageIdentity;

// Messages on standard error follow what standard output has shown so far,
// on a terminal that shows both.
void complain(const char* format, unsigned number)
{
    std::fflush(stdout);
    std::fprintf(stderr, format, number);
}

void complain(const char* message)
{
    std::fflush(stdout);
    std::fputs(message, stderr);
}

// Whether the output file name leads to the image itself.
bool isTheImage(const char* name)
{
    return fileIdentity(name) == imageIdentity;
}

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
        // The image is never opened for writing, whatever name leads to it.
        output = isTheImage(outputName) ? nullptr : std::fopen(outputName, "wb");
        if (output == nullptr) {
            complain(kCantCreate, static_cast<unsigned>(number));
            ok = false;
            return false;
        }
        std::printf("%02X ", static_cast<unsigned>(number));
        std::fflush(stdout);  // progress shows as each file starts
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
            report(kInvalidLink, now, 0u);
            return false;
        case LinkKind::OutOfRange:
            report(kInvalidLink, now, static_cast<unsigned>(step.link));
            return false;
        case LinkKind::Loop:
            report(kLoop, now, static_cast<unsigned>(step.link));
            return false;
        }
        return false;
    }

    void endFile(int32_t)
    {
        const bool closed = std::fclose(output) == 0;
        output = nullptr;
        if (!written || !closed) {
            complain(kCantWrite, static_cast<unsigned>(fileNumber));
            ok = false;
        }
    }

    // A broken chain's message, on standard output between the numbers.
    static void report(const char* format, unsigned now, unsigned next)
    {
        std::printf(format, now, next);
        std::fflush(stdout);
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
#ifdef SIGXFSZ
    // A file-size limit then makes a write fail, which is reported, instead
    // of killing the process in the middle of a file.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef SIGPIPE
    // A closed pipe then makes a write to standard output fail, which is
    // reported at the end, after every file was extracted.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (argc < 2) {
        const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "d88extract";
        std::fprintf(stderr, "Usage: %s [d88file] [-d] [-a]\n", name);
        std::fputs(kUsageDirectoryLine, stderr);
        return 1;
    }
    bool makeSubdirectory = true;
    const char* diskOption = nullptr;  // the value of the last "--disk=", if any
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-d") == 0)
            makeSubdirectory = false;
        else if (std::strncmp(argv[i], "--disk=", 7) == 0)
            diskOption = argv[i] + 7;
    }

    if (!image.open(argv[1])) {
        complain(kCantOpenImage);
        return 1;
    }
    imageIdentity = fileIdentity(argumentPath(argv[1]));
    int32_t disk = 0;
    if (diskOption != nullptr && diskArgument(diskOption, image.diskCount(), &disk) != DiskArgument::Disk) {
        std::fflush(stdout);
        std::fprintf(stderr, kBadDisk, diskOption, static_cast<int>(image.diskCount()));
        return 1;
    }
    image.selectDisk(disk);  // with no disk, every read finds nothing
    image.setSectorRange(1, 16);
    std::error_code ignored;

    // The directory's results are not examined: an existing "FILE" is reused,
    // and if it can't be entered the files land in the current directory.
    if (makeSubdirectory) {
        std::filesystem::create_directory(directoryName, ignored);
        std::filesystem::current_path(directoryName, ignored);
    }
    bool ok = extractFiles(image);
    if (makeSubdirectory)
        std::filesystem::current_path("..", ignored);
    // A read that failed counted as the end of the image: what it cut short
    // was extracted as far as it went, and the run says so.
    if (image.readError() != 0) {
        complain(kCantReadImage);
        ok = false;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        complain(kCantWriteOutput);
        ok = false;
    }
    return ok ? 0 : 1;
}
