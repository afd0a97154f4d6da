// extract.cpp -- the run of d88extract and its extraction pass. Its
// messages, and how they are written, are in messages.h.

#include "extract.h"

#include "arguments.h"
#include "chain.h"
#include "messages.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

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
// A broken chain's message on standard output that couldn't be written.
bool messageUnwritten = false;

// Messages on standard error follow what standard output has shown so far,
// on a terminal that shows both.
void complain(Message message, unsigned number = 0)
{
    std::fflush(stdout);
    writeMessage(stderr, message, number);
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
            complain(Message::CantCreate, static_cast<unsigned>(number));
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
            report(Message::InvalidLink, now, 0u);
            return false;
        case LinkKind::OutOfRange:
            report(Message::InvalidLink, now, static_cast<unsigned>(step.link));
            return false;
        case LinkKind::Loop:
            report(Message::Loop, now, static_cast<unsigned>(step.link));
            return false;
        }
        return false;
    }

    void endFile(int32_t)
    {
        const bool closed = std::fclose(output) == 0;
        output = nullptr;
        if (!written || !closed) {
            complain(Message::CantWrite, static_cast<unsigned>(fileNumber));
            ok = false;
        }
    }

    // A broken chain's message, on standard output between the numbers.
    static void report(Message message, unsigned now, unsigned next)
    {
        if (!writeMessage(stdout, message, now, next))
            messageUnwritten = true;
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
    messageUnwritten = false;
    if (argc < 2) {
        const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "d88extract";
        std::fprintf(stderr, "Usage: %s [d88file] [-d] [-a]\n", name);
        writeMessage(stderr, Message::UsageDirectory);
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
        complain(Message::CantOpenImage);
        return 1;
    }
    imageIdentity = fileIdentity(argumentPath(argv[1]));
    int32_t disk = 0;
    if (diskOption != nullptr && diskArgument(diskOption, image.diskCount(), &disk) != DiskArgument::Disk) {
        std::fflush(stdout);
        writeMessage(stderr, Message::BadDisk, diskOption, static_cast<int>(image.diskCount()));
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
        complain(Message::CantReadImage);
        ok = false;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || messageUnwritten) {
        complain(Message::CantWriteOutput);
        ok = false;
    }
    return ok ? 0 : 1;
}
