// patch.cpp -- the run of d88patch.
//
// The order of a run: read the command line; refuse an output that is an
// input, or that exists without --force; then create or apply. create reads
// both images whole (EDITED perhaps a whole-image patch, applied to
// ORIGINAL here), has the patch library make the files patch, says what it
// holds and writes it by the replacing-file route. apply reads the patch,
// opens IMAGE, plans with the patch library where the patch goes, says so,
// and writes the new image as d88insert does (common/new_image.h). Planning
// prints nothing: the words library words the lines.

#include "d88patch/patch.h"

#include "common/complain.h"
#include "common/console.h"
#include "common/language.h"
#include "common/main.h"
#include "common/new_image.h"
#include "common/options.h"
#include "common/paths.h"
#include "common/new_file.h"
#include "d88/d88image.h"
#include "d88/files.h"
#include "d88/patch.h"
#include "d88/words.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

using namespace d88;
namespace fs = std::filesystem;

namespace {

const char kProgram[] = "d88patch";

// What to do after a step: go on, or end with a status.
constexpr int kGoOn = -1;

// The most bytes an image read whole may have: 64 disks of the largest size.
constexpr uint64_t kMostImageBytes = uint64_t{kMaxDisks} * static_cast<uint64_t>(kMostDiskSize);

// The most bytes a patch file may have: its header, its largest body
// deflated (which never grows by more than a few bytes in 16 KiB) and its
// CRC.
constexpr uint64_t kMostPatchFile = kPatchHeaderSize + uint64_t{kMostPatchBody} + (kMostPatchBody >> 8) + 4;

enum class Command { Create, Apply };

struct CommandLine {
    Command command = Command::Create;
    const char* first = nullptr;   // ORIGINAL, or IMAGE
    const char* second = nullptr;  // EDITED, or PATCH
    const char* output = nullptr;  // PATCH, or OUT
    const char* disk = nullptr;
    const char* editedDisk = nullptr;  // create: EDITED's, when not that of --disk
    bool force = false;
    bool dryRun = false;
};

enum { kHelp, kVersion, kOutput, kOutputValue, kDisk, kEditedDisk, kForce, kDryRun };

const std::vector<tool::Option> kOptions = {
    {kHelp, "-h", tool::Takes::Nothing},         {kHelp, "--help", tool::Takes::Nothing},
    {kVersion, "--version", tool::Takes::Nothing}, {kOutput, "-o", tool::Takes::Nothing},
    {kOutputValue, "--output", tool::Takes::Value}, {kDisk, "--disk", tool::Takes::Value},
    {kEditedDisk, "--edited-disk", tool::Takes::Value}, {kForce, "--force", tool::Takes::Nothing},
    {kDryRun, "--dry-run", tool::Takes::Nothing},
};

int usageError(const Words& words, const std::string& text)
{
    tool::complain(kProgram, text, words(Say::PatchUsage));
    return tool::kUsageStatus;
}

using tool::reason;

// The operands' count and names: a refusal of a command line that names
// too few or too many, or "".
std::string operandsFault(const CommandLine& line, const std::vector<const char*>& operands, const Words& words)
{
    if (operands.size() < 2)
        return words(Say::NoImage);
    if (operands.size() < 3)
        return words(line.command == Command::Create ? Say::NoEditedGiven : Say::NoPatchGiven);
    if (operands.size() > 3)
        return words(Say::OneTooMany, {operands[3]});
    if (line.output == nullptr)
        return words(Say::NoOutput);
    if (line.dryRun && line.command == Command::Create)
        return words(Say::DryRunOfApply);
    if (line.editedDisk != nullptr && line.command == Command::Apply)
        return words(Say::EditedDiskOfCreate);
    return "";
}

// Reads the whole command line into *line; returns kGoOn, or the exit status
// of a run that ends here (help, version, a bad command line). Nothing is
// opened or tested yet.
int readCommandLine(int argc, char** argv, const Words& words, CommandLine* line)
{
    std::vector<const char*> operands;
    const std::vector<tool::Word> read = tool::readWords(argc, argv, 1, kOptions, true);
    for (size_t i = 0; i < read.size(); ++i) {
        const tool::Word& word = read[i];
        if (word.kind == tool::Word::Kind::Unknown)
            return usageError(words, words(Say::UnknownOption, {word.text}));
        if (word.kind == tool::Word::Kind::Operand) {
            operands.push_back(word.text);
            continue;
        }
        switch (word.id) {
        case kHelp: return tool::printOnly(kProgram, words(Say::PatchUsage) + "\n", words);
        case kVersion: return tool::printOnly(kProgram, std::string(kProgram) + " " D88_VERSION "\n", words);
        case kOutput:
            // -o FILE: the next word is the name, whatever it looks like.
            if (i + 1 == read.size())
                return usageError(words, words(Say::OutputValue));
            line->output = read[++i].text;
            break;
        case kOutputValue:
            if (*word.value == '\0')
                return usageError(words, words(Say::OutputValue));
            line->output = word.value;
            break;
        case kDisk: line->disk = word.value; break;
        case kEditedDisk: line->editedDisk = word.value; break;
        case kForce: line->force = true; break;
        case kDryRun: line->dryRun = true; break;
        }
    }
    int32_t unused = 0;
    if (line->disk != nullptr && tool::diskArgument(line->disk, INT32_MAX, &unused) == tool::DiskArgument::NotANumber)
        return usageError(words, words(Say::DiskValue, {line->disk}));
    if (line->editedDisk != nullptr &&
        tool::diskArgument(line->editedDisk, INT32_MAX, &unused) == tool::DiskArgument::NotANumber)
        return usageError(words, words(Say::EditedDiskValue, {line->editedDisk}));
    if (operands.empty())
        return usageError(words, words(Say::NoCommand));
    if (std::strcmp(operands[0], "create") == 0)
        line->command = Command::Create;
    else if (std::strcmp(operands[0], "apply") == 0)
        line->command = Command::Apply;
    else
        return usageError(words, words(Say::UnknownCommand, {operands[0]}));
    const std::string fault = operandsFault(*line, operands, words);
    if (!fault.empty())
        return usageError(words, fault);
    line->first = operands[1];
    line->second = operands[2];
    return kGoOn;
}

// Refuses an output that is one of the inputs (IMAGE, said so, or PATCH;
// ORIGINAL or EDITED), whatever path leads to it, one that is no regular
// file, and one that exists without --force; returns kGoOn or the exit
// status. Nothing is opened.
int checkOutput(const CommandLine& line, const Words& words)
{
    const std::string refusal =
        tool::outputRefusal(tool::argumentPath(line.output), line.force,
                            {tool::argumentPath(line.first), tool::argumentPath(line.second)}, words,
                            line.command == Command::Apply);
    if (!refusal.empty()) {
        tool::complain(kProgram, refusal);
        return 1;
    }
    return kGoOn;
}

// Reads the file named `name` whole, at most `most` bytes, into *bytes;
// returns kGoOn or the exit status of a failure, which it reports.
int readWhole(const char* name, uint64_t most, const Words& words, std::vector<uint8_t>* bytes)
{
    std::error_code error;
    errno = 0;
    const fs::path path = tool::argumentPath(name);
    if (!fs::is_regular_file(path, error) || !tool::readWholeFile(path, most, bytes)) {
        const std::string why = errno != 0 ? reason(errno) : words(Say::NotAFile);
        tool::complain(kProgram, words(Say::CantRead, {name, why}));
        return 1;
    }
    if (bytes->size() > most) {
        tool::complain(kProgram, words(Say::CantRead, {name, words(Say::LargerThan, {most})}));
        return 1;
    }
    return kGoOn;
}

// Refuses an image that is no D88 image, and one without disk `disk`, as
// d88insert does. Returns kGoOn or the exit status.
int checkImage(const char* name, D88Image& image, const char* diskArgument, int32_t* disk, const Words& words)
{
    if (!image.look().d88()) {
        tool::complain(kProgram, words.notImage(image.look()));
        return 1;
    }
    if (diskArgument != nullptr &&
        tool::diskArgument(diskArgument, image.diskCount(), disk) != tool::DiskArgument::Disk) {
        tool::complain(kProgram, words(Say::NoSuchDisk, {name, diskArgument, image.diskCount()}));
        return 1;
    }
    return kGoOn;
}

// Prints lines as d88insert prints its plan's: those of the run after the
// program's name, the others as they are.
void report(const std::vector<Words::Line>& lines)
{
    for (const Words::Line& line : lines) {
        if (line.ofRun)
            tool::complain(kProgram, line.text);
        else
            tool::tell(line.text);
    }
}

// ---- create ----

// Opens EDITED: an image, or a whole-image patch applied to ORIGINAL's bytes;
// returns kGoOn or the exit status.
int openEdited(const CommandLine& line, const std::vector<uint8_t>& original, const Words& words, D88Image& edited)
{
    std::vector<uint8_t> bytes;
    int status = readWhole(line.second, kMostImageBytes, words, &bytes);
    if (status != kGoOn)
        return status;
    const ImagePatchKind kind = imagePatchKind(bytes.data(), bytes.size());
    if (kind == ImagePatchKind::Ips) {
        IpsResult applied = applyIps(bytes.data(), bytes.size(), original.data(), original.size(), kMostImageBytes);
        if (applied.fault != IpsFault::None) {
            tool::complain(kProgram, words(Say::ImagePatchRefused, {line.second, line.first, words.ipsFault(applied.fault)}));
            return 1;
        }
        bytes = std::move(applied.target);
    } else if (kind == ImagePatchKind::Bps) {
        BpsResult applied = applyBps(bytes.data(), bytes.size(), original.data(), original.size(), kMostImageBytes);
        if (applied.fault != BpsFault::None) {
            tool::complain(kProgram, words(Say::ImagePatchRefused, {line.second, line.first, words.bpsFault(applied.fault)}));
            return 1;
        }
        bytes = std::move(applied.target);
    }
    edited.openBytes(std::move(bytes));
    return kGoOn;
}

// Writes the patch file through a new file; returns the exit status,
// having said how it went.
int writePatchFile(const CommandLine& line, const std::vector<uint8_t>& bytes, const Words& words)
{
    tool::NewFile file;  // discarded on every way out but a kept one
    if (!file.create(tool::argumentPath(line.output), kProgram)) {
        tool::complain(kProgram, words(Say::FailedNothingWritten,
                                       {words(Say::CantCreateTemporary, {line.output, file.name().u8string(), reason(errno)})}));
        return 1;
    }
    std::string failure;
    std::string why;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
        failure = words(Say::CantWriteWhy, {reason(errno)});
    } else {
        switch (file.keep(line.force, &why)) {
        case tool::NewFile::Kept::Lasting:
            tool::complain(kProgram, words(Say::Wrote, {line.output}));
            return 0;
        case tool::NewFile::Kept::NotSynced:
            tool::complain(kProgram, words(Say::WroteBut, {line.output, words(Say::CantSyncDirectory, {why})}));
            return 1;
        case tool::NewFile::Kept::Exists: failure = words(Say::AppearedMeanwhile, {line.output}); break;
        case tool::NewFile::Kept::NotWritten: failure = words(Say::CantWriteWhy, {why}); break;
        case tool::NewFile::Kept::No: failure = words(Say::CantRenamePatch, {line.output, why}); break;
        }
    }
    tool::complain(kProgram, words(Say::FailedNothingWritten, {failure}));
    return 1;
}

