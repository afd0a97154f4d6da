// insert.cpp -- the run of d88insert.
//
// The order of the run: read the command line and the files; plan with the
// files library where each file goes (which clusters, which end mark, how
// much padding) and which files not given change with it; say so, and refuse
// what can't go in; copy IMAGE to a temporary file beside OUTPUT and put the
// plan's patches into it; sync it, read it back and check it with the
// library; rename it into place and sync the directory. Planning prints
// nothing: printPlan says what was planned.

#include "insert.h"

#include "arguments.h"
#include "d88/d88image.h"
#include "d88/files.h"
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace d88;

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

const char kUsage[] =
    "usage: d88insert IMAGE OUTPUT [--disk=N] [--force] [--allocate] [--dry-run] FILE...\n"
    "  FILE        a file named by its file number, 001 to 026, as d88extract\n"
    "              names them, or a directory of such files\n"
    "  --disk=N    put the files into disk N (0 without it)\n"
    "  --force     replace OUTPUT if it exists\n"
    "  --allocate  a file that needs more clusters than its chain has takes free\n"
    "              ones (27 to 9C that no chain reaches)\n"
    "  --dry-run   say what would be done, write nothing\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n";

// ---- Reading ----

bool readWholeFile(const fs::path& path, Bytes* bytes)
{
    FILE* file = openFile(path, "rb");
    if (file == nullptr)
        return false;
    uint8_t piece[65536];
    size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0 &&
           static_cast<int64_t>(bytes->size()) <= kMostFileBytes)
        bytes->insert(bytes->end(), piece, piece + got);
    const bool read = !std::ferror(file);
    std::fclose(file);
    return read;
}

// A FILE that couldn't be read: its number and why, in the plan's words.
struct Unread {
    int32_t number = 0;
    std::string why;
};

// Reads every FILE: those that can be read become the library's input.
std::vector<InsertFile> readFiles(const std::map<int32_t, fs::path>& files, std::vector<Unread>* unread)
{
    std::vector<InsertFile> read;
    for (const auto& [number, path] : files) {
        InsertFile file;
        file.number = number;
        if (readWholeFile(path, &file.bytes))
            read.push_back(std::move(file));
        else
            unread->push_back({number, "can't read '" + path.u8string() + "': " +
                                           std::strerror(errno != 0 ? errno : EIO)});
    }
    return read;
}

// ---- Printing the plan ----

std::string clusterList(const std::vector<int32_t>& clusters)
{
    std::string text;
    char hex[8];
    for (int32_t a : clusters) {
        std::snprintf(hex, sizeof hex, "%s%02X", text.empty() ? "" : " ", static_cast<unsigned>(a));
        text += hex;
    }
    return text;
}

// Plans file `plan.number` with content `content` into its chain; returns ""

std::string fileLine(const FilePlan& plan)
{
    const auto length = static_cast<uint64_t>(plan.length);
    std::string text = withCommas(length) + (length == 1 ? " byte" : " bytes") + " into " +
                       std::to_string(plan.clusters.size()) +
                       (plan.clusters.size() == 1 ? " cluster" : " clusters");
    if (plan.stored.size() > length)
        text += ", padded by " + withCommas(plan.stored.size() - length);
    if (!plan.allocated.empty())
        text += "; took free clusters " + clusterList(plan.allocated);
    if (plan.dropped.size() == 1)
        text += "; cluster " + clusterList(plan.dropped) + " is no longer reached by it";
    else if (!plan.dropped.empty())
        text += "; clusters " + clusterList(plan.dropped) + " are no longer reached by it";
    return text;
}

