// insert.cpp -- the run of d88insert.
//
// The order of the run: read the command line and the files; walk every
// chain of the disk in IMAGE as the extraction does; plan where each file
// goes (which clusters, which end mark, how much padding) and which files
// not given change with it; say so, and refuse what can't go in; copy IMAGE
// to a temporary file beside OUTPUT and write the planned bytes into the
// sector records the reader finds; sync it, read it back with the same walk
// and check it; rename it into place and sync the directory. Planning
// prints nothing: printPlan says what was planned.

#include "insert.h"

#include "arguments.h"
#include "chain.h"
#include "d88/d88image.h"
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
#include <set>
#include <string>
#include <system_error>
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

// The most a chain yields: every cluster of a disk, the last with end mark FF
// (its bytes past the cluster are zeros).
constexpr int32_t kMostSectors = 15;
constexpr int64_t kMostBytes = int64_t{kHighestCluster - 1} * kClusterDataSize + kMostSectors * 256 - 2;
constexpr int32_t kFirstFreeCluster = kLastFileNumber + 1;  // 0x27

// ---- Reading ----

// A file number's chain as the extraction walks it, and the file it yields.
struct Chain {
    bool exists = false;            // the first cluster's link is not 0
    std::vector<int32_t> clusters;  // in chain order
    std::vector<int32_t> reads;     // the data bytes it takes from each of them
    bool ends = false;              // an end mark ends it and every cluster was read whole
    std::string broken;             // why it doesn't end, when it doesn't
    uint8_t endMark = 0;
    uint8_t lastLink = 0;           // the link byte that ends the walk: its end mark, or where it broke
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
        chain.lastLink = step.link;
        const bool data = step.kind == LinkKind::Next || step.kind == LinkKind::EndMark;
        chain.reads.push_back(data ? step.dataLength : 0);
        if (data)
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

// Whether the form of j clusters and end mark 0xF0 | k holds content: it
// yields at least as many bytes, and what it yields past its last cluster
// (k of 9 to 15) are zeros there.
bool formHolds(const Bytes& content, int64_t j, int32_t k)
{
    const auto length = static_cast<int64_t>(content.size());
    if (length > chainLength(j, k))
        return false;
    const int64_t inClusters = j * kClusterDataSize;
    for (int64_t i = inClusters; i < length; ++i)
        if (content[static_cast<size_t>(i)] != 0)
            return false;
    return true;
}

// The form a file of a new length takes: among the forms that hold it, the
// one of the fewest clusters j, then of the fewest sectors k of the last.
// False when no chain of a disk holds it.
bool smallestForm(const Bytes& content, int64_t* j, int32_t* k)
{
    for (int64_t clusters = 1; clusters <= kHighestCluster; ++clusters) {
        for (int32_t sectors = 0; sectors <= kMostSectors; ++sectors) {
            if (formHolds(content, clusters, sectors)) {
                *j = clusters;
                *k = sectors;
                return true;
            }
        }
    }
    return false;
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
    if (static_cast<int64_t>(content.size()) == chainLength(have, haveK)) {
        // The same length: the chain keeps its form, its end mark included.
        // What an end mark of F9 to FF yields past the cluster can only be 0.
        if (!formHolds(content, have, haveK)) {
            char text[120];
            std::snprintf(text, sizeof text,
                          "its end mark %02X yields bytes past its last cluster, which must be zeros",
                          static_cast<unsigned>(chain.endMark));
            return text;
        }
        plan.stored = content;
        plan.clusters = chain.clusters;
        plan.endMark = chain.endMark;
        return "";
    }
    int64_t j = 0;
    int32_t k = 0;
    if (!smallestForm(content, &j, &k))
        return "it is larger than a disk can hold";  // its bytes past the last cluster aren't zeros
    plan.stored = content;
    plan.stored.resize(static_cast<size_t>(chainLength(j, k)), 0);
    plan.endMark = static_cast<uint8_t>(0xF0 | k);
    // j is at most 156 here.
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

// Every cluster written, with what each file writes into it, in the order
// the files were planned.
using Writes = std::map<int32_t, std::vector<ClusterWrite>>;

void addWrites(const Plan& plan, Writes& writes)
{
    for (size_t i = 0; i < plan.clusters.size(); ++i) {
        ClusterWrite write;
        write.number = plan.number;
        const bool last = i + 1 == plan.clusters.size();
        write.link = last ? plan.endMark : static_cast<uint8_t>(plan.clusters[i + 1]);
        const size_t from = i * kClusterDataSize;
        const size_t count =
            std::min<size_t>(kClusterDataSize, plan.stored.size() > from ? plan.stored.size() - from : 0);
        write.data.assign(plan.stored.begin() + static_cast<std::ptrdiff_t>(from),
                          plan.stored.begin() + static_cast<std::ptrdiff_t>(from + count));
        writes[plan.clusters[i]].push_back(write);
    }
}

// Two inserted files that would write different bytes into a cluster both
// reach: the first such cluster of the pair.
struct Conflict {
    int32_t first = 0;
    int32_t second = 0;
    int32_t cluster = 0;
};

std::vector<Conflict> conflicts(const Writes& writes)
{
    std::map<std::pair<int32_t, int32_t>, int32_t> pairs;  // the pair, its first cluster
    for (const auto& [cluster, all] : writes) {
        // The writes into this cluster in classes of equal bytes: every two
        // files of different classes are a pair.
        std::vector<std::vector<const ClusterWrite*>> classes;
        for (const ClusterWrite& write : all) {
            auto same = std::find_if(classes.begin(), classes.end(), [&](const auto& members) {
                return members.front()->link == write.link && members.front()->data == write.data;
            });
            if (same == classes.end())
                classes.push_back({&write});
            else
                same->push_back(&write);
        }
        for (size_t i = 0; i < classes.size(); ++i)
            for (size_t j = i + 1; j < classes.size(); ++j)
                for (const ClusterWrite* a : classes[i])
                    for (const ClusterWrite* b : classes[j])
                        pairs.emplace(std::minmax(a->number, b->number), cluster);
    }
    std::vector<Conflict> found;
    for (const auto& [pair, cluster] : pairs)
        found.push_back({pair.first, pair.second, cluster});
    return found;
}

// A file that was not given whose content changes all the same, because its
// chain meets that of an inserted one: the first cluster where what it
// reads changes, and the file that writes there.
struct SharedChange {
    int32_t number = 0;
    int32_t cluster = 0;
    int32_t by = 0;
};

// Whether writing `write` over the cluster bytes `old` changes what a chain
// reads there: its link byte, and its first `reads` data bytes.
bool changesWhatIsRead(const uint8_t* old, const ClusterWrite& write, int32_t reads)
{
    if (old[1] != write.link)
        return true;
    const size_t span = std::min(write.data.size(), static_cast<size_t>(std::min(reads, kClusterDataSize)));
    return !std::equal(write.data.begin(), write.data.begin() + static_cast<std::ptrdiff_t>(span), old + 2);
}

std::vector<SharedChange> sharedChanges(D88Image& image, const std::vector<Chain>& chains,
                                        const std::map<int32_t, fs::path>& given, const Writes& writes)
{
    std::vector<SharedChange> found;
    uint8_t old[kClusterSize];
    for (int32_t n = kFirstFileNumber; n <= kLastFileNumber; ++n) {
        const Chain& chain = chains[static_cast<size_t>(n)];
        if (given.count(n) != 0)
            continue;
        for (size_t i = 0; i < chain.clusters.size(); ++i) {
            const auto place = writes.find(chain.clusters[i]);
            if (place == writes.end())
                continue;
            const int32_t a = chain.clusters[i];
            const int32_t t = clusterTrack(a);
            std::fill(old, old + kClusterSize, uint8_t{0});
            image.readSectors(t, t / 2, t % 2, clusterFirstSector(a), 1, old, kClusterSize);
            const ClusterWrite& write = place->second.front();
            if (changesWhatIsRead(old, write, chain.reads[i])) {
                found.push_back({n, a, write.number});
                break;
            }
        }
    }
    return found;
}

// Everything a run would do, decided before anything is written.
struct InsertPlan {
    std::vector<Plan> plans;                           // the files that go in
    std::vector<std::pair<int32_t, std::string>> refused;  // file number, why
    std::vector<Conflict> conflicts;
    std::vector<SharedChange> shared;
    Writes writes;
    bool goes() const { return refused.empty() && conflicts.empty(); }
};

InsertPlan planInsert(D88Image& image, const std::vector<Chain>& chains,
                      const std::map<int32_t, fs::path>& files, bool allocate)
{
    InsertPlan result;
    std::vector<int32_t> free = allocate ? freeClusters(image, chains) : std::vector<int32_t>();
    for (const auto& [number, path] : files) {
        Plan plan;
        plan.number = number;
        Bytes content;
        std::string why;
        if (!readWholeFile(path, &content))
            why = "can't read '" + path.u8string() + "': " + std::strerror(errno != 0 ? errno : EIO);
        else
            why = planFile(plan, content, chains[static_cast<size_t>(number)], allocate, free);
        if (!why.empty())
            result.refused.emplace_back(number, why);
        else
            result.plans.push_back(plan);
    }
    for (const Plan& plan : result.plans)
        addWrites(plan, result.writes);
    result.conflicts = conflicts(result.writes);
    if (result.goes())
        result.shared = sharedChanges(image, chains, files, result.writes);
    return result;
}

// ---- Printing the plan ----

std::string fileLine(const Plan& plan)
{
    std::string text = withCommas(plan.length) + (plan.length == 1 ? " byte" : " bytes") + " into " +
                       std::to_string(plan.clusters.size()) +
                       (plan.clusters.size() == 1 ? " cluster" : " clusters");
    if (plan.stored.size() > plan.length)
        text += ", padded by " + withCommas(plan.stored.size() - plan.length);
    if (!plan.allocated.empty())
        text += "; took free clusters " + clusterList(plan.allocated);
    if (plan.dropped.size() == 1)
        text += "; cluster " + clusterList(plan.dropped) + " is no longer reached by it";
    else if (!plan.dropped.empty())
        text += "; clusters " + clusterList(plan.dropped) + " are no longer reached by it";
    return text;
}

// One line per file, in file-number order, then the files that change too
// and the conflicts. A message that can't be written is no reason to stop:
// nothing on standard error is checked.
void printPlan(const InsertPlan& plan)
{
    auto next = plan.plans.begin();
    auto refused = plan.refused.begin();
    while (next != plan.plans.end() || refused != plan.refused.end()) {
        if (refused == plan.refused.end() || (next != plan.plans.end() && next->number < refused->first)) {
            std::fprintf(stderr, "%03X: %s\n", static_cast<unsigned>(next->number), fileLine(*next).c_str());
            ++next;
        } else {
            std::fprintf(stderr, "%03X: refused: %s\n", static_cast<unsigned>(refused->first),
                         refused->second.c_str());
            ++refused;
        }
    }
    for (const SharedChange& change : plan.shared)
        std::fprintf(stderr, "%03X: changes too: it shares cluster %02X with %03X\n",
                     static_cast<unsigned>(change.number), static_cast<unsigned>(change.cluster),
                     static_cast<unsigned>(change.by));
    for (const Conflict& conflict : plan.conflicts)
        std::fprintf(stderr, "d88insert: refused: files %03X and %03X would write different bytes into cluster %02X\n",
                     static_cast<unsigned>(conflict.first), static_cast<unsigned>(conflict.second),
                     static_cast<unsigned>(conflict.cluster));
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
Failure writeClusters(D88Image& image, const Writes& writes, FILE* out)
{
    for (const auto& [cluster, all] : writes) {
        // Every file that writes this cluster writes the same bytes.
        const ClusterWrite& write = all.front();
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

// Whether two walks of a chain agree: the same clusters, the same bytes, and
// the same ending (its end mark, or why it has none).
bool sameWalk(const Chain& a, const Chain& b)
{
    return a.exists == b.exists && a.clusters == b.clusters && a.content == b.content && a.ends == b.ends &&
           a.endMark == b.endMark && a.lastLink == b.lastLink && a.broken == b.broken;
}

// Reads the new image back with the same walk: every inserted file must come
// back as stored, every other file whose chain shares no cluster with an
// inserted one as it was, ending as it did.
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
        if (back.content != plan.stored || back.clusters != plan.clusters || !back.ends ||
            back.endMark != plan.endMark) {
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
        if (!sameWalk(after[static_cast<size_t>(n)], old)) {
            char text[120];
            std::snprintf(text, sizeof text, "file %03X, not inserted, does not come back as it was",
                          static_cast<unsigned>(n));
            return {text};
        }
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
// planned bytes written into it, synced, read back and checked, then renamed
// into place. On any failure before the rename the temporary file is removed
// and OUTPUT is not touched.
Failure writeImage(D88Image& image, const fs::path& imagePath, const fs::path& outputPath,
                   const std::string& outputName, bool force, int32_t disk, const std::vector<Chain>& chains,
                   const InsertPlan& plan, bool* renamed)
{
    *renamed = false;
    fs::path temporary;
    FILE* out = createTemporary(outputPath, &temporary);
    if (out == nullptr)
        return {"can't create '" + outputName + "' (" + temporary.u8string() + "): " + reason(errno)};
    Failure failure = copyFile(imagePath, out);
    if (!failure.failed())
        failure = writeClusters(image, plan.writes, out);
    if (!failure.failed() && !syncFile(out))
        failure = {"can't write: " + reason(errno)};
    const bool closed = std::fclose(out) == 0;
    if (!failure.failed() && !closed)
        failure = {"can't write: " + reason(errno)};
    if (!failure.failed())
        failure = verify(temporary, disk, chains, plan.plans);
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
                if (fileNumber(entry.path()) != 0 && entry.is_regular_file(error))
                    found.push_back(entry.path());
            std::sort(found.begin(), found.end());  // the same order, and the same messages, everywhere
        } else if (fileNumber(path) != 0) {
            found.push_back(path);
        } else {
            return usageError("'" + std::string(argument) +
                              "' is not named like a file number, 001 to 026");
        }
        for (const fs::path& file : found) {
            const auto [place, added] = files->emplace(fileNumber(file), file);
            if (!added) {
                char number[8];
                std::snprintf(number, sizeof number, "%03X", static_cast<unsigned>(place->first));
                return usageError("file number " + std::string(number) + " is given twice: '" +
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
    std::error_code error;
    if (fs::equivalent(outputPath, imagePath, error) && !error) {
        std::fprintf(stderr, "d88insert: '%s' is the image itself: it is never written\n", line.output);
        return 1;
    }
    if (!line.force && entryExists(outputPath)) {
        std::fprintf(stderr, "d88insert: '%s' exists (--force replaces it)\n", line.output);
        return 1;
    }
    D88Image image;
    int32_t disk = 0;
    status = openImage(line, imagePath, image, &disk);
    if (status != kGoOn)
        return status;
    const std::vector<Chain> chains = walkChains(image);
    const InsertPlan plan = planInsert(image, chains, files, line.allocate);
    if (image.readError() != 0) {
        std::fprintf(stderr, "d88insert: can't read '%s': %s\n", line.image,
                     reason(image.readError()).c_str());
        return 1;
    }

    // Every file is reported; any refusal writes nothing.
    printPlan(plan);
    if (!plan.goes()) {
        std::fprintf(stderr, "d88insert: nothing written\n");
        return 1;
    }
    if (line.dryRun) {
        std::fprintf(stderr, "d88insert: would write '%s' (--dry-run: nothing written)\n", line.output);
        return 0;
    }
    bool renamed = false;
    const Failure failure =
        writeImage(image, imagePath, outputPath, line.output, line.force, disk, chains, plan, &renamed);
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
