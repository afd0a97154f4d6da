// insert.cpp -- the run of d88insert.
//
// The order of the run: read the command line and the files; walk every
// chain of the disk in IMAGE as the extraction does; plan where each file
// goes (which clusters, which end mark, how much padding); refuse what can't
// go in; copy IMAGE to a temporary file beside OUTPUT and write the planned
// bytes into the sector records the reader finds; read that copy back with
// the same walk and check it; rename it into place.

#include "insert.h"

#include "arguments.h"
#include "chain.h"
#include "d88/d88image.h"
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

const char kUsage[] =
    "usage: d88insert IMAGE OUTPUT [--disk=N] [--force] [--allocate] FILE...\n"
    "  FILE        a file named by its file number, 001 to 026, as d88extract\n"
    "              names them, or a directory of such files\n"
    "  --disk=N    put the files into disk N (0 without it)\n"
    "  --force     replace OUTPUT if it exists\n"
    "  --allocate  a file that needs more clusters than its chain has takes free\n"
    "              ones (27 to 9C that no chain reaches)\n"
    "  -h, --help  show this help\n";

// The most a file can hold: every cluster of a disk.
constexpr int64_t kMostBytes = int64_t{kHighestCluster} * kClusterDataSize;
constexpr int32_t kFirstFreeCluster = kLastFileNumber + 1;  // 0x27

// ---- Reading ----

// A file number's chain as the extraction walks it, and the file it yields.
struct Chain {
    bool exists = false;            // the first cluster's link is not 0
    std::vector<int32_t> clusters;  // in chain order
    bool ends = false;              // an end mark ends it and every cluster was read whole
    std::string broken;             // why it doesn't end, when it doesn't
    uint8_t endMark = 0;
    Bytes content;                  // what d88extract writes for it
};

// Records a chain as followChain hands it over, the file's bytes included.
struct ChainRecorder {
    Chain chain;

    bool beginFile(int32_t)
    {
        chain = Chain();
        chain.exists = true;
        return true;
    }

    bool cluster(const ClusterStep& step)
    {
        char text[80];
        chain.clusters.push_back(step.cluster);
        if (step.kind == LinkKind::Next || step.kind == LinkKind::EndMark)
            chain.content.insert(chain.content.end(), step.data, step.data + step.dataLength);
        if (!step.whole && chain.broken.empty()) {
            std::snprintf(text, sizeof text, "cluster %02X can't be read whole",
                          static_cast<unsigned>(step.cluster));
            chain.broken = text;
        }
        switch (step.kind) {
        case LinkKind::EndMark:
            chain.endMark = step.link;
            chain.ends = chain.broken.empty();
            break;
        case LinkKind::Empty:
            std::snprintf(text, sizeof text, "it runs into the empty cluster %02X",
                          static_cast<unsigned>(step.cluster));
            break;
        case LinkKind::OutOfRange:
            std::snprintf(text, sizeof text, "cluster %02X links to %02X, which is no cluster",
                          static_cast<unsigned>(step.cluster), static_cast<unsigned>(step.link));
            break;
        case LinkKind::Loop:
            std::snprintf(text, sizeof text, "cluster %02X links back to %02X",
                          static_cast<unsigned>(step.cluster), static_cast<unsigned>(step.link));
            break;
        case LinkKind::Next:
            return true;
        }
        if (step.kind != LinkKind::EndMark && chain.broken.empty())
            chain.broken = text;
        return true;
    }

    void endFile(int32_t) {}
};

// The chains of file numbers 1 to 38 of the current disk; chains[0] is unused.
std::vector<Chain> walkChains(D88Image& image)
{
    image.setSectorRange(1, 16);
    static uint8_t buffer[kClusterBufferSize];
    ChainWalk walk(image, buffer);
    std::vector<Chain> chains(kLastFileNumber + 1);
    for (int32_t n = kFirstFileNumber; n <= kLastFileNumber; ++n) {
        ChainRecorder recorder;
        followChain(walk, n, recorder);
        chains[static_cast<size_t>(n)] = recorder.chain;
    }
    return chains;
}