// Why a file is refused, as the plan says it.
std::string refusalText(const Refusal& refusal)
{
    char text[160];
    const auto hex = [](int64_t n) { return static_cast<unsigned>(n); };
    const auto count = [](int64_t n) { return static_cast<long long>(n); };
    switch (refusal.kind) {
    case RefusalKind::NoFile:
        return "there is no file under this number (its first cluster's link is 0)";
    case RefusalKind::ShortCluster:
        std::snprintf(text, sizeof text, "its chain has no end mark: cluster %02X can't be read whole",
                      hex(refusal.cluster));
        return text;
    case RefusalKind::NoEndMark:
        switch (refusal.end.kind) {
        case LinkKind::Empty:
            std::snprintf(text, sizeof text, "its chain has no end mark: it runs into the empty cluster %02X",
                          hex(refusal.end.cluster));
            break;
        case LinkKind::OutOfRange:
            std::snprintf(text, sizeof text,
                          "its chain has no end mark: cluster %02X links to %02X, which is no cluster",
                          hex(refusal.end.cluster), hex(refusal.end.link));
            break;
        default:  // Loop
            std::snprintf(text, sizeof text, "its chain has no end mark: cluster %02X links back to %02X",
                          hex(refusal.end.cluster), hex(refusal.end.link));
            break;
        }
        return text;
    case RefusalKind::TooLarge:
        return "it is larger than a disk can hold";
    case RefusalKind::TailNotZero:
        std::snprintf(text, sizeof text,
                      "its end mark %02X yields bytes past its last cluster, which must be zeros",
                      hex(refusal.endMark));
        return text;
    case RefusalKind::NeedsClusters:
        std::snprintf(text, sizeof text,
                      "it needs %lld clusters and its chain has %lld (--allocate lets it take free ones)",
                      count(refusal.needed), count(refusal.held));
        return text;
    case RefusalKind::NotEnoughFree:
        std::snprintf(text, sizeof text, "it needs %lld clusters, its chain has %lld and %lld are free",
                      count(refusal.needed), count(refusal.held), count(refusal.free));
        return text;
    case RefusalKind::Conflict:
        std::snprintf(text, sizeof text, "files %03X and %03X would write different bytes into cluster %02X",
                      hex(refusal.number), hex(refusal.other), hex(refusal.cluster));
        return text;
    }
    return "";
}

// One line per file, in file-number order (those that couldn't be read
// among them), then the files that change too and the conflicts. A message
// that can't be written is no reason to stop: nothing on standard error is
// checked.
void printPlan(const InsertPlan& plan, const std::vector<Unread>& unread)
{
    std::vector<std::pair<int32_t, std::string>> lines;
    for (const FilePlan& file : plan.files)
        lines.emplace_back(file.number, fileLine(file));
    for (const Refusal& refusal : plan.refusals)
        if (refusal.kind != RefusalKind::Conflict)
            lines.emplace_back(refusal.number, "refused: " + refusalText(refusal));
    for (const Unread& file : unread)
        lines.emplace_back(file.number, "refused: " + file.why);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [number, text] : lines)
        std::fprintf(stderr, "%03X: %s\n", static_cast<unsigned>(number), text.c_str());
    if (unread.empty())
        for (const SharedChange& change : plan.shared)
            std::fprintf(stderr, "%03X: changes too: it shares cluster %02X with %03X\n",
                         static_cast<unsigned>(change.number), static_cast<unsigned>(change.cluster),
                         static_cast<unsigned>(change.by));
    for (const Refusal& refusal : plan.refusals)
        if (refusal.kind == RefusalKind::Conflict)
            std::fprintf(stderr, "d88insert: refused: %s\n", refusalText(refusal).c_str());
}

// ---- Writing ----

struct Failure {
    std::string what;
    bool failed() const { return !what.empty(); }
};

std::string reason(int error)
{
    return std::strerror(error != 0 ? error : EIO);
}

// Copies the file at from to the open stream out.
Failure copyFile(const fs::path& from, FILE* out)
{
    FILE* in = openFile(from, "rb");
    if (in == nullptr)
        return {"can't read the image again: " + reason(errno)};
    std::vector<uint8_t> piece(size_t{1} << 16);
    size_t got = 0;
    bool written = true;
    while (written && (got = std::fread(piece.data(), 1, piece.size(), in)) > 0)
        written = std::fwrite(piece.data(), 1, got, out) == got;
    const int error = errno;
    const bool read = !std::ferror(in);
    std::fclose(in);
    if (!read)
        return {"can't read the image again: " + reason(error)};
    if (!written)
        return {"can't write: " + reason(error)};
    return {};
}

// Puts the plan's bytes into the copy out, where the reader found each
// sector of the clusters written.
Failure applyPatches(const InsertPlan& plan, FILE* out)
{
    if (plan.unplaced != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "cluster %02X is no longer where it was",
                      static_cast<unsigned>(plan.unplaced));
        return {text};
    }
    for (const Patch& patch : plan.patches)
        if (std::fseek(out, static_cast<long>(patch.position), SEEK_SET) != 0 ||
            std::fwrite(patch.bytes.data(), 1, patch.bytes.size(), out) != patch.bytes.size())
            return {"can't write: " + reason(errno)};
    return {};
}

