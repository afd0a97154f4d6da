// info.cpp -- the run of d88info: the command line, the image, the report
// (report.h, as text or JSON) and the picture (map.h), and what went wrong.

#include "d88info/info.h"

#include "common/complain.h"
#include "common/console.h"
#include "common/language.h"
#include "common/main.h"
#include "common/new_file.h"
#include "common/options.h"
#include "common/paths.h"
#include "d88/d88image.h"
#include "d88/files.h"
#include "d88/words.h"
#include "d88info/collection_report.h"
#include "d88info/json_report.h"
#include "d88info/map.h"
#include "d88info/report.h"
#include "d88info/text_report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace d88;

namespace {

const char kProgram[] = "d88info";

// What to do after reading the command line: go on, or end with a status.
constexpr int kGoOn = -1;
// The image opened, and is no D88 image.
constexpr int kNotAnImage = -2;
// The command line asks for the lines of a collection (--format).
constexpr int kCollection = -3;
constexpr int32_t kMostJobs = 1024;

enum class ColourMode { Auto, Always, Never };

struct Request {
    const char* image = nullptr;
    const char* svg = nullptr;   // --svg=FILE
    const char* disk = nullptr;  // --disk=N, as given
    bool verbose = false;
    bool json = false;
    ColourMode colour = ColourMode::Auto;
    info::ReportRequest report;
    bool collection = false;            // --format given: the paths' lines
    info::LineFormat format = info::LineFormat::Jsonl;
    int32_t jobs = 0;                   // --jobs=N; 0: the machine's cores
    bool hashes = false;                // --hashes: each image file's digests
    const char* dat = nullptr;          // --dat=FILE
    std::vector<const char*> paths;     // with --format
};

enum { kHelp, kVersion, kVerbose, kChains, kJson, kDisk, kMap, kSvg, kColour, kFormat, kJobs, kHashes, kDat };

const std::vector<tool::Option> kOptions = {
    {kHelp, "-h", tool::Takes::Nothing},         {kHelp, "--help", tool::Takes::Nothing},
    {kVersion, "--version", tool::Takes::Nothing}, {kVerbose, "-v", tool::Takes::Nothing},
    {kChains, "--chains", tool::Takes::Nothing}, {kJson, "--json", tool::Takes::Nothing},
    {kDisk, "--disk", tool::Takes::Value},       {kMap, "--map", tool::Takes::Nothing},
    {kSvg, "--svg", tool::Takes::NonEmptyValue}, {kColour, "--color", tool::Takes::MaybeValue},
    {kFormat, "--format", tool::Takes::Value},   {kJobs, "--jobs", tool::Takes::Value},
    {kHashes, "--hashes", tool::Takes::Nothing}, {kDat, "--dat", tool::Takes::NonEmptyValue},
};

int usageError(const Words& words, const std::string& text)
{
    tool::complain(kProgram, text, words(Say::InfoUsage));
    return tool::kUsageStatus;
}

// The value of --jobs=: a decimal number of threads, 1 to kMostJobs; 0 when
// it is none.
int32_t jobsValue(const std::string& value)
{
    int32_t jobs = 0;
    for (char c : value) {
        if (c < '0' || c > '9' || jobs > kMostJobs)
            return 0;
        jobs = jobs * 10 + (c - '0');
    }
    return jobs <= kMostJobs ? jobs : 0;
}

// Reads the command line, word by word: the first word that ends the run
// (help, the version, a word that can't be run) decides. With --format
// anywhere on it, every operand is a path of the collection and the options
// of one image's report are refused. Returns kGoOn, kCollection or the exit
// status.
int readCommandLine(int argc, char** argv, const Words& words, Request* request)
{
    const std::vector<tool::Word> line = tool::readWords(argc, argv, 1, kOptions, true);
    for (const tool::Word& word : line)
        request->collection = request->collection || (word.kind == tool::Word::Kind::Option && word.id == kFormat);
    for (const tool::Word& word : line) {
        if (word.kind == tool::Word::Kind::Unknown)
            return usageError(words, words(Say::UnknownOption, {word.text}));
        if (word.kind == tool::Word::Kind::Operand && request->collection) {
            request->paths.push_back(word.text);
            continue;
        }
        if (word.kind == tool::Word::Kind::Operand) {
            if (request->image != nullptr)
                return usageError(words, words(Say::MoreThanOneImage));
            request->image = word.text;
            continue;
        }
        const std::string value = word.value != nullptr ? word.value : "";
        const bool oneImage = word.id != kHelp && word.id != kVersion && word.id != kFormat && word.id != kJobs &&
                              word.id != kHashes && word.id != kDat;
        if (request->collection && oneImage)
            return usageError(words, words(Say::NotWithFormat, {word.text}));
        switch (word.id) {
        case kHelp: return tool::printOnly(kProgram, words(Say::InfoUsage) + "\n", words);
        case kVersion: return tool::printOnly(kProgram, std::string(kProgram) + " " D88_VERSION "\n", words);
        case kVerbose: request->verbose = true; break;
        case kChains: request->report.chains = true; break;
        case kJson: request->json = true; break;
        case kDisk: request->disk = word.value; break;
        case kMap: request->report.map = true; break;
        case kSvg: request->svg = word.value; break;
        case kColour:
            if (value == "auto")
                request->colour = ColourMode::Auto;
            else if (value == "never")
                request->colour = ColourMode::Never;
            else if (value == "always" || value.empty())
                request->colour = ColourMode::Always;
            else
                return usageError(words, words(Say::ColorValue, {value}));
            break;
        case kFormat:
            if (value == "jsonl")
                request->format = info::LineFormat::Jsonl;
            else if (value == "csv")
                request->format = info::LineFormat::Csv;
            else
                return usageError(words, words(Say::FormatValue, {value}));
            break;
        case kJobs:
            if (!request->collection)
                return usageError(words, words(Say::JobsWithoutFormat));
            request->jobs = jobsValue(value);
            if (request->jobs == 0)
                return usageError(words, words(Say::JobsValue, {value}));
            break;
        case kHashes:
            if (!request->collection)
                return usageError(words, words(Say::OnlyWithFormat, {"--hashes"}));
            request->hashes = true;
            break;
        case kDat:
            if (!request->collection)
                return usageError(words, words(Say::OnlyWithFormat, {"--dat"}));
            request->dat = word.value;
            break;
        }
    }
    if (request->collection)
        return request->paths.empty() ? usageError(words, words(Say::NoImage)) : kCollection;
    if (request->image == nullptr)
        return usageError(words, words(Say::NoImage));
    request->report.listIds = request->verbose || request->json;
    return kGoOn;
}

// Opens the image and checks what the command line says of it: the disk it
// names, a picture that would be the image. Returns kGoOn, kNotAnImage for
// a file that is no D88 image (a --disk that is no number is refused
// first), or the exit status.
int openImage(const Words& words, Request* request, D88Image& image)
{
    errno = 0;
    if (!image.open(request->image)) {
        if (image.readError() != 0)
            tool::complain(kProgram, words(Say::CantRead, {request->image, std::strerror(image.readError())}));
        else
            tool::complain(kProgram,
                           words(Say::CantOpen, {request->image, std::strerror(errno != 0 ? errno : ENOENT)}));
        return 1;
    }
    const tool::DiskArgument disk = request->disk == nullptr
                                        ? tool::DiskArgument::Disk
                                        : tool::diskArgument(request->disk, image.diskCount(), &request->report.only);
    if (disk == tool::DiskArgument::NotANumber)
        return usageError(words, words(Say::DiskValue, {request->disk}));
    if (!image.look().d88())
        return kNotAnImage;
    if (disk == tool::DiskArgument::NoSuchDisk) {
        tool::complain(kProgram, words(Say::NoSuchDisk, {request->image, request->disk, image.diskCount()}));
        return 1;
    }
    // The picture is never written into the image, whatever path leads to it
    // (a FIFO too: the file the image was opened from is compared), nor into
    // anything but a regular file (a FIFO is never opened, never waited on).
    // A picture of that name is replaced.
    if (request->svg != nullptr && std::strcmp(request->svg, "-") != 0) {
        const std::string refusal = tool::outputRefusal(tool::argumentPath(request->svg), true,
                                                        {tool::argumentPath(request->image)}, words);
        if (!refusal.empty()) {
            tool::complain(kProgram, refusal);
            return 1;
        }
    }
    return kGoOn;
}

// Whether the map on standard output is coloured: always, never, or (auto)
// when it is a terminal that shows colour, NO_COLOR is unset or empty and
// TERM is not "dumb".
bool colourWanted(ColourMode mode)
{
    if (mode == ColourMode::Always) {
        tool::colourTerminal(stdout);  // on a Windows console, turns the escapes on
        return true;
    }
    if (mode == ColourMode::Never)
        return false;
    const char* noColour = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    if ((noColour != nullptr && *noColour != '\0') || (term != nullptr && std::strcmp(term, "dumb") == 0))
        return false;
    return tool::colourTerminal(stdout);
}

// The report on standard output, as text or JSON; none when the picture
// goes there, so that it is all that does.
void report(const Words& words, const Request& request, D88Image& image)
{
    if (request.svg != nullptr && std::strcmp(request.svg, "-") == 0)
        return;
    if (request.json) {
        info::JsonReport json;
        info::reportImage(image, request.report, json);
    } else {
        info::TextReport text(words, request.verbose, colourWanted(request.colour), tool::textIsUnicode(stdout));
        info::reportImage(image, request.report, text);
    }
}

// Draws the map of the disk d88extract reads with the same --disk= as SVG
// into the file --svg= names ("-": standard output). Returns false after
// saying what went wrong.
bool drawPicture(const Words& words, const Request& request, D88Image& image)
{
    const int32_t disk = request.report.only < 0 ? 0 : request.report.only;
    if (!image.selectDisk(disk)) {
        tool::complain(kProgram, words(Say::NoPicture, {disk, request.image}));
        return false;
    }
    const DiskChains chains = mapChains(image, disk);
    const std::string svg = info::mapSvg(mapClusters(image, disk, chains), request.image, disk, image.diskName(), words);
    if (std::strcmp(request.svg, "-") == 0) {
        tool::binaryStream(stdout);  // the same bytes as in a file, on Windows too
        return std::fwrite(svg.data(), 1, svg.size(), stdout) == svg.size();  // checked at the end
    }
    // Written aside, where the name leads (a symbolic link stays), and put
    // under that name only once whole: a picture that can't be written
    // leaves the one there before as it was. Not synced: a picture is made
    // again by running again.
    const std::filesystem::path place = tool::writtenPath(tool::argumentPath(request.svg));
    tool::NewFile file;
    errno = 0;
    const bool mayWrite = tool::mayWriteOver(place);  // a read-only picture stays one
    if (!mayWrite || !file.create(place, kProgram)) {
        tool::complain(kProgram, words(Say::CantCreate, {request.svg, tool::reason(mayWrite ? errno : EACCES)}));
        return false;
    }
    errno = 0;
    const bool written = std::fwrite(svg.data(), 1, svg.size(), file.stream()) == svg.size();
    std::string reason = tool::reason(errno);
    if (written && file.keep(true, &reason, false) == tool::NewFile::Kept::Lasting)
        return true;
    file.discard();
    tool::complain(kProgram, words(Say::CantWriteFile, {request.svg, reason}));
    return false;
}

// What went wrong on the way, after the report: a read that failed (the
// report shows the image as far as it could be read), an output that
// didn't reach its place.
int finish(const Words& words, const Request& request, const D88Image& image, int status)
{
    if (image.readError() != 0) {
        tool::complain(kProgram, words(Say::CantRead, {request.image, std::strerror(image.readError())}));
        status = 1;
    }
    if (!tool::outputWritten()) {
        tool::complain(kProgram, words(Say::CantWriteOutput));
        status = 1;
    }
    return status;
}

// A file that is no D88 image: its one line is all the report says, as text
// or JSON, or on standard error when the picture would go to standard
// output; no picture is drawn. Returns the exit status, 1.
int notAnImage(const Words& words, const Request& request, const D88Image& image)
{
    if (request.svg != nullptr && std::strcmp(request.svg, "-") == 0)
        tool::complain(kProgram, words.notImage(image.look()));
    else if (request.json)
        info::notImageJson(image.imageSize(), image.look());
    else
        tool::writeText(stdout, words.notImage(image.look()) + "\n");
    return finish(words, request, image, 1);
}

}  // namespace

int d88infoMain(int argc, char** argv)
{
    tool::ignoreWriteSignals();
    const Language language = tool::userLanguage();
    tool::speak(language);
    const Words words(language);
    Request request;
    D88Image image;
    int status = readCommandLine(argc, argv, words, &request);
    if (status == kCollection)
        return info::collectionRun(words, request.paths, request.format, request.jobs, request.hashes, request.dat);
    if (status == kGoOn)
        status = openImage(words, &request, image);
    if (status == kNotAnImage)
        return notAnImage(words, request, image);
    if (status != kGoOn)
        return status;
    report(words, request, image);
    const bool drawn = request.svg == nullptr || drawPicture(words, request, image);
    return finish(words, request, image, drawn ? 0 : 1);
}