// Clusters 0x27 to 0x9C that no chain reaches, that can be read whole and
// whose link byte is 0, lowest first.
std::vector<int32_t> freeClusters(D88Image& image, const std::vector<Chain>& chains)
{
    std::set<int32_t> reached;
    for (const Chain& chain : chains)
        reached.insert(chain.clusters.begin(), chain.clusters.end());
    std::vector<int32_t> free;
    uint8_t buffer[kClusterSize];
    for (int32_t a = kFirstFreeCluster; a <= kHighestCluster; ++a) {
        const int32_t t = clusterTrack(a);
        if (reached.count(a) == 0 &&
            image.readSectors(t, t / 2, t % 2, clusterFirstSector(a), 1, buffer, kClusterSize) ==
                kClusterSize &&
            buffer[1] == 0)
            free.push_back(a);
    }
    return free;
}

bool readWholeFile(const fs::path& path, Bytes* bytes)
{
    FILE* file = openFile(path, "rb");
    if (file == nullptr)
        return false;
    uint8_t piece[65536];
    size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0 &&
           static_cast<int64_t>(bytes->size()) <= kMostBytes)
        bytes->insert(bytes->end(), piece, piece + got);
    const bool read = !std::ferror(file);
    std::fclose(file);
    return read;
}

// ---- Planning ----

// The bytes a chain of j clusters with end mark 0xF0 | k yields.
int64_t chainLength(int64_t j, int32_t k)
{
    return (j - 1) * kClusterDataSize + (k == 0 ? 0 : k * 256 - 2);
}

// One file's place on the disk.
struct Plan {
    int32_t number = 0;
    std::string name;                // the FILE it comes from
    Bytes stored;                    // its bytes as stored, padding included
    size_t length = 0;               // its own bytes, before the padding
    std::vector<int32_t> clusters;   // the new chain
    uint8_t endMark = 0xF0;
    std::vector<int32_t> dropped;    // clusters the file no longer reaches
    std::vector<int32_t> allocated;  // free clusters it takes
};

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
// or why it can't go in. Free clusters it takes are removed from `free`.
std::string planFile(Plan& plan, const Bytes& content, const Chain& chain, bool allocate,
                     std::vector<int32_t>& free)
{
    if (!chain.exists)
        return "there is no file under this number (its first cluster's link is 0)";
    if (!chain.ends)
        return "its chain has no end mark: " + chain.broken;
    if (static_cast<int64_t>(content.size()) > kMostBytes)
        return "it is larger than a disk can hold";
    const int64_t have = static_cast<int64_t>(chain.clusters.size());
    const int32_t haveK = chain.endMark & 0x0F;
    plan.length = content.size();
    const auto length = static_cast<int64_t>(content.size());
    if (length == chainLength(have, haveK)) {
        // The same length: the chain keeps its form, its end mark included.
        // What an end mark of F9 to FF yields past the cluster can only be 0.
        const int64_t inCluster = (have - 1) * kClusterDataSize + kClusterDataSize;
        for (int64_t i = inCluster; i < length; ++i) {
            if (content[static_cast<size_t>(i)] != 0) {
                char text[120];
                std::snprintf(text, sizeof text,
                              "its end mark %02X yields bytes past its last cluster, which must be zeros",
                              static_cast<unsigned>(chain.endMark));
                return text;
            }
        }
        plan.stored = content;
        plan.clusters = chain.clusters;
        plan.endMark = chain.endMark;
        return "";
    }
    // The smallest form that holds it.
    const int64_t j = length == 0 ? 1 : (length + kClusterDataSize - 1) / kClusterDataSize;
    const int64_t rest = length - (j - 1) * kClusterDataSize;
    const auto k = static_cast<int32_t>(length == 0 ? 0 : (rest + 2 + 255) / 256);
    plan.stored = content;
    plan.stored.resize(static_cast<size_t>(chainLength(j, k)), 0);
    plan.endMark = static_cast<uint8_t>(0xF0 | k);
    // j is at most 156 here: the content fits a disk.
    const auto keep = static_cast<std::ptrdiff_t>(j);
    if (j <= have) {
        plan.clusters.assign(chain.clusters.begin(), chain.clusters.begin() + keep);
        plan.dropped.assign(chain.clusters.begin() + keep, chain.clusters.end());
        return "";
    }
    const int64_t more = j - have;
    char text[160];
    if (!allocate) {
        std::snprintf(text, sizeof text,
                      "it needs %lld clusters and its chain has %lld (--allocate lets it take free ones)",
                      static_cast<long long>(j), static_cast<long long>(have));
        return text;
    }
    if (static_cast<int64_t>(free.size()) < more) {
        std::snprintf(text, sizeof text, "it needs %lld clusters, its chain has %lld and %zu are free",
                      static_cast<long long>(j), static_cast<long long>(have), free.size());
        return text;
    }
    plan.clusters = chain.clusters;
    const auto taken = static_cast<std::ptrdiff_t>(more);
    plan.allocated.assign(free.begin(), free.begin() + taken);
    free.erase(free.begin(), free.begin() + taken);
    plan.clusters.insert(plan.clusters.end(), plan.allocated.begin(), plan.allocated.end());
    return "";
}