// Reads the new image back and checks it with the library.
Failure verify(const fs::path& written, int32_t disk, const InsertPlan& plan)
{
    D88Image image;
    if (!image.open(written.u8string().c_str()))
        return {"can't read the new image back"};
    const InsertCheck check = checkInsert(image, disk, plan);
    if (image.readError() != 0)
        return {"can't read the new image back: " + reason(image.readError())};
    char text[120];
    switch (check.kind) {
    case CheckKind::Ok:
        return {};
    case CheckKind::Unreadable:
        return {"can't read the new image back"};
    case CheckKind::NotAsPlanned:
        std::snprintf(text, sizeof text, "file %03X does not come back as written",
                      static_cast<unsigned>(check.number));
        return {text};
    case CheckKind::OtherChanged:
        std::snprintf(text, sizeof text, "file %03X, not inserted, does not come back as it was",
                      static_cast<unsigned>(check.number));
        return {text};
    case CheckKind::Unplaced:
        break;  // found before anything is written
    }
    return {};
}

// Whether anything at all is at path: a file, a directory, a symbolic link
// (one that points nowhere too).
bool entryExists(const fs::path& path)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return fs::status_known(status) && status.type() != fs::file_type::not_found;
}

// Creates path for writing, only if nothing is there yet: a name that
// appeared in the meantime (a link to another file, say) is never followed.
FILE* createNew(const fs::path& path)
{
#ifdef _WIN32
    const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
#endif
    if (fd < 0)
        return nullptr;
#ifdef _WIN32
    FILE* file = _fdopen(fd, "wb");
#else
    FILE* file = ::fdopen(fd, "wb");
#endif
    if (file == nullptr) {
        const int error = errno;
#ifdef _WIN32
        _close(fd);
#else
        ::close(fd);
#endif
        errno = error;
    }
    return file;
}

// Creates a temporary file beside output, made by this run alone, and names
// it in *temporary. nullptr, with errno set and *temporary the last name
// tried, when none can be created.
FILE* createTemporary(const fs::path& output, fs::path* temporary)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = output;
        candidate += ".d88insert-" + std::to_string(random() % 1000000);
        *temporary = candidate;
        FILE* file = createNew(candidate);
        if (file != nullptr)
            return file;
        if (errno != EEXIST)
            return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

// Flushes out and has the system put its bytes on the disk.
bool syncFile(FILE* out)
{
    if (std::fflush(out) != 0)
        return false;
#ifdef _WIN32
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)))) != 0;
#else
    return ::fsync(fileno(out)) == 0;
#endif
}

// Renames from to to, replacing to, and makes the new name last: on Windows
// the move is written through; elsewhere the directory is synced after it.
// Returns "" or what failed.
std::string renameLasting(const fs::path& from, const fs::path& to, const std::string& toName, bool* renamed)
{
    *renamed = false;
#ifdef _WIN32
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
        return "can't rename the new image to '" + toName + "': " +
               std::error_code(static_cast<int>(GetLastError()), std::system_category()).message();
    *renamed = true;
    return "";
#else
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return "can't rename the new image to '" + toName + "': " + reason(errno);
    *renamed = true;
    const fs::path parent = to.parent_path();
    const int directory = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY);
    int error = directory < 0 ? errno : 0;
    if (directory >= 0 && ::fsync(directory) != 0)
        error = errno;
    if (directory >= 0)
        ::close(directory);
    // EINVAL: a file system that can't sync a directory; there is nothing more to do.
    return error == 0 || error == EINVAL ? "" : "can't sync its directory: " + reason(error);
#endif
}

