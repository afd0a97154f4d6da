// extract.cpp -- the run of d88extract: each chain the files library's walk
// follows (followChain, d88/files.h), written out as its clusters are read,
// into a file of no name (new_file.h) that takes its final name only once
// it is whole. Its messages are d88extract's own (d88/words.h), written by
// console.h.

#include "d88extract/extract.h"

#include "common/complain.h"
#include "common/console.h"
#include "common/main.h"
#include "common/new_file.h"
#include "common/options.h"
#include "common/paths.h"
#include "d88/files.h"
#include "d88/words.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

using namespace d88;

namespace {

const char kDirectory[] = "FILE";

// A file's bytes go out in writes of up to this many (one per file but for
// the longest), so a write that fails (a full disk, a file-size limit) is
// seen within 32 clusters of it.
constexpr size_t kOutputBuffer = 64 * 1024;

// Writes each chain to an output file of its own as the walk hands its
// clusters over (a sink of followChain), and says where a broken chain
// broke, after its bytes. A file is written aside and put under its name
// (replacing the file there) once all its bytes are out; one that can't be
// written whole is dropped, and the file of its name stays as it was.
class FileWriter {
public:
    // image: the path of the file the image was opened from (absolute, as
    // the files are written from inside "FILE"), to tell an output file
    // that would be the image itself, whatever its path says and whatever
    // kind of file it is (one read whole, such as a FIFO, too).
    FileWriter(const std::filesystem::path& image, const Words& words)
        : image_(image), words_(words), buffer_(kOutputBuffer)
    {
    }

    // Creates the file's output and prints its number; false, after saying
    // so, when it can't be created.
    bool beginFile(int32_t number)
    {
        if (!create(number)) {
            tool::complain(ExtractMessage::CantCreate, static_cast<unsigned>(number));
            ok_ = false;
            return false;
        }
        std::setvbuf(output_->stream(), buffer_.data(), _IOFBF, buffer_.size());
        std::printf("%02X ", static_cast<unsigned>(number));
        std::fflush(stdout);  // progress shows as each file starts
        written_ = true;
        broken_ = false;
        return true;
    }

    // Writes a cluster's data, or notes where the chain broke. A failed write
    // abandons the rest of the chain.
    bool cluster(const ClusterStep& step)
    {
        if (step.kind == LinkKind::Next || step.kind == LinkKind::EndMark) {
            const auto length = static_cast<size_t>(step.dataLength);
            // A cluster that holds no data (an end mark with no sectors) writes nothing.
            written_ = length == 0 || std::fwrite(step.data, 1, length, output_->stream()) == length;
            return written_;
        }
        broken_ = true;
        end_ = {step.kind, step.cluster, step.link};
        return false;
    }

    // Puts the file's last bytes out, says where a broken chain broke (not
    // when its bytes couldn't all be written), and puts it under its name.
    void endFile(int32_t number)
    {
        written_ = written_ && std::fflush(output_->stream()) == 0;
        if (written_ && broken_)
            reportBreak();
        // Not synced: a file of a run made again by running it again, as
        // every file of a run always was, at the speed of one.
        std::string reason;
        const bool kept = written_ && output_->keep(true, &reason, false) == tool::NewFile::Kept::Lasting;
        output_.reset();  // what isn't kept is gone
        if (!kept) {
            tool::complain(ExtractMessage::CantWrite, static_cast<unsigned>(number));
            ok_ = false;
        }
    }

    bool ok() const { return ok_; }                              // every file was created and written
    bool messageUnwritten() const { return messageUnwritten_; }  // a break's message wasn't

private:
    // Makes the file that will be file number's, as "wb" would open it: by
    // its name, or where the symbolic link of that name leads. None when
    // that is the image, is no regular file (a FIFO is never opened, never
    // waited on), or is a file that may not be written.
    bool create(int32_t number)
    {
        const std::filesystem::path place = tool::writtenPath(fileName(number));
        if (!tool::outputRefusal(place, true, {image_}, words_).empty() || !tool::mayWriteOver(place))
            return false;
        output_.emplace();
        if (output_->create(place, "d88extract"))
            return true;
        output_.reset();
        return false;
    }

    // A broken chain's message, on standard output between the numbers.
    void reportBreak()
    {
        ExtractMessage message = ExtractMessage::InvalidLink;
        int32_t now = 0;
        int32_t next = 0;
        if (breakMessage(end_, &message, &now, &next)) {
            const bool shown =
                tool::writeMessage(stdout, message, static_cast<unsigned>(now), static_cast<unsigned>(next));
            messageUnwritten_ = messageUnwritten_ || !shown;
            std::fflush(stdout);
        }
    }

