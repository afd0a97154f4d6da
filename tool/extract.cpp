// extract.cpp -- the run of d88extract: the files the files library finds
// (extractFiles), written out one by one. Its messages, and how they are
// written, are in messages.h.

#include "extract.h"

#include "arguments.h"
#include "d88/files.h"
#include "messages.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

using namespace d88;

namespace {

const char directoryName[] = "FILE";

// Messages on standard error follow what standard output has shown so far,
// on a terminal that shows both.
void complain(Message message, unsigned number = 0)
{
    std::fflush(stdout);
    writeMessage(stderr, message, number);
}

// Writes the files of a disk out one by one, as the walk found them.
class FileWriter {
public:
    // imageIdentity: the file the image was opened from, to tell an output
    // file that would be the image itself, whatever its path says and
    // whatever kind of file it is (one read whole, such as a FIFO, too).
    explicit FileWriter(FileIdentity imageIdentity) : imageIdentity_(imageIdentity) {}

    // Creates the file's output, prints its number, writes its bytes a
    // cluster at a time, reports where a broken chain broke, and closes it.
    // A failed write abandons the rest of the chain, its break unreported.
    void write(const DiskFile& file)
    {
        const auto number = static_cast<unsigned>(file.chain.number);
        const std::string name = fileName(file.chain.number);
        // The image is never opened for writing, whatever name leads to it.
        FILE* output = fileIdentity(name.c_str()) == imageIdentity_ ? nullptr : std::fopen(name.c_str(), "wb");
        if (output == nullptr) {
            complain(Message::CantCreate, number);
            ok_ = false;
            return;
        }
        std::printf("%02X ", number);
        std::fflush(stdout);  // progress shows as each file starts
        bool written = true;
        size_t at = 0;
        for (size_t i = 0; written && i < file.chain.clusters.size(); ++i) {
            const size_t length = std::min(static_cast<size_t>(file.chain.readsAt(i)), file.bytes.size() - at);
            // A cluster that holds no data (an end mark with no sectors, a
            // file with no bytes at all) writes nothing.
            if (length > 0)
                written = std::fwrite(file.bytes.data() + at, 1, length, output) == length;
            at += length;
        }
        if (written)
            reportBreak(file.chain.end);
        const bool closed = std::fclose(output) == 0;
        if (!written || !closed) {
            complain(Message::CantWrite, number);
            ok_ = false;
        }
    }

    bool ok() const { return ok_; }                          // every file was created and written
    bool messageUnwritten() const { return messageUnwritten_; }  // a break's message wasn't

private:
    // A broken chain's message, on standard output between the numbers.
    void reportBreak(const ChainEnd& end)
    {
        const auto at = static_cast<unsigned>(end.cluster);
        bool shown = true;
        switch (end.kind) {
        case LinkKind::EndMark:
        case LinkKind::Next:
            return;
        case LinkKind::Empty:  // the chain runs into an empty cluster
            shown = writeMessage(stdout, Message::InvalidLink, at, 0u);
            break;
        case LinkKind::OutOfRange:
            shown = writeMessage(stdout, Message::InvalidLink, at, static_cast<unsigned>(end.link));
            break;
        case LinkKind::Loop:
            shown = writeMessage(stdout, Message::Loop, at, static_cast<unsigned>(end.link));
            break;
        }
        messageUnwritten_ = messageUnwritten_ || !shown;
        std::fflush(stdout);
    }

    FileIdentity imageIdentity_;
    bool ok_ = true;
    bool messageUnwritten_ = false;
};

}  // namespace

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

    D88Image image;
    if (!image.open(argv[1])) {
        complain(Message::CantOpenImage);
        return 1;
    }
    FileWriter writer(fileIdentity(argumentPath(argv[1])));
    int32_t disk = 0;
    if (diskOption != nullptr && diskArgument(diskOption, image.diskCount(), &disk) != DiskArgument::Disk) {
        std::fflush(stdout);
        writeMessage(stderr, Message::BadDisk, diskOption, static_cast<int>(image.diskCount()));
        return 1;
    }
    // With no disk, every read finds nothing: there is no file.
    const std::vector<DiskFile> files = extractFiles(image, disk);
    std::error_code ignored;

    // The directory's results are not examined: an existing "FILE" is reused,
    // and if it can't be entered the files land in the current directory.
    if (makeSubdirectory) {
        std::filesystem::create_directory(directoryName, ignored);
        std::filesystem::current_path(directoryName, ignored);
    }
    for (const DiskFile& file : files)
        writer.write(file);
    bool ok = writer.ok();
    if (makeSubdirectory)
        std::filesystem::current_path("..", ignored);
    // A read that failed counted as the end of the image: what it cut short
    // was extracted as far as it went, and the run says so.
    if (image.readError() != 0) {
        complain(Message::CantReadImage);
        ok = false;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || writer.messageUnwritten()) {
        complain(Message::CantWriteOutput);
        ok = false;
    }
    return ok ? 0 : 1;
}