// What a plan writes into one cluster: its link byte and data from byte 2 on.
struct ClusterWrite {
    int32_t number = 0;  // the file that writes it
    uint8_t link = 0;
    Bytes data;
};

void addWrites(const Plan& plan, std::map<int32_t, ClusterWrite>& writes, std::string* conflict)
{
    for (size_t i = 0; i < plan.clusters.size(); ++i) {
        ClusterWrite write;
        write.number = plan.number;
        const bool last = i + 1 == plan.clusters.size();
        write.link = last ? plan.endMark : static_cast<uint8_t>(plan.clusters[i + 1]);
        const size_t from = i * kClusterDataSize;
        const size_t count =
            std::min<size_t>(kClusterDataSize, plan.stored.size() > from ? plan.stored.size() - from : 0);
        write.data.assign(plan.stored.begin() + static_cast<long>(from),
                          plan.stored.begin() + static_cast<long>(from + count));
        const auto [place, added] = writes.emplace(plan.clusters[i], write);
        if (!added && (place->second.link != write.link || place->second.data != write.data) &&
            conflict->empty()) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "files %03X and %03X would write different bytes into cluster %02X",
                          static_cast<unsigned>(place->second.number), static_cast<unsigned>(plan.number),
                          static_cast<unsigned>(plan.clusters[i]));
            *conflict = text;
        }
    }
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
    static uint8_t piece[1 << 16];
    size_t got = 0;
    bool written = true;
    while (written && (got = std::fread(piece, 1, sizeof piece, in)) > 0)
        written = std::fwrite(piece, 1, got, out) == got;
    const int error = errno;
    const bool read = !std::ferror(in);
    std::fclose(in);
    if (!read)
        return {"can't read the image again: " + reason(error)};
    if (!written)
        return {"can't write: " + reason(error)};
    return {};
}

// Writes the planned bytes of every cluster into the sector records that the
// reader finds for it in the image.
Failure writeClusters(D88Image& image, const std::map<int32_t, ClusterWrite>& writes, FILE* out)
{
    for (const auto& [cluster, write] : writes) {
        // Cluster bytes 1 (the link) to 2 + the data's length, sector by sector.
        Bytes bytes(kClusterSize, 0);
        bytes[1] = write.link;
        std::copy(write.data.begin(), write.data.end(), bytes.begin() + 2);
        const size_t end = 2 + write.data.size();
        const int32_t t = clusterTrack(cluster);
        for (size_t s = 0; s * 256 < end; ++s) {
            int64_t position = 0;
            int32_t length = 0;
            if (!image.locateSector(t, t / 2, t % 2, clusterFirstSector(cluster) + static_cast<int32_t>(s),
                                    1, &position, &length) ||
                length < 256)
                return {"cluster " + std::to_string(cluster) + " is no longer where it was"};
            const size_t from = std::max<size_t>(s * 256, 1);
            const size_t to = std::min(end, (s + 1) * 256);
            if (std::fseek(out, static_cast<long>(position + static_cast<int64_t>(from - s * 256)),
                           SEEK_SET) != 0 ||
                std::fwrite(bytes.data() + from, 1, to - from, out) != to - from)
                return {"can't write: " + reason(errno)};
        }
    }
    return {};
}

