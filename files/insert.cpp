// insert.cpp -- putting files back: the plan, the new image in memory and
// the check of what was written; see d88/files.h.

#include "d88/files.h"
#include "recorder.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <utility>

namespace d88 {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kMostSectors = 15;

// Clusters 0x27 to 0x9C that no chain reaches, that can be read whole and
// whose link byte is 0, lowest first.
std::vector<int32_t> freeClusters(D88Image& image, const std::vector<DiskFile>& chains)
{
    std::set<int32_t> reached;
    for (const DiskFile& file : chains)
        reached.insert(file.chain.clusters.begin(), file.chain.clusters.end());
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

// Plans file.number with its bytes into chain; returns true, or false with
// *refusal saying why it can't go in. Free clusters it takes are removed
// from free.
bool planFile(FilePlan& plan, const InsertFile& file, const DiskFile& old, bool allocate,
              std::vector<int32_t>& free, Refusal* refusal)
{
    const FileChain& chain = old.chain;
    const Bytes& content = file.bytes;
    refusal->number = file.number;
    if (chain.number == 0) {
        refusal->kind = RefusalKind::NoFile;
        return false;
    }
    if (!chain.whole) {
        refusal->kind = RefusalKind::ShortCluster;
        refusal->cluster = chain.firstShort;
        refusal->end = chain.end;
        return false;
    }
    if (chain.end.kind != LinkKind::EndMark) {
        refusal->kind = RefusalKind::NoEndMark;
        refusal->end = chain.end;
        return false;
    }
    if (static_cast<int64_t>(content.size()) > kMostFileBytes) {
        refusal->kind = RefusalKind::TooLarge;
        return false;
    }
    const int64_t have = static_cast<int64_t>(chain.clusters.size());
    const int32_t haveK = chain.end.link & 0x0F;
    plan.number = file.number;
    plan.length = static_cast<int64_t>(content.size());
    if (static_cast<int64_t>(content.size()) == chainLength(have, haveK)) {
        // The same length: the chain keeps its form, its end mark included.
        // What an end mark of F9 to FF yields past the cluster can only be 0.
        if (!formHolds(content, have, haveK)) {
            refusal->kind = RefusalKind::TailNotZero;
            refusal->endMark = chain.end.link;
            return false;
        }
        plan.stored = content;
        plan.clusters = chain.clusters;
        plan.endMark = chain.end.link;
        return true;
    }
    int64_t j = 0;
    int32_t k = 0;
    if (!smallestForm(content, &j, &k)) {
        refusal->kind = RefusalKind::TooLarge;  // its bytes past the last cluster aren't zeros
        return false;
    }
    plan.stored = content;
    plan.stored.resize(static_cast<size_t>(chainLength(j, k)), 0);
    plan.endMark = static_cast<uint8_t>(0xF0 | k);
    // j is at most 156 here.
    const auto keep = static_cast<std::ptrdiff_t>(j);
    if (j <= have) {
        plan.clusters.assign(chain.clusters.begin(), chain.clusters.begin() + keep);
        plan.dropped.assign(chain.clusters.begin() + keep, chain.clusters.end());
        return true;
    }
    const int64_t more = j - have;
    refusal->needed = j;
    refusal->held = have;
    if (!allocate) {
        refusal->kind = RefusalKind::NeedsClusters;
        return false;
    }
    if (static_cast<int64_t>(free.size()) < more) {
        refusal->kind = RefusalKind::NotEnoughFree;
        refusal->free = static_cast<int64_t>(free.size());
        return false;
    }
    plan.clusters = chain.clusters;
    const auto taken = static_cast<std::ptrdiff_t>(more);
    plan.allocated.assign(free.begin(), free.begin() + taken);
    free.erase(free.begin(), free.begin() + taken);
    plan.clusters.insert(plan.clusters.end(), plan.allocated.begin(), plan.allocated.end());
    return true;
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

void addWrites(const FilePlan& plan, Writes& writes)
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

// Two planned files that would write different bytes into a cluster both
// reach: the first such cluster of each pair, by pair.
std::vector<Refusal> conflicts(const Writes& writes)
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
    std::vector<Refusal> found;
    for (const auto& [pair, cluster] : pairs) {
        Refusal refusal;
        refusal.kind = RefusalKind::Conflict;
        refusal.number = pair.first;
        refusal.other = pair.second;
        refusal.cluster = cluster;
        found.push_back(refusal);
    }
    return found;
}

// Whether writing `write` over the cluster bytes `old` changes what a chain
// reads there: its link byte, and its first `reads` data bytes.
bool changesWhatIsRead(const uint8_t* old, const ClusterWrite& write, int32_t reads)
{
    if (old[1] != write.link)
        return true;
    const size_t span = std::min(write.data.size(), static_cast<size_t>(std::min(reads, kClusterDataSize)));
    return !std::equal(write.data.begin(), write.data.begin() + static_cast<std::ptrdiff_t>(span), old + 2);
}

std::vector<SharedChange> sharedChanges(D88Image& image, const std::vector<DiskFile>& chains,
                                        const std::set<int32_t>& given, const Writes& writes)
{
    std::vector<SharedChange> found;
    uint8_t old[kClusterSize];
    for (int32_t n = kFirstFileNumber; n <= kLastFileNumber; ++n) {
        const FileChain& chain = chains[static_cast<size_t>(n)].chain;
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
            if (changesWhatIsRead(old, write, chain.readsAt(i))) {
                found.push_back({n, a, write.number});
                break;
            }
        }
    }
    return found;
}

// The patches that put every planned cluster where the reader finds its
// sectors: bytes 1 (the link) to 2 + the data's length, sector by sector.
// False, with *unplaced the cluster, when a sector isn't found.
bool patchesFor(D88Image& image, const Writes& writes, std::vector<Patch>* patches, int32_t* unplaced)
{
    for (const auto& [cluster, all] : writes) {
        // Every file that writes this cluster writes the same bytes.
        const ClusterWrite& write = all.front();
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
                length < 256) {
                *unplaced = cluster;
                patches->clear();
                return false;
            }
            const size_t from = std::max<size_t>(s * 256, 1);
            const size_t to = std::min(end, (s + 1) * 256);
            Patch patch;
            patch.position = position + static_cast<int64_t>(from - s * 256);
            patch.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                               bytes.begin() + static_cast<std::ptrdiff_t>(to));
            patches->push_back(std::move(patch));
        }
    }
    return true;
}

}  // namespace