// Whether the line of a fault is about one file ("003: ..."), not the run.
bool faultOfFile(const CreateFault& fault)
{
    switch (fault.kind) {
    case CreateFaultKind::FileGone:
    case CreateFaultKind::NewFile:
    case CreateFaultKind::NotSame: return true;
    case CreateFaultKind::Refused: return fault.refusal.kind != RefusalKind::Conflict;
    default: return false;
    }
}

int create(const CommandLine& line, const Words& words)
{
    std::vector<uint8_t> bytes;
    int status = readWhole(line.first, kMostImageBytes, words, &bytes);
    // ORIGINAL's bytes are kept for a whole-image patch, and viewed by the
    // reader in place.
    D88Image original;
    if (status == kGoOn) {
        original.openView(bytes.data(), bytes.size());
        status = checkImage(line.first, original, nullptr, nullptr, words);
    }
    D88Image edited;
    if (status == kGoOn)
        status = openEdited(line, bytes, words, edited);
    int32_t disk = 0;
    if (status == kGoOn)
        status = checkImage(line.first, original, line.disk, &disk, words);
    int32_t editedDisk = disk;
    if (status == kGoOn)
        status = checkImage(line.second, edited, line.editedDisk != nullptr ? line.editedDisk : line.disk,
                            &editedDisk, words);
    if (status != kGoOn)
        return status;
    const PatchMade made = makePatch(original, disk, edited, editedDisk);
    report(words.madeLines(made));
    if (!made.made()) {
        report({{words.createFault(made.fault), !faultOfFile(made.fault)}});
        tool::complain(kProgram, words(Say::NothingWritten));
        return 1;
    }
    const std::vector<uint8_t> patch = writePatch(made.patch);
    if (patch.empty()) {
        tool::complain(kProgram, words(Say::FailedNothingWritten, {words(Say::LargerThan, {kMostPatchBody})}));
        return 1;
    }
    return writePatchFile(line, patch, words);
}