// Reads the new image back with the same walk: every inserted file must come
// back as stored, every other file whose chain shares no cluster with an
// inserted one as it was.
Failure verify(const fs::path& written, int32_t disk, const std::vector<Chain>& before,
               const std::vector<Plan>& plans)
{
    D88Image image;
    if (!image.open(written.u8string().c_str()) || !image.selectDisk(disk))
        return {"can't read the new image back"};
    const std::vector<Chain> after = walkChains(image);
    if (image.readError() != 0)
        return {"can't read the new image back: " + reason(image.readError())};
    std::set<int32_t> touched;
    std::set<int32_t> inserted;
    for (const Plan& plan : plans) {
        inserted.insert(plan.number);
        touched.insert(plan.clusters.begin(), plan.clusters.end());
        touched.insert(plan.dropped.begin(), plan.dropped.end());
        const Chain& back = after[static_cast<size_t>(plan.number)];
        if (back.content != plan.stored || back.clusters != plan.clusters) {
            char text[120];
            std::snprintf(text, sizeof text, "file %03X does not come back as written",
                          static_cast<unsigned>(plan.number));
            return {text};
        }
    }
    for (int32_t n = kFirstFileNumber; n <= kLastFileNumber; ++n) {
        const Chain& old = before[static_cast<size_t>(n)];
        if (inserted.count(n) != 0 ||
            std::any_of(old.clusters.begin(), old.clusters.end(),
                        [&](int32_t a) { return touched.count(a) != 0; }))
            continue;
        const Chain& back = after[static_cast<size_t>(n)];
        if (back.exists != old.exists || back.content != old.content) {
            char text[120];
            std::snprintf(text, sizeof text, "file %03X, not inserted, does not come back as it was",
                          static_cast<unsigned>(n));
            return {text};
        }
    }
    return {};
}

// A temporary file beside output, made for this run.
fs::path temporaryBeside(const fs::path& output)
{
    std::random_device random;
    std::error_code error;
    for (;;) {
        fs::path candidate = output;
        candidate += ".d88insert-" + std::to_string(random() % 1000000);
        if (!fs::exists(candidate, error))
            return candidate;
    }
}

// ---- The command line ----

// The file number a FILE's name says, 1 to 38, or 0.
int32_t fileNumber(const fs::path& path)
{
    const std::string name = path.filename().u8string();
    if (name.size() != 3)
        return 0;
    int32_t number = 0;
    for (char c : name) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return 0;
        number = number * 16 + digit;
    }
    return number >= kFirstFileNumber && number <= kLastFileNumber ? number : 0;
}

struct CommandLine {
    const char* image = nullptr;
    const char* output = nullptr;
    const char* disk = nullptr;
    bool force = false;
    bool allocate = false;
    std::vector<const char*> files;
};

int usageError(const std::string& message)
{
    std::fprintf(stderr, "d88insert: %s\n%s", message.c_str(), kUsage);
    return 2;
}

}  // namespace