InsertPlan planInsert(D88Image& image, int32_t disk, const std::vector<InsertFile>& files, bool allocate)
{
    InsertPlan result;
    const bool selected = selectChainDisk(image, disk);
    result.before = selected ? walkFiles(image) : std::vector<DiskFile>(kLastFileNumber + 1);
    std::vector<int32_t> free = allocate && selected ? freeClusters(image, result.before) : std::vector<int32_t>();
    std::set<int32_t> given;
    for (const InsertFile& file : files) {
        given.insert(file.number);
        FilePlan plan;
        Refusal refusal;
        const bool known = file.number >= kFirstFileNumber && file.number <= kLastFileNumber;
        if (!known) {
            refusal.number = file.number;
            result.refusals.push_back(refusal);  // NoFile
        } else if (planFile(plan, file, result.before[static_cast<size_t>(file.number)], allocate, free,
                            &refusal)) {
            plan.garbled = garbledByUtf8(file.bytes, result.before[static_cast<size_t>(file.number)].bytes);
            result.files.push_back(std::move(plan));
        } else {
            result.refusals.push_back(refusal);
        }
    }
    Writes writes;
    for (const FilePlan& plan : result.files)
        addWrites(plan, writes);
    for (const Refusal& conflict : conflicts(writes))
        result.refusals.push_back(conflict);
    if (!result.goes())
        return result;
    result.shared = sharedChanges(image, result.before, given, writes);
    patchesFor(image, writes, &result.patches, &result.unplaced);
    return result;
}

std::vector<uint8_t> patchedImage(const D88Image& image, const InsertPlan& plan)
{
    if (image.bytes() == nullptr || plan.patches.empty())
        return {};
    std::vector<uint8_t> bytes(image.bytes(), image.bytes() + image.byteCount());
    for (const Patch& patch : plan.patches) {
        if (patch.position < 0 || static_cast<uint64_t>(patch.position) > bytes.size() ||
            patch.bytes.size() > bytes.size() - static_cast<size_t>(patch.position))
            return {};
        std::copy(patch.bytes.begin(), patch.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(patch.position));
    }
    return bytes;
}

InsertCheck checkInsert(D88Image& written, int32_t disk, const InsertPlan& plan)
{
    InsertCheck check;
    if (!selectChainDisk(written, disk)) {
        check.kind = CheckKind::Unreadable;
        return check;
    }
    const std::vector<DiskFile> after = walkFiles(written);
    std::set<int32_t> touched;
    std::set<int32_t> inserted;
    for (const FilePlan& file : plan.files) {
        inserted.insert(file.number);
        touched.insert(file.clusters.begin(), file.clusters.end());
        touched.insert(file.dropped.begin(), file.dropped.end());
        const DiskFile& back = after[static_cast<size_t>(file.number)];
        if (back.bytes != file.stored || back.chain.clusters != file.clusters || !back.chain.whole ||
            back.chain.end.kind != LinkKind::EndMark || back.chain.end.link != file.endMark) {
            check.kind = CheckKind::NotAsPlanned;
            check.number = file.number;
            return check;
        }
    }
    for (int32_t n = kFirstFileNumber; n <= kLastFileNumber && static_cast<size_t>(n) < plan.before.size(); ++n) {
        const DiskFile& old = plan.before[static_cast<size_t>(n)];
        if (inserted.count(n) != 0 ||
            std::any_of(old.chain.clusters.begin(), old.chain.clusters.end(),
                        [&](int32_t a) { return touched.count(a) != 0; }))
            continue;
        const DiskFile& now = after[static_cast<size_t>(n)];
        if (!(now.chain == old.chain) || now.bytes != old.bytes) {
            check.kind = CheckKind::OtherChanged;
            check.number = n;
            return check;
        }
    }
    return check;
}

InsertResult insertInMemory(D88Image& image, int32_t disk, const std::vector<InsertFile>& files, bool allocate)
{
    InsertResult result;
    result.plan = planInsert(image, disk, files, allocate);
    if (!result.plan.goes())
        return result;
    if (result.plan.unplaced != 0) {
        result.check = {CheckKind::Unplaced, result.plan.unplaced};
        return result;
    }
    std::vector<uint8_t> bytes = patchedImage(image, result.plan);
    if (bytes.empty()) {
        result.check.kind = CheckKind::Unreadable;
        return result;
    }
    D88Image written;
    written.openView(bytes.data(), bytes.size());
    result.check = checkInsert(written, disk, result.plan);
    if (result.check.ok())
        result.image = std::move(bytes);
    return result;
}

}  // namespace d88