    std::filesystem::path image_;
    const Words& words_;        // for the refusals' sentences, which d88extract doesn't show
    std::vector<char> buffer_;  // the output's stream buffer, for every file in turn
    std::optional<tool::NewFile> output_;  // the file being written, while it is
    bool written_ = true;       // every write of this file so far succeeded
    bool broken_ = false;       // this file's chain broke, at end_
    ChainEnd end_;
    bool ok_ = true;
    bool messageUnwritten_ = false;
};

struct CommandLine {
    bool makeSubdirectory = true;
    const char* disk = nullptr;  // the value of the last "--disk=", if any
};

enum { kSubdirectoryOff, kDisk };

// Every argument after the image path is an option: "-d" and "--disk=N"
// (the last counts) mean something, any other is accepted and does nothing.
CommandLine readCommandLine(int argc, char** argv)
{
    CommandLine line;
    const std::vector<tool::Option> options = {{kSubdirectoryOff, "-d", tool::Takes::Nothing},
                                               {kDisk, "--disk", tool::Takes::Value}};
    for (const tool::Word& word : tool::readWords(argc, argv, 2, options, false)) {
        if (word.kind == tool::Word::Kind::Option && word.id == kSubdirectoryOff)
            line.makeSubdirectory = false;
        else if (word.kind == tool::Word::Kind::Option && word.id == kDisk)
            line.disk = word.value;
    }
    return line;
}

int usage(int argc, char** argv)
{
    const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "d88extract";
    std::fprintf(stderr, "Usage: %s [d88file] [-d] [-a]\n", name);
    tool::writeMessage(stderr, ExtractMessage::UsageDirectory);
    return 1;
}

// The disk the command line names (0 without --disk=); false after saying
// that it names none of the image's.
bool chooseDisk(const CommandLine& line, const D88Image& image, int32_t* disk)
{
    *disk = 0;
    if (line.disk == nullptr || tool::diskArgument(line.disk, image.diskCount(), disk) == tool::DiskArgument::Disk)
        return true;
    tool::complain(ExtractMessage::BadDisk, line.disk, static_cast<int>(image.diskCount()));
    return false;
}

// How the extraction pass went.
struct Pass {
    bool filesWritten = true;    // every file was created and written
    bool messagesShown = true;   // every break's message was written
};

// The extraction pass: every file number's chain, written as it is walked,
// in "FILE" or (-d) the current directory.
Pass extractInto(const CommandLine& line, D88Image& image, int32_t disk, const std::filesystem::path& imagePath)
{
    // With no disk, every read finds nothing: there is no file.
    selectChainDisk(image, disk);
    std::error_code ignored;
    // The directory's results are not examined: an existing "FILE" is reused,
    // and if it can't be entered the files land in the current directory.
    if (line.makeSubdirectory) {
        std::filesystem::create_directory(kDirectory, ignored);
        std::filesystem::current_path(kDirectory, ignored);
    }
    std::vector<uint8_t> cluster(kClusterBufferSize);
    ChainWalk walk(image, cluster.data());
    const Words words(Language::English);
    FileWriter writer(imagePath, words);
    for (int32_t n = kFirstFileNumber; n <= kLastFileNumber; ++n)
        followChain(walk, n, writer);
    if (line.makeSubdirectory)
        std::filesystem::current_path("..", ignored);
    return {writer.ok(), !writer.messageUnwritten()};
}

}  // namespace

int d88extractMain(int argc, char** argv)
{
    tool::ignoreWriteSignals();
    if (argc < 2)
        return usage(argc, argv);
    const CommandLine line = readCommandLine(argc, argv);
    D88Image image;
    if (!image.open(argv[1])) {
        tool::complain(ExtractMessage::CantOpenImage);
        return 1;
    }
    // Absolute: the files are written from inside "FILE".
    std::error_code ignored;
    const std::filesystem::path imagePath = std::filesystem::absolute(tool::argumentPath(argv[1]), ignored);
    int32_t disk = 0;
    if (!chooseDisk(line, image, &disk))
        return 1;
    const Pass pass = extractInto(line, image, disk, imagePath);
    bool ok = pass.filesWritten;
    // A read that failed counted as the end of the image: what it cut short
    // was extracted as far as it went, and the run says so.
    if (image.readError() != 0) {
        tool::complain(ExtractMessage::CantReadImage);
        ok = false;
    }
    if (!tool::outputWritten() || !pass.messagesShown) {
        tool::complain(ExtractMessage::CantWriteOutput);
        ok = false;
    }
    return ok ? 0 : 1;
}