// Writes the new image: IMAGE copied to a temporary file beside OUTPUT, the
// Writes the new image: IMAGE copied to a temporary file beside OUTPUT, the
// plan's patches put into it, synced, read back and checked, then renamed
// into place. On any failure before the rename the temporary file is removed
// and OUTPUT is not touched.
Failure writeImage(const fs::path& imagePath, const fs::path& outputPath, const std::string& outputName,
                   bool force, int32_t disk, const InsertPlan& plan, bool* renamed)
{
    *renamed = false;
    fs::path temporary;
    FILE* out = createTemporary(outputPath, &temporary);
    if (out == nullptr)
        return {"can't create '" + outputName + "' (" + temporary.u8string() + "): " + reason(errno)};
    Failure failure = copyFile(imagePath, out);
    if (!failure.failed())
        failure = applyPatches(plan, out);
    if (!failure.failed() && !syncFile(out))
        failure = {"can't write: " + reason(errno)};
    const bool closed = std::fclose(out) == 0;
    if (!failure.failed() && !closed)
        failure = {"can't write: " + reason(errno)};
    if (!failure.failed())
        failure = verify(temporary, disk, plan);
    if (!failure.failed() && !force && entryExists(outputPath))
        failure = {"'" + outputName + "' appeared meanwhile"};
    if (!failure.failed())
        failure.what = renameLasting(temporary, outputPath, outputName, renamed);
    std::error_code error;
    if (failure.failed() && !*renamed)
        fs::remove(temporary, error);
    return failure;
}

// ---- The command line ----

// The file number a FILE's name says, 1 to 38, or 0.
int32_t pathNumber(const fs::path& path)
{
    return fileNumber(path.filename().u8string());
}

struct CommandLine {
    const char* image = nullptr;
    const char* output = nullptr;
    const char* disk = nullptr;
    bool force = false;
    bool allocate = false;
    bool dryRun = false;
    std::vector<const char*> files;
};

// What to do after reading the command line.
constexpr int kGoOn = -1;

int usageError(const std::string& message)
{
    std::fprintf(stderr, "d88insert: %s\n%s", message.c_str(), kUsage);
    return 2;
}

int printToStandardOutput(const char* text)
{
    std::fputs(text, stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    std::fputs("d88insert: can't write the output\n", stderr);
    return 1;
}

// Reads the whole command line into *line; returns kGoOn, or the exit status
// of a run that ends here (help, version, a bad command line). Nothing is
// opened or tested yet.
int readCommandLine(int argc, char** argv, CommandLine* line)
{
    bool options = true;
    std::vector<const char*> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && (arg == "-h" || arg == "--help"))
            return printToStandardOutput(kUsage);
        if (options && arg == "--version")
            return printToStandardOutput("d88insert " D88_VERSION "\n");
        if (options && arg == "--")
            options = false;
        else if (options && arg.compare(0, 7, "--disk=") == 0)
            line->disk = argv[i] + 7;
        else if (options && arg == "--force")
            line->force = true;
        else if (options && arg == "--allocate")
            line->allocate = true;
        else if (options && arg == "--dry-run")
            line->dryRun = true;
        else if (options && arg.size() > 1 && arg[0] == '-')
            return usageError("unknown option '" + arg + "'");
        else
            words.push_back(argv[i]);
    }
    int32_t unused = 0;
    if (line->disk != nullptr && diskArgument(line->disk, INT32_MAX, &unused) == DiskArgument::NotANumber)
        return usageError("--disk takes a disk number, not '" + std::string(line->disk) + "'");
    if (words.size() < 3)
        return usageError(words.empty() ? "no image given" : words.size() == 1 ? "no output given"
                                                                              : "no file given");
    line->image = words[0];
    line->output = words[1];
    line->files.assign(words.begin() + 2, words.end());
    return kGoOn;
}

// The files the command line names, by number; returns kGoOn or the exit
// status of a bad command line.
int collectFiles(const CommandLine& line, std::map<int32_t, fs::path>* files)
{
    for (const char* argument : line.files) {
        const fs::path path = argumentPath(argument);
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
            return usageError("'" + std::string(argument) +
                              "' is not named like a file number, 001 to 026");
        }
        for (const fs::path& file : found) {
            const auto [place, added] = files->emplace(pathNumber(file), file);
            if (!added) {
                return usageError("file number " + fileName(place->first) + " is given twice: '" +
                                  place->second.u8string() + "' and '" + file.u8string() + "'");
            }
        }
    }
    if (files->empty())
        return usageError("no file named like a file number, 001 to 026, in what was given");
    return kGoOn;
}

