// make.cpp -- making a files patch from two dumps of one disk: every file
// whose bytes differ, every sector outside the clusters whose bytes differ,
// then the patch applied to the original in memory as the proof that it
// gives the edited files; see d88/patch.h.

#include "d88/patch.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

namespace d88 {

const char* name(CreateFaultKind kind)
{
    switch (kind) {
    case CreateFaultKind::None: return "none";
    case CreateFaultKind::NoOriginal: return "no_original";
    case CreateFaultKind::NoEdited: return "no_edited";
    case CreateFaultKind::NoChange: return "no_change";
    case CreateFaultKind::FileGone: return "file_gone";
    case CreateFaultKind::NewFile: return "new_file";
    case CreateFaultKind::Layout: return "layout";
    case CreateFaultKind::Refused: return "refused";
    case CreateFaultKind::NotSame: return "not_same";
    }
    return "?";
}

namespace {

using Bytes = std::vector<uint8_t>;

// A sector record's ID and data size, as a track's listing gives them.
struct RecordId {
    int32_t c = 0, h = 0, r = 0, n = 0;
    int32_t size = 0;

    auto key() const { return std::make_tuple(c, h, r, n, size); }
    bool sameId(const RecordId& o) const { return c == o.c && h == o.h && r == o.r && n == o.n; }
};

// The records of track of the current disk, in stored order. The listing
// grows until it holds every record (at most 65,536 of 16 bytes).
std::vector<RecordId> listTrack(D88Image& image, int32_t track, Bytes& buffer)
{
    constexpr size_t kMostListing = size_t{65536} * kSectorHeaderSize;
    if (buffer.empty())
        buffer.resize(size_t{64} * kSectorHeaderSize);
    int32_t got = 0;
    for (;;) {
        got = image.readSectorHeaders(track, buffer.data(), static_cast<int32_t>(buffer.size()));
        if (static_cast<size_t>(got) < buffer.size() || buffer.size() >= kMostListing)
            break;
        buffer.resize(buffer.size() * 2);
    }
    std::vector<RecordId> records;
    for (int32_t at = 0; at + kSectorHeaderSize <= got; at += kSectorHeaderSize) {
        const uint8_t* h = buffer.data() + at;
        records.push_back({h[kSectorCOffset], h[kSectorHOffset], h[kSectorROffset], h[kSectorNOffset],
                           readLe16(h + kSectorDataSizeOffset)});
    }
    return records;
}

// The data of a record as the reader finds it (its first record of that ID).
Bytes recordData(D88Image& image, int32_t track, const RecordId& id)
{
    Bytes data(static_cast<size_t>(id.size), 0);
    const int32_t read = image.readSector(track, id.c, id.h, id.r, id.n, data.data(), id.size);
    data.resize(static_cast<size_t>(std::max(read, 0)));
    return data;
}

// The cluster a sector of the data area belongs to (track index 2 to 79, the
// IDs the chain walk reads), or 0 for a sector outside it.
int32_t clusterOf(int32_t track, const RecordId& id)
{
    if (track < clusterTrack(1) || track > clusterTrack(kHighestCluster) || id.c != track / 2 ||
        id.h != track % 2 || id.n != 1 || id.r < 1 || id.r > 16)
        return 0;
    return id.r <= 8 ? 2 * (track - 2) + 1 : 2 * (track - 1);
}

// The sector records of the patch and the sectors left out, or the first
// track whose records differ (-1 for none).
int32_t compareSectors(D88Image& original, int32_t originalDisk, D88Image& edited, int32_t editedDisk,
                       const std::array<bool, kHighestCluster + 1>& reached, PatchMade* made)
{
    selectChainDisk(original, originalDisk);
    selectChainDisk(edited, editedDisk);
    Bytes buffer;
    for (int32_t t = 0; t < kTrackCount; ++t) {
        const std::vector<RecordId> before = listTrack(original, t, buffer);
        const std::vector<RecordId> after = listTrack(edited, t, buffer);
        // The same records in any order are the same layout.
        std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>> a, b;
        for (const RecordId& id : before)
            a.push_back(id.key());
        for (const RecordId& id : after)
            b.push_back(id.key());
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a != b)
            return t;
        for (size_t i = 0; i < before.size(); ++i) {
            const RecordId& id = before[i];
            // The reader finds the first record of an ID; a later one is
            // never read.
            if (std::any_of(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(i),
                            [&id](const RecordId& o) { return o.sameId(id); }))
                continue;
            const Bytes old = recordData(original, t, id);
            const Bytes now = recordData(edited, t, id);
            if (old.size() != now.size())
                return t;  // the same data size, but one image ends inside it
            if (old == now)
                continue;
            const int32_t cluster = clusterOf(t, id);
            if (cluster != 0) {
                // A cluster's bytes are the files' (their changes say them),
                // or no file's: those are left out.
                made->leftOut += reached[static_cast<size_t>(cluster)] ? 0 : 1;
                continue;
            }
            SectorChange change;
            change.track = t;
            change.c = id.c;
            change.h = id.h;
            change.r = id.r;
            change.n = id.n;
            change.oldCrc = crc32(old.data(), old.size());
            change.bytes = now;
            made->patch.sectors.push_back(std::move(change));
        }
    }
    return -1;
}

}  // namespace

