// apply.cpp -- applying a files patch: the disk whose files hold the patch's
// sources, the targets its BPS patches make, planned as d88insert plans
// them, the sector records' bytes, and the new image read back; see
// d88/patch.h.

#include "d88/patch.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace d88 {

const char* name(MismatchKind kind)
{
    switch (kind) {
    case MismatchKind::None: return "none";
    case MismatchKind::NoFile: return "no_file";
    case MismatchKind::Length: return "length";
    case MismatchKind::Crc: return "crc";
    case MismatchKind::Patched: return "patched";
    case MismatchKind::NoSector: return "no_sector";
    case MismatchKind::SectorLength: return "sector_length";
    case MismatchKind::SectorCrc: return "sector_crc";
    case MismatchKind::SectorPatched: return "sector_patched";
    case MismatchKind::BadBps: return "bad_bps";
    case MismatchKind::SectorInFile: return "sector_in_file";
    }
    return "?";
}

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t crcOf(const Bytes& bytes)
{
    return crc32(bytes.data(), bytes.size());
}

// How one disk stands to a patch.
struct DiskMatch {
    Mismatch first;        // the first file or sector that doesn't hold its source
    int32_t matched = 0;   // files and sectors that hold their source
    int32_t patched = 0;   // ... that hold their target already
    std::vector<DiskFile> files;  // the disk's files, by number
};

// The data of a sector record as the reader finds it: at most the record's
// data size (65,535 bytes), fewer when the image ends first. False when the
// sector is not found.
bool readRecord(D88Image& image, const SectorChange& s, Bytes* data)
{
    int64_t position = 0;
    int32_t length = 0;
    if (!image.locateSector(s.track, s.c, s.h, s.r, s.n, &position, &length))
        return false;
    data->assign(static_cast<size_t>(std::max(length, 0)), 0);
    const int32_t read = image.readSector(s.track, s.c, s.h, s.r, s.n, data->data(), length);
    data->resize(static_cast<size_t>(std::max(read, 0)));
    return true;
}

Mismatch sectorMismatch(MismatchKind kind, const SectorChange& s)
{
    Mismatch m;
    m.kind = kind;
    m.track = s.track;
    m.c = s.c;
    m.h = s.h;
    m.r = s.r;
    m.n = s.n;
    return m;
}

// Whether every ID value of a record is one a sector can have: a record built
// in code may hold anything.
bool plausible(const SectorChange& s)
{
    const auto byte = [](int32_t v) { return v >= 0 && v <= 255; };
    return s.track >= 0 && s.track < kTrackCount && byte(s.c) && byte(s.h) && byte(s.r) && byte(s.n) &&
           s.bytes.size() <= 65535;
}

DiskMatch matchDisk(D88Image& image, int32_t disk, const FilesPatch& patch)
{
    DiskMatch result;
    const auto note = [&result](const Mismatch& m) {
        if (result.first.kind == MismatchKind::None)
            result.first = m;
    };
    result.files = extractFiles(image, disk);
    for (const FileChange& change : patch.files) {
        const auto at = std::find_if(result.files.begin(), result.files.end(),
                                     [&change](const DiskFile& f) { return f.chain.number == change.number; });
        Mismatch m;
        m.number = change.number;
        if (at == result.files.end()) {
            m.kind = MismatchKind::NoFile;
            note(m);
            continue;
        }
        const auto length = static_cast<int64_t>(at->bytes.size());
        const uint32_t crc = crcOf(at->bytes);
        if (length == change.sourceLength && crc == change.sourceCrc) {
            ++result.matched;
            continue;
        }
        if (length == change.targetLength && crc == change.targetCrc) {
            ++result.patched;
            m.kind = MismatchKind::Patched;
        } else if (length != change.sourceLength) {
            m.kind = MismatchKind::Length;
            m.expected = change.sourceLength;
            m.found = length;
        } else {
            m.kind = MismatchKind::Crc;
            m.expectedCrc = change.sourceCrc;
            m.foundCrc = crc;
        }
        note(m);
    }
    selectChainDisk(image, disk);
    Bytes data;
    for (const SectorChange& s : patch.sectors) {
        if (!plausible(s) || !readRecord(image, s, &data)) {
            note(sectorMismatch(MismatchKind::NoSector, s));
            continue;
        }
        Mismatch m = sectorMismatch(MismatchKind::SectorLength, s);
        if (data.size() != s.bytes.size()) {
            m.expected = static_cast<int64_t>(s.bytes.size());
            m.found = static_cast<int64_t>(data.size());
            note(m);
            continue;
        }
        const uint32_t crc = crcOf(data);
        if (crc == s.oldCrc) {
            ++result.matched;
            continue;
        }
        if (data == s.bytes) {
            ++result.patched;
            m.kind = MismatchKind::SectorPatched;
        } else {
            m.kind = MismatchKind::SectorCrc;
            m.expectedCrc = s.oldCrc;
            m.foundCrc = crc;
        }
        note(m);
    }
    return result;
}