// Opens IMAGE and selects the disk the command line names; returns kGoOn or
// the exit status of a failure, which it reports.
int openImage(const CommandLine& line, const fs::path& imagePath, D88Image& image, int32_t* disk)
{
    std::error_code error;
    errno = 0;
    if (!fs::is_regular_file(imagePath, error) || !image.open(line.image)) {
        std::fprintf(stderr, "d88insert: can't read '%s': %s\n", line.image,
                     image.readError() != 0 ? reason(image.readError()).c_str()
                     : errno != 0           ? reason(errno).c_str()
                                            : "not a file");
        return 1;
    }
    *disk = 0;
    if (line.disk != nullptr && diskArgument(line.disk, image.diskCount(), disk) != DiskArgument::Disk) {
        std::fprintf(stderr, "d88insert: '%s' has no disk %s (it has %d)\n", line.image, line.disk,
                     static_cast<int>(image.diskCount()));
        return 1;
    }
    if (!image.selectDisk(*disk)) {
        std::fprintf(stderr, "d88insert: can't read disk %d of '%s'\n", static_cast<int>(*disk), line.image);
        return 1;
    }
    return kGoOn;
}

// Refuses an OUTPUT that is the image itself, or that exists without
// --force; returns kGoOn or the exit status.
int checkOutput(const CommandLine& line, const fs::path& imagePath, const fs::path& outputPath)
{
    if (fileIdentity(outputPath) == fileIdentity(imagePath)) {
        std::fprintf(stderr, "d88insert: '%s' is the image itself: it is never written\n", line.output);
        return 1;
    }
    if (!line.force && entryExists(outputPath)) {
        std::fprintf(stderr, "d88insert: '%s' exists (--force replaces it)\n", line.output);
        return 1;
    }
    return kGoOn;
}

// Plans the files into disk and says what was planned; returns kGoOn when
// the image is to be written, or the exit status of a run that ends here
// (a refusal, a read that failed, --dry-run).
int planAndReport(const CommandLine& line, const std::map<int32_t, fs::path>& files, D88Image& image,
                  int32_t disk, InsertPlan* plan)
{
    std::vector<Unread> unread;
    const std::vector<InsertFile> input = readFiles(files, &unread);
    *plan = planInsert(image, disk, input, line.allocate);
    if (image.readError() != 0) {
        std::fprintf(stderr, "d88insert: can't read '%s': %s\n", line.image,
                     reason(image.readError()).c_str());
        return 1;
    }
    // Every file is reported; any refusal writes nothing.
    printPlan(*plan, unread);
    if (!plan->goes() || !unread.empty()) {
        std::fprintf(stderr, "d88insert: nothing written\n");
        return 1;
    }
    if (line.dryRun) {
        std::fprintf(stderr, "d88insert: would write '%s' (--dry-run: nothing written)\n", line.output);
        return 0;
    }
    return kGoOn;
}

}  // namespace

int d88insertMain(int argc, char** argv)
{
    // A closed pipe or a file-size limit makes a write fail instead of
    // killing the run part-way, which would leave its temporary file.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    CommandLine line;
    std::map<int32_t, fs::path> files;
    int status = readCommandLine(argc, argv, &line);
    if (status == kGoOn)
        status = collectFiles(line, &files);
    if (status != kGoOn)
        return status;

    const fs::path imagePath = argumentPath(line.image);
    const fs::path outputPath = argumentPath(line.output);
    D88Image image;
    int32_t disk = 0;
    InsertPlan plan;
    status = checkOutput(line, imagePath, outputPath);
    if (status == kGoOn)
        status = openImage(line, imagePath, image, &disk);
    if (status == kGoOn)
        status = planAndReport(line, files, image, disk, &plan);
    if (status != kGoOn)
        return status;

    bool renamed = false;
    const Failure failure = writeImage(imagePath, outputPath, line.output, line.force, disk, plan, &renamed);
    if (failure.failed() && renamed) {
        std::fprintf(stderr, "d88insert: wrote '%s', but %s\n", line.output, failure.what.c_str());
        return 1;
    }
    if (failure.failed()) {
        std::fprintf(stderr, "d88insert: %s; nothing written\n", failure.what.c_str());
        return 1;
    }
    std::fprintf(stderr, "d88insert: wrote '%s'\n", line.output);
    return 0;
}