// ---- apply ----

// Reads PATCH; returns kGoOn or the exit status of a failure, which it
// reports.
int readPatchFile(const CommandLine& line, const Words& words, FilesPatch* patch)
{
    std::vector<uint8_t> bytes;
    const int status = readWhole(line.second, kMostPatchFile, words, &bytes);
    if (status != kGoOn)
        return status;
    PatchRead read = readPatch(bytes.data(), bytes.size());
    if (read.fault != PatchFault::None) {
        tool::complain(kProgram, words(Say::PatchUnusable, {line.second, words.patchFault(read)}));
        return 1;
    }
    *patch = std::move(read.patch);
    return kGoOn;
}

// Opens IMAGE as d88insert does; returns kGoOn or the exit status.
int openImage(const CommandLine& line, const Words& words, D88Image& image, int32_t* disk)
{
    if (!tool::openImageFile(kProgram, line.first, image, words))
        return 1;
    *disk = -1;
    return checkImage(line.first, image, line.disk, disk, words);
}

// Plans the patch into image and says so; returns kGoOn when the image is
// to be written, or the exit status of a run that ends here.
int planAndReport(const CommandLine& line, const Words& words, D88Image& image, const FilesPatch& patch,
                  int32_t disk, PatchPlan* plan)
{
    *plan = planPatch(image, patch, disk);
    if (image.readError() != 0) {
        tool::complain(kProgram, words(Say::CantRead, {line.first, reason(image.readError())}));
        return 1;
    }
    report(words.patchLines(*plan));
    if (!plan->goes()) {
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
int write(const CommandLine& line, const Words& words, const PatchPlan& plan)
{
    const std::vector<Patch> patches = patchPatches(plan);
    tool::NewImage job;
    job.image = tool::argumentPath(line.first);
    job.output = tool::argumentPath(line.output);
    job.outputName = line.output;
    job.force = line.force;
    job.program = kProgram;
    job.patches = &patches;
    if (plan.plan.unplaced != 0)
        job.refused = words.checkFailure({CheckKind::Unplaced, plan.plan.unplaced});
    job.check = [&](D88Image& image) { return words.patchCheckFailure(checkPatch(image, plan)); };
    return tool::writeAndSay(job, words);
}

int apply(const CommandLine& line, const Words& words)
{
    FilesPatch patch;
    D88Image image;
    int32_t disk = -1;
    PatchPlan plan;
    int status = readPatchFile(line, words, &patch);
    if (status == kGoOn)
        status = openImage(line, words, image, &disk);
    if (status == kGoOn)
        status = planAndReport(line, words, image, patch, disk, &plan);
    return status == kGoOn ? write(line, words, plan) : status;
}

}  // namespace

int d88patchMain(int argc, char** argv)
{
    tool::ignoreWriteSignals();
    const Language language = tool::userLanguage();
    tool::speak(language);
    const Words words(language);
    CommandLine line;
    int status = readCommandLine(argc, argv, words, &line);
    if (status == kGoOn)
        status = checkOutput(line, words);
    if (status != kGoOn)
        return status;
    return line.command == Command::Create ? create(line, words) : apply(line, words);
}