// Where the sectors of the clusters a plan writes lie in the image: each
// one's bytes, with its file and cluster, by position.
struct Written {
    int64_t start = 0, end = 0;
    int32_t number = 0, cluster = 0;
};

std::vector<Written> writtenSectors(D88Image& image, const InsertPlan& plan)
{
    std::vector<Written> written;
    for (const FilePlan& file : plan.files)
        for (int32_t a : file.clusters) {
            const int32_t t = clusterTrack(a);
            for (int32_t i = 0; i < 8; ++i) {
                int64_t at = 0;
                int32_t length = 0;
                if (image.locateSector(t, t / 2, t % 2, clusterFirstSector(a) + i, 1, &at, &length))
                    written.push_back({at, at + std::max(length, 1), file.number, a});
            }
        }
    std::sort(written.begin(), written.end(), [](const Written& x, const Written& y) { return x.start < y.start; });
    return written;
}

// The written sector that the bytes at [position, position + count) overlap,
// or nullptr. A sector is at most 65,535 bytes long, so only those that
// start less than that before them can reach them.
const Written* overlapping(const std::vector<Written>& written, int64_t position, int64_t count)
{
    const int64_t end = position + std::max<int64_t>(count, 1);
    auto it = std::lower_bound(written.begin(), written.end(), end,
                               [](const Written& w, int64_t at) { return w.start < at; });
    while (it != written.begin()) {
        --it;
        if (it->start <= position - 65536)
            break;
        if (it->end > position)
            return &*it;
    }
    return nullptr;
}

}  // namespace