PatchMade makePatch(D88Image& original, int32_t originalDisk, D88Image& edited, int32_t editedDisk)
{
    PatchMade made;
    if (originalDisk < 0 || originalDisk >= original.diskCount() || !selectChainDisk(original, originalDisk)) {
        made.fault.kind = CreateFaultKind::NoOriginal;
        return made;
    }
    if (editedDisk < 0 || editedDisk >= edited.diskCount() || !selectChainDisk(edited, editedDisk)) {
        made.fault.kind = CreateFaultKind::NoEdited;
        return made;
    }

    // The files, by number: a change for each that differs.
    const std::vector<DiskFile> before = extractFiles(original, originalDisk);
    const std::vector<DiskFile> after = extractFiles(edited, editedDisk);
    std::array<const DiskFile*, kLastFileNumber + 1> was{}, is{};
    std::array<bool, kHighestCluster + 1> reached{};
    for (const auto& [files, by] : {std::make_pair(&before, &was), std::make_pair(&after, &is)})
        for (const DiskFile& file : *files) {
            (*by)[static_cast<size_t>(file.chain.number)] = &file;
            for (int32_t a : file.chain.clusters)
                reached[static_cast<size_t>(a)] = true;
        }
    for (int32_t number = kFirstFileNumber; number <= kLastFileNumber; ++number) {
        const DiskFile* old = was[static_cast<size_t>(number)];
        const DiskFile* now = is[static_cast<size_t>(number)];
        if ((old == nullptr) != (now == nullptr)) {
            made.fault.kind = old != nullptr ? CreateFaultKind::FileGone : CreateFaultKind::NewFile;
            made.fault.number = number;
            made.patch = {};
            return made;
        }
        if (old == nullptr || old->bytes == now->bytes)
            continue;
        FileChange change;
        change.number = number;
        change.sourceLength = static_cast<int64_t>(old->bytes.size());
        change.sourceCrc = crc32(old->bytes.data(), old->bytes.size());
        change.targetLength = static_cast<int64_t>(now->bytes.size());
        change.targetCrc = crc32(now->bytes.data(), now->bytes.size());
        change.bps = makeBps(old->bytes, now->bytes);
        made.patch.files.push_back(std::move(change));
    }

    // The sectors outside the clusters.
    const int32_t track = compareSectors(original, originalDisk, edited, editedDisk, reached, &made);
    if (track >= 0) {
        made.fault.kind = CreateFaultKind::Layout;
        made.fault.track = track;
        made.patch = {};
        made.leftOut = 0;
        return made;
    }
    if (made.patch.files.empty() && made.patch.sectors.empty()) {
        made.fault.kind = CreateFaultKind::NoChange;
        return made;
    }

    // The proof: the patch put into the original gives every edited file.
    const PatchApplied applied = applyInMemory(original, made.patch, originalDisk);
    CreateFault fault;
    if (!applied.plan.plan.refusals.empty()) {
        fault.kind = CreateFaultKind::Refused;
        fault.refusal = applied.plan.plan.refusals.front();
    } else if (!applied.written()) {
        fault.kind = CreateFaultKind::NotSame;
        fault.number = applied.plan.mismatch.number != 0 ? applied.plan.mismatch.number : applied.check.files.number;
    } else {
        D88Image written;
        written.openView(applied.image.data(), applied.image.size());
        const std::vector<DiskFile> out = extractFiles(written, originalDisk);
        for (const DiskFile& file : after) {
            const auto at = std::find_if(out.begin(), out.end(),
                                         [&file](const DiskFile& o) { return o.chain.number == file.chain.number; });
            if (at == out.end() || at->bytes != file.bytes) {
                fault.kind = CreateFaultKind::NotSame;
                fault.number = file.chain.number;
                break;
            }
        }
    }
    selectChainDisk(original, originalDisk);
    if (fault.kind != CreateFaultKind::None) {
        made.fault = fault;
        made.patch = {};
        made.leftOut = 0;
    }
    return made;
}

}  // namespace d88
