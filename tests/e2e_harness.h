// e2e_harness.h -- runs a built executable as a user would, in a scratch
// directory of its own, and captures all it did.

#ifndef D88_TESTS_E2E_HARNESS_H
#define D88_TESTS_E2E_HARNESS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

using Bytes = std::vector<uint8_t>;

// The command that runs the tool under test (for example its path, or a
// runner followed by the path), and what the platform it runs on shows.
struct ToolCommand {
    std::vector<std::string> words;
    bool windows = false;  // lines end in CR LF; argv[0] is a Windows path
    // The node build: node runs the tool's .js (the last word), which shows
    // that path as its argv[0]. A case that needs what node can't give the
    // tool (an LD_PRELOAD into it, say) skips itself on this flag.
    bool node = false;
};

// Set once by main from the command line.
ToolCommand& toolCommand();

// What one run did.
struct Result {
    std::string out;
    std::string err;
    int status = -1;     // exit status, or -1 if the process didn't exit normally
    int signal = 0;      // the signal that ended the process, or 0
    bool timedOut = false;
};

// A directory tree: every file with its bytes, every directory as nullopt.
// Paths are relative, with '/' between parts.
using Tree = std::map<std::string, std::optional<Bytes>>;

struct RunOptions {
    // RLIMIT_FSIZE for the child. The default keeps a tool that writes
    // without end from filling the disk.
    uint64_t fileSizeLimit = 64 * 1024 * 1024;
    // Whether the child starts with SIGXFSZ ignored (it is killed by a write
    // past the limit otherwise, unless it ignores the signal itself).
    bool ignoreFileSizeSignal = true;
    // RLIMIT_AS for the child, in bytes: what it may map, its program and
    // libraries included; 0 for none.
    uint64_t addressSpaceLimit = 0;
    // A file to send the child's standard output to (such as /dev/full)
    // instead of capturing it; Result::out is then empty.
    std::string standardOutput;
    // Standard error goes where standard output goes, as on a terminal that
    // shows both: Result::out then holds both, in the order written.
    bool mergeErrorIntoOutput = false;
    // The directory to run in, relative to work(); "" for work() itself.
    std::string directory;
    // Variables to set in the child's environment, NAME=VALUE. The child
    // starts with LANG=C and none of LC_ALL, LC_MESSAGES, LC_CTYPE and
    // LANGUAGE, so that the tools speak English unless a case sets a locale
    // (kJapanese).
    std::vector<std::string> environment;
    // Standard output and standard error both go to one pseudo-terminal, as
    // at an interactive console (isatty is true for both): Result::out holds
    // the bytes the terminal received, in the order written, unchanged (the
    // terminal is in raw mode: no CR is added). Standard error is not
    // captured apart.
    bool terminal = false;
    // Standard output is a pipe whose reading end is already closed, as in
    // `tool | true` once true has exited: every write to it fails (EPIPE,
    // and SIGPIPE, which the child starts with at its default, as a shell
    // leaves it). Result::out is then empty.
    bool closedPipe = false;
};

// The environment of a case that runs the tool in a Japanese locale: as a
// Japanese user's shell sets it, with nothing overriding LANG. Under Wine
// LANG also makes the user's UI language Japanese, and the ANSI code page 932.
inline const std::vector<std::string> kJapanese = {"LANG=ja_JP.UTF-8"};

// Why the cases in a Japanese locale can't run here, or nullptr when they
// can: a Windows program under Wine takes its UI language from LANG only
// where the host has the locale LANG names (the wine tree makes one, see
// tests/other_builds), and falls back to English otherwise.
const char* noJapaneseLocale();

// A text in UTF-8 as code page 932 spells it (the tools' own table, which a
// unit test checks against hand-written bytes): what a Windows program
// writes into a pipe in a Japanese locale.
std::string shiftJis(const std::string& utf8);

// A test case with a scratch directory of its own, kept when the case fails.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The directory the tool runs in.
    const std::filesystem::path& work() const { return work_; }

    // Writes a file below work(), making the directories it lies in.
    void put(const std::string& name, const Bytes& bytes);

    // The bytes of a file below work().
    Bytes contents(const std::string& name) const;

    // Runs the tool command with args, in work() (or options.directory).
    Result run(const std::vector<std::string>& args, const RunOptions& options = {});

    // Runs another command with args, in work().
    Result runCommand(std::vector<std::string> command, const std::vector<std::string>& args,
                      const RunOptions& options = {});

    // Everything below work(), but for the names in `inputs`.
    Tree tree(const std::vector<std::string>& inputs) const;

    // What the tool's zeroth argument is, as the tool sees it.
    std::string toolArgv0() const;

    // A text as it reaches the terminal: with CR LF line ends on Windows.
    std::string text(const std::string& lines) const;

private:
    std::filesystem::path scratch_;
    std::filesystem::path work_;
};

// A FIFO fed from a thread of its own: made at path, it is written bytes once
// a reader opens it (waited for as long as a run may take), then closed. The
// destructor waits for the thread.
class FifoFeeder {
public:
    FifoFeeder(const std::filesystem::path& path, Bytes bytes);
    ~FifoFeeder();
    FifoFeeder(const FifoFeeder&) = delete;
    FifoFeeder& operator=(const FifoFeeder&) = delete;

    bool made() const { return made_; }

private:
    bool made_ = false;
    std::thread thread_;
};

// The environment that makes every read of the tool's fail at file offset
// `at` (see read_fault.cpp), with `library` the path of that library.
std::vector<std::string> readFaultEnvironment(const std::string& library, uint64_t at);

// The environment that makes the tool's `at`th write to a file (from 1) go
// wrong as `what` says, "ENOSPC", "EFBIG", "SIGTERM", "SIGINT", "SIGHUP" or
// "SIGKILL" (see write_shim.cpp), with `library` the path of that library.
std::vector<std::string> writeFaultEnvironment(const std::string& library, long at, const std::string& what);
// The environment of a run with the library preloaded into the tool, with
// the variables (NAME=VALUE) that tell it what to do.
std::vector<std::string> preloadEnvironment(const std::string& library, const std::vector<std::string>& variables);

// Why the library can't be preloaded into the tool here (none was built, the
// tool runs under an emulator, node or another runner), or nullptr when it
// can.
const char* noPreload(const std::string& library);

// The options of a run at a moment of writing (write_shim.cpp, at
// library): with variables, and with no unnamed files when `unnamed` is
// false.
RunOptions atWriteMoment(const std::string& library, std::vector<std::string> variables, bool unnamed);

// The names in a directory (not below it), sorted.
std::set<std::string> namesIn(const std::filesystem::path& directory);

// Prints a tree readably when a comparison fails.
std::string describe(const Tree& tree);

}  // namespace e2e

// Runs the tests with the tool command taken from the arguments that remain
// after GoogleTest's own: [--windows | --node] WORD...
int runE2eMain(int argc, char** argv);

#endif
