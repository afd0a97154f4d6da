// collection_run.cpp -- d88info --format=jsonl|csv PATH...: the inputs
// found, read on threads and written in their order, with the progress line.

#include "common/complain.h"
#include "common/console.h"
#include "common/paths.h"
#include "d88/collection.h"
#include "d88/dat.h"
#include "d88/words.h"
#include "d88info/collection_report.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace d88;

namespace {

// The progress of a collection's run, on standard error when it is a
// terminal and the lines go elsewhere: a line written over, at most ten
// times a second, and cleared at the end. Nothing when standard error is a
// file or a pipe, or when the lines themselves go to the terminal.
class Progress {
public:
    Progress(const Words& words, size_t inputs)
        : words_(words), inputs_(inputs), shown_(tool::terminal(stderr) && !tool::terminal(stdout))
    {
    }

    void done(size_t inputs, int64_t disks, const std::string& current)
    {
        if (!shown_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(100) && inputs < inputs_)
            return;
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const auto rate = static_cast<int64_t>(seconds > 0 ? static_cast<double>(disks) / seconds : 0);
        std::string text = words_(Say::CollectionProgress, {static_cast<int64_t>(inputs),
                                                            static_cast<int64_t>(inputs_), disks, rate, current});
        if (text.size() > 100)
            text = text.substr(0, 97) + "...";  // one line of a terminal, mostly
        write(text);
    }

    ~Progress()
    {
        if (shown_ && width_ > 0)
            write("");
    }

    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

private:
    void write(const std::string& text)
    {
        std::string line = "\r" + text;
        if (text.size() < width_)
            line += std::string(width_ - text.size(), ' ');
        tool::writeText(stderr, line + (text.empty() ? "\r" : ""));
        std::fflush(stderr);
        width_ = text.size();
    }

    const Words& words_;
    size_t inputs_;
    bool shown_;
    size_t width_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_;
};

// The DAT file at path read, or its problem said on standard error.
bool readDatFile(const Words& words, const char* path, Dat& dat)
{
    dat = readDat(tool::argumentPath(path));
    switch (dat.problem) {
    case DatProblem::None: return true;
    case DatProblem::NotBuilt: tool::complain("d88info", words(Say::DatNotBuilt)); break;
    case DatProblem::CantOpen: tool::complain("d88info", words(Say::CantOpen, {path, std::strerror(dat.error)})); break;
    case DatProblem::NotXml: tool::complain("d88info", words(Say::DatNotXml, {path, dat.detail})); break;
    case DatProblem::NotDatafile: tool::complain("d88info", words(Say::DatNotDatafile, {path})); break;
    }
    return false;
}

}  // namespace

int info::collectionRun(const Words& words, const std::vector<const char*>& paths, LineFormat format,
                        int32_t jobsWanted, bool hashes, const char* datPath)
{
    Dat dat;
    if (datPath != nullptr && !readDatFile(words, datPath, dat))
        return 1;
    std::unique_ptr<DatMatcher> matcher = datPath != nullptr ? std::make_unique<DatMatcher>(dat) : nullptr;
    const bool prints = hashes || matcher != nullptr;
    std::vector<GivenPath> given;
    for (const char* path : paths)
        given.push_back({path, tool::argumentPath(path)});
    const std::vector<Input> inputs = findInputs(given);
#ifdef __EMSCRIPTEN__
    static_cast<void>(jobsWanted);
    const int32_t jobs = 1;  // the node build runs no threads
#else
    const int32_t cores = static_cast<int32_t>(std::thread::hardware_concurrency());
    const int32_t jobs = jobsWanted > 0 ? jobsWanted : cores > 0 ? cores : 1;
#endif
    tool::binaryStream(stdout);  // the same bytes on Windows: CSV's CR LF stays as it is
    const std::string header = info::collectionHeader(format);
    std::fwrite(header.data(), 1, header.size(), stdout);  // checked at the end
    bool failed = false;
    int64_t disks = 0;
    Progress progress(words, inputs.size());
    inOrder(
        inputs.size(), jobs, [&](size_t i) { return readInput(inputs[i], prints); },
        [&](size_t i, std::vector<Result> results) {
            for (const Result& result : results) {
                DatMatch match;
                const bool matched = matcher != nullptr && result.problem == Problem::None;
                if (matched)
                    match = matcher->match(result.shown, result.size, result.print);
                const std::string lines = info::collectionLines(format, result, matched ? &match : nullptr);
                std::fwrite(lines.data(), 1, lines.size(), stdout);
                failed = failed || result.problem != Problem::None;
                disks += static_cast<int64_t>(result.disks.size());
            }
            progress.done(i + 1, disks, inputs[i].shown);
        });
    if (matcher != nullptr) {
        for (const DatRom* rom : matcher->missing()) {
            const std::string line = info::missingLine(format, *rom);
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
    }
    if (!tool::outputWritten()) {
        tool::complain("d88info", words(Say::CantWriteOutput));
        return 1;
    }
    return failed ? 1 : 0;
}
