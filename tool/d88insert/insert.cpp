// insert.cpp -- the run of d88insert.
//
// The order of the run: read the command line and the files; plan with the
// files library where each file goes (which clusters, which end mark, how
// much padding) and which files not given change with it; say so, and refuse
// what can't go in; then write the new image (common/new_image.h). Planning prints
// nothing: the words library words the plan's lines.

#include "d88insert/insert.h"

#include "common/complain.h"
#include "common/console.h"
#include "common/language.h"
#include "common/main.h"
#include "common/new_file.h"
#include "common/new_image.h"
#include "common/options.h"
#include "common/paths.h"
#include "d88/d88image.h"
#include "d88/files.h"
#include "d88/words.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

using namespace d88;
namespace fs = std::filesystem;

namespace {

const char kProgram[] = "d88insert";

// What to do after a step: go on, or end with a status.
constexpr int kGoOn = -1;

struct CommandLine {
    const char* image = nullptr;
    const char* output = nullptr;
    const char* disk = nullptr;
    bool force = false;
    bool allocate = false;
    bool dryRun = false;
    std::vector<const char*> files;
};

enum { kHelp, kVersion, kDisk, kForce, kAllocate, kDryRun };

const std::vector<tool::Option> kOptions = {
    {kHelp, "-h", tool::Takes::Nothing},       {kHelp, "--help", tool::Takes::Nothing},
    {kVersion, "--version", tool::Takes::Nothing}, {kDisk, "--disk", tool::Takes::Value},
    {kForce, "--force", tool::Takes::Nothing}, {kAllocate, "--allocate", tool::Takes::Nothing},
    {kDryRun, "--dry-run", tool::Takes::Nothing},
};

int usageError(const Words& words, const std::string& text)
{
    tool::complain(kProgram, text, words(Say::InsertUsage));
    return tool::kUsageStatus;
}

using tool::reason;

// Reads the whole command line into *line; returns kGoOn, or the exit status
// of a run that ends here (help, version, a bad command line). Nothing is
// opened or tested yet.
int readCommandLine(int argc, char** argv, const Words& words, CommandLine* line)
{
    std::vector<const char*> operands;
    for (const tool::Word& word : tool::readWords(argc, argv, 1, kOptions, true)) {
        if (word.kind == tool::Word::Kind::Unknown)
            return usageError(words, words(Say::UnknownOption, {word.text}));
        if (word.kind == tool::Word::Kind::Operand) {
            operands.push_back(word.text);
            continue;
        }
        switch (word.id) {
        case kHelp: return tool::printOnly(kProgram, words(Say::InsertUsage) + "\n", words);
        case kVersion: return tool::printOnly(kProgram, std::string(kProgram) + " " D88_VERSION "\n", words);
        case kDisk: line->disk = word.value; break;
        case kForce: line->force = true; break;
        case kAllocate: line->allocate = true; break;
        case kDryRun: line->dryRun = true; break;
        }
    }
    int32_t unused = 0;
    if (line->disk != nullptr && tool::diskArgument(line->disk, INT32_MAX, &unused) == tool::DiskArgument::NotANumber)
        return usageError(words, words(Say::DiskValue, {line->disk}));
    if (operands.size() < 3)
        return usageError(words, words(operands.empty()       ? Say::NoImage
                                       : operands.size() == 1 ? Say::NoOutput
                                                              : Say::NoFileGiven));
    line->image = operands[0];
    line->output = operands[1];
    line->files.assign(operands.begin() + 2, operands.end());
    return kGoOn;
}

// The file number a FILE's name says, 1 to 38, or 0.
int32_t pathNumber(const fs::path& path)
{
    return fileNumber(path.filename().u8string());
}

// The files the command line names, by number; returns kGoOn or the exit
// status of a bad command line.
int collectFiles(const CommandLine& line, const Words& words, std::map<int32_t, fs::path>* files)
{
    for (const char* argument : line.files) {
        const fs::path path = tool::argumentPath(argument);
        std::error_code error;
        std::vector<fs::path> found;
        if (fs::is_directory(path, error)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
                if (pathNumber(entry.path()) != 0 && entry.is_regular_file(error))
                    found.push_back(entry.path());
            std::sort(found.begin(), found.end());  // the same order, and the same messages, everywhere
        } else if (pathNumber(path) != 0) {
            found.push_back(path);
        } else {
            return usageError(words, words(Say::NotAFileNumber, {argument}));
        }
        for (const fs::path& file : found) {
            const auto [place, added] = files->emplace(pathNumber(file), file);
            if (!added)
                return usageError(words, words(Say::GivenTwice, {place->first, place->second.u8string(), file.u8string()}));
        }
    }
    if (files->empty())
        return usageError(words, words(Say::NoneNamed));
    return kGoOn;
}

// Refuses an OUTPUT named like a file to put in (the OUTPUT of a command
// line that left it out: `d88insert game.d88 FILE/001 FILE/003`), one that
// is IMAGE or any FILE, whatever path leads to it, one that is no regular
// file, and one that exists without --force; returns kGoOn or the exit
// status. Nothing is opened.
int checkOutput(const CommandLine& line, const std::map<int32_t, fs::path>& files, const Words& words)
{
    const fs::path output = tool::argumentPath(line.output);
    if (pathNumber(output) != 0) {
        tool::complain(kProgram, words(Say::OutputNamedLikeAFile, {line.output}));
        return 1;
    }
    std::vector<fs::path> inputs = {tool::argumentPath(line.image)};
    for (const auto& file : files)
        inputs.push_back(file.second);
    const std::string refusal = tool::outputRefusal(output, line.force, inputs, words);
    if (!refusal.empty()) {
        tool::complain(kProgram, refusal);
        return 1;
    }
    return kGoOn;
}

// Opens IMAGE, refuses a file that is no D88 image, and selects the disk the
// command line names; returns kGoOn or the exit status of a failure, which
// it reports.
int openImage(const CommandLine& line, const Words& words, D88Image& image, int32_t* disk)
{
    if (!tool::openImageFile(kProgram, line.image, image, words))
        return 1;
    if (!image.look().d88()) {
        tool::complain(kProgram, words.notImage(image.look()));
        return 1;
    }
    *disk = 0;
    if (line.disk != nullptr && tool::diskArgument(line.disk, image.diskCount(), disk) != tool::DiskArgument::Disk) {
        tool::complain(kProgram, words(Say::NoSuchDisk, {line.image, line.disk, image.diskCount()}));
        return 1;
    }
    if (!image.selectDisk(*disk)) {
        tool::complain(kProgram, words(Say::CantReadDisk, {*disk, line.image}));
        return 1;
    }
    return kGoOn;
}

// Reads every FILE: those that can be read become the library's input, the
// others are refused by the plan's lines.
std::vector<InsertFile> readFiles(const std::map<int32_t, fs::path>& files, std::vector<Words::UnreadFile>* unread)
{
    std::vector<InsertFile> read;
    for (const auto& [number, path] : files) {
        InsertFile file;
        file.number = number;
        if (tool::readWholeFile(path, static_cast<uint64_t>(kMostFileBytes), &file.bytes))
            read.push_back(std::move(file));
        else
            unread->push_back({number, path.u8string(), reason(errno)});
    }
    return read;
}

// Plans the files into disk and says what was planned, one line each;
// returns kGoOn when the image is to be written, or the exit status of a run
// that ends here (a refusal, a read that failed, --dry-run).
int planAndReport(const CommandLine& line, const std::map<int32_t, fs::path>& files, const Words& words,
                  D88Image& image, int32_t disk, InsertPlan* plan)
{
    std::vector<Words::UnreadFile> unread;
    const std::vector<InsertFile> input = readFiles(files, &unread);
    *plan = planInsert(image, disk, input, line.allocate);
    if (image.readError() != 0) {
        tool::complain(kProgram, words(Say::CantRead, {line.image, reason(image.readError())}));
        return 1;
    }
    // Every file is reported; any refusal writes nothing.
    for (const Words::Line& planned : words.planLines(*plan, unread)) {
        if (planned.ofRun)
            tool::complain(kProgram, planned.text);
        else
            tool::tell(planned.text);
    }
    if (!plan->goes() || !unread.empty()) {
        tool::complain(kProgram, words(Say::NothingWritten));
        return 1;
    }
    if (line.dryRun) {
        tool::complain(kProgram, words(Say::WouldWrite, {line.output}));
        return 0;
    }
    return kGoOn;
}

// Writes the new image and says how that went; returns the exit status.
int write(const CommandLine& line, const Words& words, int32_t disk, const InsertPlan& plan)
{
    tool::NewImage job;
    job.image = tool::argumentPath(line.image);
    job.output = tool::argumentPath(line.output);
    job.outputName = line.output;
    job.force = line.force;
    job.program = kProgram;
    job.patches = &plan.patches;
    if (plan.unplaced != 0)
        job.refused = words.checkFailure({CheckKind::Unplaced, plan.unplaced});
    job.check = [&](D88Image& image) { return words.checkFailure(checkInsert(image, disk, plan)); };
    return tool::writeAndSay(job, words);
}

}  // namespace

int d88insertMain(int argc, char** argv)
{
    tool::ignoreWriteSignals();
    const Language language = tool::userLanguage();
    tool::speak(language);
    const Words words(language);
    CommandLine line;
    std::map<int32_t, fs::path> files;
    D88Image image;
    int32_t disk = 0;
    InsertPlan plan;
    int status = readCommandLine(argc, argv, words, &line);
    if (status == kGoOn)
        status = collectFiles(line, words, &files);
    if (status == kGoOn)
        status = checkOutput(line, files, words);
    if (status == kGoOn)
        status = openImage(line, words, image, &disk);
    if (status == kGoOn)
        status = planAndReport(line, files, words, image, disk, &plan);
    return status == kGoOn ? write(line, words, disk, plan) : status;
}