int d88insertMain(int argc, char** argv)
{
    CommandLine line;
    bool options = true;
    std::vector<const char*> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && (arg == "-h" || arg == "--help")) {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
        if (options && arg == "--")
            options = false;
        else if (options && arg.compare(0, 7, "--disk=") == 0)
            line.disk = argv[i] + 7;
        else if (options && arg == "--force")
            line.force = true;
        else if (options && arg == "--allocate")
            line.allocate = true;
        else if (options && arg.size() > 1 && arg[0] == '-')
            return usageError("unknown option '" + arg + "'");
        else
            words.push_back(argv[i]);
    }
    if (words.size() < 3)
        return usageError(words.empty() ? "no image given" : words.size() == 1 ? "no output given"
                                                                              : "no file given");
    line.image = words[0];
    line.output = words[1];
    line.files.assign(words.begin() + 2, words.end());

    // The files, by number.
    std::map<int32_t, fs::path> files;
    for (const char* argument : line.files) {
        const fs::path path = argumentPath(argument);
        std::error_code error;
        std::vector<fs::path> found;
        if (fs::is_directory(path, error)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
                if (fileNumber(entry.path()) != 0 && entry.is_regular_file(error))
                    found.push_back(entry.path());
        } else if (fileNumber(path) != 0) {
            found.push_back(path);
        } else {
            return usageError("'" + std::string(argument) +
                              "' is not named like a file number, 001 to 026");
        }
        for (const fs::path& file : found)
            if (!files.emplace(fileNumber(file), file).second)
                return usageError("file number " + path.filename().u8string() + " is given twice");
    }
    if (files.empty())
        return usageError("no file named like a file number, 001 to 026, in what was given");

    const fs::path imagePath = argumentPath(line.image);
    const fs::path outputPath = argumentPath(line.output);
    std::error_code error;
    if (fs::equivalent(outputPath, imagePath, error) && !error) {
        std::fprintf(stderr, "d88insert: '%s' is the image itself: it is never written\n", line.output);
        return 1;
    }
    if (fs::exists(outputPath, error) && !line.force) {
        std::fprintf(stderr, "d88insert: '%s' exists (--force replaces it)\n", line.output);
        return 1;
    }
    D88Image image;
    errno = 0;
    if (!fs::is_regular_file(imagePath, error) || !image.open(line.image)) {
        std::fprintf(stderr, "d88insert: can't read '%s': %s\n", line.image,
                     image.readError() != 0 ? reason(image.readError()).c_str()
                     : errno != 0           ? reason(errno).c_str()
                                            : "not a file");
        return 1;
    }
    int32_t disk = 0;
    if (line.disk != nullptr) {
        switch (diskArgument(line.disk, image.diskCount(), &disk)) {
        case DiskArgument::Disk:
            break;
        case DiskArgument::NotANumber:
            return usageError("--disk takes a disk number, not '" + std::string(line.disk) + "'");
        case DiskArgument::NoSuchDisk:
            std::fprintf(stderr, "d88insert: '%s' has no disk %s (it has %d)\n", line.image, line.disk,
                         static_cast<int>(image.diskCount()));
            return 1;
        }
    }
    if (!image.selectDisk(disk)) {
        std::fprintf(stderr, "d88insert: can't read disk %d of '%s'\n", static_cast<int>(disk), line.image);
        return 1;
    }
    const std::vector<Chain> chains = walkChains(image);
    std::vector<int32_t> free = line.allocate ? freeClusters(image, chains) : std::vector<int32_t>();
    if (image.readError() != 0) {
        std::fprintf(stderr, "d88insert: can't read '%s': %s\n", line.image,
                     reason(image.readError()).c_str());
        return 1;
    }

    // Every file is planned and reported; any refusal writes nothing.
    bool refused = false;
    std::vector<Plan> plans;
    for (const auto& [number, path] : files) {
        Plan plan;
        plan.number = number;
        Bytes content;
        std::string why;
        if (!readWholeFile(path, &content))
            why = "can't read '" + path.u8string() + "': " + reason(errno);
        else
            why = planFile(plan, content, chains[static_cast<size_t>(number)], line.allocate, free);
        if (!why.empty()) {
            std::fprintf(stderr, "%03X: refused: %s\n", static_cast<unsigned>(number), why.c_str());
            refused = true;
            continue;
        }
        std::string text = withCommas(plan.length) + " bytes into " + std::to_string(plan.clusters.size()) +
                           (plan.clusters.size() == 1 ? " cluster" : " clusters");
        if (plan.stored.size() > plan.length)
            text += ", padded by " + withCommas(plan.stored.size() - plan.length);
        if (!plan.allocated.empty())
            text += "; took free clusters " + clusterList(plan.allocated);
        if (!plan.dropped.empty())
            text += "; clusters " + clusterList(plan.dropped) + " are no longer reached by it";
        std::fprintf(stderr, "%03X: %s\n", static_cast<unsigned>(number), text.c_str());
        plans.push_back(plan);
    }
    std::map<int32_t, ClusterWrite> writes;
    std::string conflict;
    for (const Plan& plan : plans)
        addWrites(plan, writes, &conflict);
    if (!conflict.empty()) {
        std::fprintf(stderr, "d88insert: refused: %s\n", conflict.c_str());
        refused = true;
    }
    if (refused) {
        std::fprintf(stderr, "d88insert: nothing written\n");
        return 1;
    }

    // The new image, beside OUTPUT, renamed into place when it checks out.
    const fs::path temporary = temporaryBeside(outputPath);
    Failure failure;
    FILE* out = openFile(temporary, "wb");
    if (out == nullptr) {
        failure = {"can't create '" + temporary.u8string() + "': " + reason(errno)};
    } else {
        failure = copyFile(imagePath, out);
        if (!failure.failed())
            failure = writeClusters(image, writes, out);
        const bool closed = std::fclose(out) == 0;
        if (!failure.failed() && !closed)
            failure = {"can't write: " + reason(errno)};
        if (!failure.failed())
            failure = verify(temporary, disk, chains, plans);
        if (!failure.failed() && !line.force && fs::exists(outputPath, error))
            failure = {"'" + std::string(line.output) + "' appeared meanwhile"};
        if (!failure.failed()) {
            fs::rename(temporary, outputPath, error);
            if (error)
                failure = {"can't rename the new image to '" + std::string(line.output) +
                           "': " + error.message()};
        }
    }
    if (failure.failed()) {
        fs::remove(temporary, error);
        std::fprintf(stderr, "d88insert: %s; nothing written\n", failure.what.c_str());
        return 1;
    }
    std::fprintf(stderr, "d88insert: wrote '%s'\n", line.output);
    return 0;
}