PatchPlan planPatch(D88Image& image, const FilesPatch& patch, int32_t disk)
{
    PatchPlan result;
    const int32_t count = image.diskCount();
    if (disk >= count)
        return result;
    const int32_t first = disk >= 0 ? disk : 0;
    const int32_t last = disk >= 0 ? disk : count - 1;
    const int32_t items = static_cast<int32_t>(patch.files.size() + patch.sectors.size());

    // The first disk that holds every source wins; else the one that came
    // closest (holds the most sources or targets, the first on a tie).
    DiskMatch chosen;
    int32_t best = -1;
    int32_t bestScore = -1;
    for (int32_t d = first; d <= last; ++d) {
        ++result.disks;
        DiskMatch match = matchDisk(image, d, patch);
        if (match.first.kind == MismatchKind::None) {
            result.disk = d;
            chosen = std::move(match);
            break;
        }
        if (match.matched + match.patched > bestScore) {
            best = d;
            bestScore = match.matched + match.patched;
            chosen = std::move(match);
        }
    }
    if (result.disk < 0) {
        result.closest = best;
        result.mismatch = chosen.first;
        result.already = items > 0 && chosen.patched == items ? 1 : 0;
        if (best >= 0)
            selectChainDisk(image, best);
        return result;
    }

    // The targets, each made and checked.
    for (const FileChange& change : patch.files) {
        const auto at = std::find_if(chosen.files.begin(), chosen.files.end(),
                                     [&change](const DiskFile& f) { return f.chain.number == change.number; });
        const Bytes& source = at->bytes;  // every file was found by matchDisk
        BpsResult made = applyBps(change.bps.data(), change.bps.size(), source.data(), source.size(),
                                  static_cast<uint64_t>(kMostFileBytes));
        if (made.fault == BpsFault::None &&
            (static_cast<int64_t>(made.target.size()) != change.targetLength || crcOf(made.target) != change.targetCrc))
            made.fault = BpsFault::TargetCrc;
        if (made.fault != BpsFault::None) {
            result.closest = result.disk;
            result.disk = -1;
            result.mismatch.kind = MismatchKind::BadBps;
            result.mismatch.number = change.number;
            result.mismatch.bps = made.fault;
            result.targets.clear();
            selectChainDisk(image, result.closest);
            return result;
        }
        result.targets.push_back({change.number, std::move(made.target)});
    }
    result.plan = planInsert(image, result.disk, result.targets, true);

    // The sector records, where the reader finds them; none may lie in a
    // cluster that a file is written into.
    result.records = patch.sectors;
    const std::vector<Written> written = writtenSectors(image, result.plan);
    for (const SectorChange& s : patch.sectors) {
        int64_t position = 0;
        int32_t length = 0;
        image.locateSector(s.track, s.c, s.h, s.r, s.n, &position, &length);  // found by matchDisk
        if (const Written* in = overlapping(written, position, static_cast<int64_t>(s.bytes.size()))) {
            result.closest = result.disk;
            result.disk = -1;
            result.mismatch = sectorMismatch(MismatchKind::SectorInFile, s);
            result.mismatch.number = in->number;
            result.mismatch.cluster = in->cluster;
            result.targets.clear();
            result.plan = {};
            result.sectors.clear();
            break;
        }
        result.sectors.push_back({position, s.bytes});
    }
    selectChainDisk(image, result.disk >= 0 ? result.disk : result.closest);
    return result;
}

PatchCheck checkPatch(D88Image& written, const PatchPlan& plan)
{
    PatchCheck result;
    result.files = checkInsert(written, plan.disk, plan.plan);
    Bytes data;
    for (const SectorChange& s : plan.records) {
        if (!plausible(s) || !readRecord(written, s, &data) || data != s.bytes) {
            result.sectorsOk = false;
            result.sector = sectorMismatch(MismatchKind::SectorCrc, s);
            result.sector.expected = static_cast<int64_t>(s.bytes.size());
            result.sector.found = static_cast<int64_t>(data.size());
            result.sector.expectedCrc = crcOf(s.bytes);
            result.sector.foundCrc = crcOf(data);
            break;
        }
    }
    selectChainDisk(written, plan.disk);
    return result;
}

std::vector<Patch> patchPatches(const PatchPlan& plan)
{
    std::vector<Patch> patches = plan.plan.patches;
    patches.insert(patches.end(), plan.sectors.begin(), plan.sectors.end());
    return patches;
}

PatchApplied applyInMemory(D88Image& image, const FilesPatch& patch, int32_t disk)
{
    PatchApplied result;
    result.plan = planPatch(image, patch, disk);
    if (result.plan.disk < 0 || !result.plan.plan.goes())
        return result;
    if (result.plan.plan.unplaced != 0) {
        result.check.files = {CheckKind::Unplaced, result.plan.plan.unplaced};
        return result;
    }
    if (image.bytes() == nullptr) {
        result.check.files.kind = CheckKind::Unreadable;
        return result;
    }
    Bytes bytes(image.bytes(), image.bytes() + image.byteCount());
    for (const Patch& p : patchPatches(result.plan)) {
        if (p.position < 0 || static_cast<uint64_t>(p.position) > bytes.size() ||
            p.bytes.size() > bytes.size() - static_cast<size_t>(p.position)) {
            result.check.files.kind = CheckKind::Unreadable;
            return result;
        }
        std::copy(p.bytes.begin(), p.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(p.position));
    }
    D88Image written;
    written.openView(bytes.data(), bytes.size());
    result.check = checkPatch(written, result.plan);
    if (result.check.ok())
        result.image = std::move(bytes);
    return result;
}

}  // namespace d88
