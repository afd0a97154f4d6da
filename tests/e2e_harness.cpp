// e2e_harness.cpp -- see e2e_harness.h. POSIX: the harness forks and execs.

#include "e2e_harness.h"

#include "common/shift_jis.h"

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace e2e {

namespace {

// The longest a tool may run, and also the longest a FifoFeeder waits for a reader.
constexpr auto kTimeLimit = std::chrono::seconds(30);

// A file that can't be opened gives no bytes, the same as an empty one. A test that cares about
// the difference has to ask whether the file exists.
Bytes readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// One command for the whole program, filled in by runE2eMain before the tests run and read by the
// fixtures and helpers from then on.
ToolCommand& toolCommand()
{
    static ToolCommand command;
    return command;
}

// Clears what an earlier failed run left under the same name. The tool works in a directory below
// the scratch directory, so the files that catch its output lie outside it and don't show up in
// tree().
void ScratchTest::SetUp()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // The names of parameterised tests contain slashes, which would otherwise make nested
    // directories.
    for (char& ch : name)
        if (ch == '/')
            ch = '_';
    scratch_ = fs::absolute(fs::path("scratch") / name);
    fs::remove_all(scratch_);
    work_ = scratch_ / "work";
    fs::create_directories(work_);
}

// After a failure the directory is left for a look at it; the next run of the same test removes
// it.
void ScratchTest::TearDown()
{
    if (HasFailure())
        std::printf("scratch directory kept: %s\n", scratch_.string().c_str());
    else
        fs::remove_all(scratch_);
}

// Makes the directories on the way, so a name may contain slashes. The assertion is fatal only for
// this function: the caller carries on unless it checks for it.
void ScratchTest::put(const std::string& name, const Bytes& bytes)
{
    fs::create_directories((work_ / fs::u8path(name)).parent_path());
    std::ofstream out(work_ / fs::u8path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << name;
}

Bytes ScratchTest::contents(const std::string& name) const
{
    return readAll(work_ / fs::u8path(name));
}

Result ScratchTest::run(const std::vector<std::string>& args, const RunOptions& options)
{
    return runCommand(toolCommand().words, args, options);
}

// Forks, sets up the child's streams, environment and limits, runs the command and waits for it
// with a time limit. The order in the child matters: the output files are opened before the change
// of directory and before the file-size limit is set. The words are taken by value because argv
// points into them.
Result ScratchTest::runCommand(std::vector<std::string> words, const std::vector<std::string>& args,
                               const RunOptions& options)
{
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only now that all words are in place, since adding one could move the
    // others.
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    const fs::path outPath = options.standardOutput.empty() ? scratch_ / "stdout"
                                                            : fs::path(options.standardOutput);
    const fs::path directory = work_ / fs::u8path(options.directory);
    const fs::path errPath = scratch_ / "stderr";
    Result result;
    // A terminal: the child writes to the pseudo-terminal's far end, the
    // parent reads what arrives at its near end.
    int terminalNear = -1;
    int terminalFar = -1;
    if (options.terminal) {
        // Raw mode keeps the terminal from turning each "\n" into "\r\n", so a test sees the bytes
        // the tool wrote. The speed is set because the zero in an empty termios means to hang up.
        termios raw{};
        cfmakeraw(&raw);
        cfsetspeed(&raw, B38400);
        if (openpty(&terminalNear, &terminalFar, nullptr, &raw, nullptr) != 0) {
            ADD_FAILURE() << "openpty failed";
            return result;
        }
    }
    // The read end is closed before the fork, so the tool's very first write already finds nobody
    // there.
    int closedPipe[2] = {-1, -1};
    if (options.closedPipe) {
        if (pipe(closedPipe) != 0) {
            ADD_FAILURE() << "pipe failed";
            return result;
        }
        ::close(closedPipe[0]);
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return result;
    }
    if (pid == 0) {
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // On a terminal both streams arrive together in result.out and result.err stays empty. A
        // terminal takes precedence over a closed pipe if both are asked for.
        if (options.terminal)
            out = err = terminalFar;
        else if (options.closedPipe)
            out = closedPipe[1];
        // Standard input is empty, so a tool that reads it gets an end of file and doesn't wait
        // for the developer's keyboard.
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 ||
            dup2(options.mergeErrorIntoOutput ? out : err, 2) < 0 ||
            dup2(in, 0) < 0 || chdir(directory.c_str()) != 0)
            _exit(127);
        if (terminalNear >= 0)
            ::close(terminalNear);
        // As a shell leaves it: a write into a closed pipe kills, unless the
        // tool itself says otherwise.
        std::signal(SIGPIPE, SIG_DFL);
        if (toolCommand().windows)
            setenv("WINEDEBUG", "-all", 0);  // Wine's own messages would mix with the tool's
        // d88info and d88insert speak the language of the locale: a case runs
        // in the C locale, whatever the developer's, unless it sets another.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANGUAGE"})
            unsetenv(name);
        setenv("LANG", "C", 1);
        // Set after the defaults above, so a test can override them. Only the first equals sign
        // divides name from value, so a value such as "verify_asan_link_order=0" stays whole.
        for (const std::string& variable : options.environment) {
            const size_t equals = variable.find('=');
            setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        // An ignored signal stays ignored after exec. A write past the limit then fails with
        // EFBIG, where the default action would kill the tool.
        std::signal(SIGXFSZ, options.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
        rlimit limit{};
        // The hard limit is lowered as well, so that the tool can't raise its own limit again.
        limit.rlim_cur = static_cast<rlim_t>(options.fileSizeLimit);
        limit.rlim_max = static_cast<rlim_t>(options.fileSizeLimit);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(127);
        limit.rlim_cur = options.addressSpaceLimit != 0 ? static_cast<rlim_t>(options.addressSpaceLimit) : RLIM_INFINITY;
        limit.rlim_max = limit.rlim_cur;
        if (options.addressSpaceLimit != 0 && setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(127);
        // The directory has changed by now, so a command given as a relative path with a slash in
        // it would be looked up from there. execvp returns only if it fails, and the test then
        // sees status 127, as from a shell.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (terminalFar >= 0)
        ::close(terminalFar);
    if (closedPipe[1] >= 0)
        ::close(closedPipe[1]);
    Bytes shown;  // what reached the terminal
    // Takes what is there and returns at once, since the poll has a timeout of zero; it can be
    // called as often as the loop below likes.
    const auto drainTerminal = [&] {
        uint8_t piece[4096];
        pollfd ready{terminalNear, POLLIN, 0};
        while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
            const ssize_t got = ::read(terminalNear, piece, sizeof piece);
            if (got <= 0)
                break;
            shown.insert(shown.end(), piece, piece + got);
        }
    };
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    for (;;) {
        if (terminalNear >= 0)
            drainTerminal();  // a full terminal would stop the child
        // Asks without blocking. A plain wait would leave nobody to empty the terminal or to watch
        // the deadline.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // After the kill the wait may block, because the child is sure to end, and it must be
            // waited for or it would stay behind as a zombie. The signal in the result is then
            // SIGKILL.
            waitpid(pid, &status, 0);
            result.timedOut = true;
            ADD_FAILURE() << "the tool ran for more than " << kTimeLimit.count() << " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (terminalNear >= 0) {
        // Once more, for what the tool wrote between the last round of the loop and its end.
        drainTerminal();
        ::close(terminalNear);
    }
    // Output sent to a path the test named, or into the closed pipe, isn't collected: result.out
    // is empty then.
    const Bytes out = options.terminal ? shown
                      : options.standardOutput.empty() && !options.closedPipe ? readAll(outPath)
                                                                              : Bytes();
    const Bytes err = readAll(errPath);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

// Lists what a run left besides its inputs, by path relative to the work directory. A directory
// has no value, which tells it from an empty file. Inputs are left out by exact name, so files
// inside an input directory are still listed.
Tree ScratchTest::tree(const std::vector<std::string>& inputs) const
{
    Tree found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(work_)) {
        const std::string name = entry.path().lexically_relative(work_).generic_string();
        bool input = false;
        for (const std::string& i : inputs)
            input = input || name == i;
        if (input)
            continue;
        if (entry.is_directory())
            found[name] = std::nullopt;
        else
            found[name] = readAll(entry.path());
    }
    return found;
}

std::string ScratchTest::toolArgv0() const
{
    // The tool is the last word of the command; a runner and its arguments come before it.
    const std::string& tool = toolCommand().words.back();
    if (!toolCommand().windows)
        return tool;
    // A Windows program run by Wine sees its full path on drive Z:.
    std::string path = "Z:" + fs::absolute(tool).lexically_normal().string();
    for (char& ch : path)
        if (ch == '/')
            ch = '\\';
    return path;
}

// Turns expected text into what the tool under test prints: a Windows program ends its lines in
// "\r\n", so "a\n" becomes "a\r\n" there.
std::string ScratchTest::text(const std::string& lines) const
{
    if (!toolCommand().windows)
        return lines;
    std::string out;
    for (char ch : lines) {
        if (ch == '\n')
            out += '\r';
        out += ch;
    }
    return out;
}

// Makes a FIFO and feeds it from a thread, so that the test can meanwhile run the tool that reads
// it. The thread has its own copies of the path and the bytes.
FifoFeeder::FifoFeeder(const fs::path& path, Bytes bytes)
{
    made_ = ::mkfifo(path.c_str(), 0644) == 0;
    if (!made_)
        return;
    thread_ = std::thread([path, bytes = std::move(bytes)] {
        int fd = -1;
        const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
        // A blocking open would hang for good if the tool never opened the FIFO, and so would the
        // join in the destructor. Trying again every 5 ms keeps the wait within the time limit.
        while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
            fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);  // fails until a reader opens it
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (fd < 0)
            return;
        ::fcntl(fd, F_SETFL, 0);
        // A pipe holds only so much, so a write may take just a part; the loop goes on from there.
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t wrote = ::write(fd, bytes.data() + at, bytes.size() - at);
            if (wrote <= 0)
                break;  // the reader went away
            at += static_cast<size_t>(wrote);
        }
        ::close(fd);
    });
}

// Waits for the thread, which can take up to the time limit if nobody ever opened the FIFO.
FifoFeeder::~FifoFeeder()
{
    if (thread_.joinable())
        thread_.join();
}

// Returns null if a test in Japanese can run, or else the reason to skip it. The locale is tried
// only once, and the program is put back into the C locale afterwards.
const char* noJapaneseLocale()
{
    if (!toolCommand().windows)
        return nullptr;
    static const bool loads = [] {
        const bool found = std::setlocale(LC_ALL, "ja_JP.UTF-8") != nullptr;
        std::setlocale(LC_ALL, "C");
        return found;
    }();
    return loads ? nullptr
                 : "Wine takes a Japanese UI language from LANG=ja_JP.UTF-8 only where that locale can be "
                   "loaded, and it can't here (LOCPATH, localedef)";
}

std::string shiftJis(const std::string& utf8)
{
    return tool::shiftJisFromUtf8(utf8);
}

std::vector<std::string> readFaultEnvironment(const std::string& library, uint64_t at)
{
    return preloadEnvironment(library, {"D88_READ_FAULT_AT=" + std::to_string(at)});
}

// The developer's own ASAN_OPTIONS are kept and the setting is added after them. The test's
// variables come last, so they win if they name one of these again.
std::vector<std::string> preloadEnvironment(const std::string& library, const std::vector<std::string>& variables)
{
    // A sanitizer's runtime wants to be loaded first; here it can't be.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> environment = {
        "LD_PRELOAD=" + library,
        std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":verify_asan_link_order=0"};
    environment.insert(environment.end(), variables.begin(), variables.end());
    return environment;
}

// Null means the library can be preloaded. With more than one word in the command, the library
// would be loaded into the runner and not just into the tool.
const char* noPreload(const std::string& library)
{
    if (library.empty() || toolCommand().windows)
        return "the tool runs under an emulator here";
    if (toolCommand().node)
        return "the library is preloaded into a native tool's C library; the node build is run by node";
    if (toolCommand().words.size() != 1)
        return "the tool runs under a runner here";
    return nullptr;
}

// The variable that turns unnamed temporary files off is added only on request; the tool otherwise
// writes as it normally would.
RunOptions atWriteMoment(const std::string& library, std::vector<std::string> variables, bool unnamed)
{
    if (!unnamed)
        variables.push_back("D88_NO_UNNAMED=1");
    RunOptions options;
    options.environment = preloadEnvironment(library, variables);
    return options;
}

// Only the directory's own entries, without their contents and without going deeper: enough to
// notice a temporary file left behind.
std::set<std::string> namesIn(const fs::path& directory)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().u8string());
    return names;
}

