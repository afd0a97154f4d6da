// collection_run.cpp -- d88info --format=jsonl|csv PATH...: the inputs
// found, read on threads and written in their order, with the progress line.

#include "common/complain.h"
#include "common/console.h"
#include "common/paths.h"
#include "d88/collection.h"
#include "d88/dat.h"
#include "d88/words.h"
#include "d88info/collection_report.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#endif

using namespace d88;

namespace {

// ---- Ctrl-C and SIGTERM ----
//
// SIGINT or SIGTERM during a run stops it between two inputs: the lines
// being written are written to their end, no later input's lines are, the
// progress line is cleared, and the status is 128 + the signal's number
// (130, 143), as a shell gives for a process a signal ends. The handler only
// notes the signal and puts it back at its default, so that a second one
// ends the process at once. A signal ignored when the run starts (nohup, a
// background job) stays ignored.

// The signal that stopped the run, or 0: set in the handler, read by every
// thread, so a lock-free atomic (safe in a handler, as sig_atomic_t is not
// between threads).
std::atomic<int> stopSignal{0};
static_assert(ATOMIC_INT_LOCK_FREE == 2, "a handler may only set a lock-free atomic");

extern "C" void noteStop(int signal)
{
    stopSignal.store(signal);
#ifdef _WIN32
    std::signal(signal, SIG_DFL);  // (Windows resets it already)
#endif
}

void stopOnSignals()
{
    for (const int signal : {SIGINT, SIGTERM}) {
#ifdef _WIN32
        if (std::signal(signal, noteStop) == SIG_IGN)
            std::signal(signal, SIG_IGN);
#else
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = noteStop;
        sigemptyset(&action.sa_mask);
        // a write goes on; a second signal ends the run
        action.sa_flags = static_cast<decltype(action.sa_flags)>(SA_RESTART | SA_RESETHAND);
        sigaction(signal, &action, nullptr);
#endif
    }
}

bool stopped()
{
    return stopSignal.load() != 0;
}

// The progress of a collection's run, on standard error when it is a
// terminal and the lines go elsewhere: a line written over, cleared at the
// end, that fits the terminal's width (one column short of it, so that the
// cursor never wraps) and is cut on a character. It is drawn when an input's
// lines are written, at most ten times a second, and, while one input (a
// big archive) is being read, once a second from a thread of its own, with
// the time gone by and the name of the input the run waits for. Nothing when
// standard error is a file or a pipe, or when the lines themselves go to the
// terminal.
class Progress {
public:
    Progress(const Words& words, const std::vector<Input>& inputs)
        : words_(words), inputs_(inputs), shown_(tool::terminal(stderr) && !tool::terminal(stdout))
    {
#ifndef __EMSCRIPTEN__  // the node build runs no threads
        if (shown_ && !inputs_.empty())
            ticker_ = std::thread([this]() { tick(); });
#endif
    }

    // The lines of the inputs below done are written: disks disks in all.
    void done(size_t done, int64_t disks)
    {
        if (!shown_)
            return;
        const std::lock_guard<std::mutex> hold(lock_);
        done_ = done;
        disks_ = disks;
        const auto now = std::chrono::steady_clock::now();
        if (now - drawn_ >= std::chrono::milliseconds(100) || done == inputs_.size())
            draw(now);
    }

    ~Progress()
    {
        if (!shown_)
            return;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            ending_ = true;
        }
        ended_.notify_all();
        if (ticker_.joinable())
            ticker_.join();
        if (columns_ > 0)
            write("");
    }

    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

private:
    void tick()
    {
        std::unique_lock<std::mutex> hold(lock_);
        while (!ending_) {
            ended_.wait_for(hold, std::chrono::seconds(1));
            const auto now = std::chrono::steady_clock::now();
            if (!ending_ && now - drawn_ >= std::chrono::seconds(1))
                draw(now);
        }
    }

    // Draws the line; lock_ is held.
    void draw(std::chrono::steady_clock::time_point now)
    {
        drawn_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const auto rate = static_cast<int64_t>(seconds > 0 ? static_cast<double>(disks_) / seconds : 0);
        const size_t current = done_ < inputs_.size() ? done_ : inputs_.size() - 1;
        write(words_(Say::CollectionProgress,
                     {static_cast<int64_t>(done_), static_cast<int64_t>(inputs_.size()), disks_, rate,
                      inputs_[current].shown, static_cast<int64_t>(seconds)}));
    }

    void write(const std::string& text)
    {
        const size_t width = tool::terminalColumns(stderr);
        const std::string shown = tool::fitColumns(text, width > 1 ? width - 1 : 1);
        const size_t columns = tool::textColumns(shown);
        std::string line = "\r" + shown;
        if (columns < columns_)
            line += std::string(columns_ - columns, ' ');
        tool::writeText(stderr, line + (text.empty() ? "\r" : ""));
        std::fflush(stderr);
        columns_ = columns;
    }

    const Words& words_;
    const std::vector<Input>& inputs_;
    const bool shown_;
    std::mutex lock_;
    std::condition_variable ended_;
    bool ending_ = false;
    size_t done_ = 0;
    int64_t disks_ = 0;
    size_t columns_ = 0;  // of the line drawn last
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point drawn_ = start_;
    std::thread ticker_;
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
    stopOnSignals();
    tool::binaryStream(stdout);  // the same bytes on Windows: CSV's CR LF stays as it is
    const std::string header = info::collectionHeader(format);
    std::fwrite(header.data(), 1, header.size(), stdout);  // checked at the end
    bool failed = false;
    int64_t disks = 0;
    {
        Progress progress(words, inputs);
        // Once stopped, the inputs not yet begun are not read, and the lines
        // of those read are not written.
        inOrder(
            inputs.size(), jobs, [&](size_t i) { return stopped() ? std::vector<Result>() : readInput(inputs[i], prints); },
            [&](size_t i, std::vector<Result> results) {
                if (stopped())
                    return;
                std::string lines;  // the input's lines, written in one write
                for (const Result& result : results) {
                    DatMatch match;
                    const bool matched = matcher != nullptr && result.problem == Problem::None;
                    if (matched)
                        match = matcher->match(result.shown, result.size, result.print);
                    lines += info::collectionLines(format, result, matched ? &match : nullptr);
                    failed = failed || result.problem != Problem::None;
                    disks += static_cast<int64_t>(result.disks.size());
                }
                std::fwrite(lines.data(), 1, lines.size(), stdout);
                progress.done(i + 1, disks);
            });
    }  // the progress line cleared
    if (matcher != nullptr && !stopped()) {
        for (const DatRom* rom : matcher->missing()) {
            const std::string line = info::missingLine(format, *rom);
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
    }
    if (!tool::outputWritten()) {
        tool::complain("d88info", words(Say::CantWriteOutput));
        return 1;
    }
    if (stopped())
        return 128 + stopSignal.load();
    return failed ? 1 : 0;
}