std::vector<std::string> writeFaultEnvironment(const std::string& library, long at, const std::string& what)
{
    return preloadEnvironment(library, {"D88_WRITE_FAULT_AT=" + std::to_string(at), "D88_WRITE_FAULT=" + what});
}

// Prints a tree for a failure message, with a slash after directories and sizes in place of
// contents.
std::string describe(const Tree& tree)
{
    std::ostringstream out;
    for (const auto& [name, bytes] : tree) {
        if (bytes)
            out << "  " << name << " (" << bytes->size() << " bytes)\n";
        else
            out << "  " << name << "/\n";
    }
    return out.str();
}

}  // namespace e2e

// GoogleTest takes its own options out of argv first. The two flags count only before the first
// word of the command, so in "--windows wine tool.exe --node" the last word is an argument of the
// tool.
int runE2eMain(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    e2e::ToolCommand& command = e2e::toolCommand();
    for (int i = 1; i < argc; ++i) {
        if (command.words.empty() && std::strcmp(argv[i], "--windows") == 0)
            command.windows = true;
        else if (command.words.empty() && std::strcmp(argv[i], "--node") == 0)
            command.node = true;
        else
            command.words.push_back(argv[i]);
    }
    // Listing the tests runs none of them, so it is allowed without a command.
    if (command.words.empty() && !GTEST_FLAG_GET(list_tests)) {
        std::fprintf(stderr, "usage: %s [gtest options] [--windows | --node] COMMAND...\n", argv[0]);
        return 2;
    }
    return RUN_ALL_TESTS();
}
