// module.cpp -- the page's compiled module: bindings only, over the reader
// and the files library (d88/files.h), the same calls the tools make.
// Every call returns a plain object of numbers, booleans, arrays and
// Uint8Arrays (web/module.md lists them); no words are made here. Byte
// results are copied into fresh JS arrays before the C++ side lets go of
// them.
//
// Built with embind and without dynamic code (-sDYNAMIC_EXECUTION=0), so the
// page's Content-Security-Policy needs no 'unsafe-eval'.

#include "d88/d88image.h"
#include "d88/files.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace d88;

using emscripten::val;

namespace {

// The one image the module holds: the reader owns its bytes.
std::unique_ptr<D88Image> image;
int64_t imageBytes = 0;

// Codes, as web/module.md lists them.
enum Verdict { kFits = 0, kPartly = 1, kNo = 2 };
enum End { kEmptyCluster = 0, kEndMark = 1, kInvalidLink = 2, kLoop = 3 };
enum State { kUnreadable = 0, kBroken = 1, kShared = 2, kEnd = 3, kFile = 4, kFree = 5, kOrphan = 6 };
enum Status { kOk = 0, kRefused = 1, kFailed = 2 };
enum Gap {
    kGapNone = 0, kNoDataTracks = 1, kSingleSided = 2, kMixedSizes = 3, kSectorSize = 4, kSectorCount = 5,
    kNumbering = 6, kOtherSide = 7, kNothingWhole = 8, kMissing = 9
};
enum Refused {
    kGoes = 0, kNoFile = 1, kNoEndMark = 2, kTooLarge = 3, kPastCluster = 4, kNeedsAllocate = 5,
    kNotEnoughFree = 6
};
enum Broken { kBrokenUnreadable = 0, kBrokenEmpty = 1, kBrokenInvalid = 2, kBrokenLoop = 3 };
enum Check { kCheckOk = 0, kCheckUnreadable = 1, kNotAsPlanned = 2, kOtherChanged = 3, kUnplaced = 4 };

val bytesOf(const uint8_t* data, size_t size)
{
    // new Uint8Array(view) copies: the result outlives the C++ buffer.
    return val::global("Uint8Array").new_(val(emscripten::typed_memory_view(size, data)));
}

val bytesOf(const std::vector<uint8_t>& bytes)
{
    return bytesOf(bytes.data(), bytes.size());
}

template <typename T>
val arrayOf(const std::vector<T>& values)
{
    val array = val::array();
    for (size_t i = 0; i < values.size(); ++i)
        array.set(i, values[i]);
    return array;
}

// Copies the bytes of a Uint8Array into the module's memory, in one piece.
std::vector<uint8_t> heldBytes(const val& bytes)
{
    std::vector<uint8_t> held(bytes["length"].as<size_t>());
    val(emscripten::typed_memory_view(held.size(), held.data())).call<void>("set", bytes);
    return held;
}

int endCode(LinkKind kind)
{
    switch (kind) {
    case LinkKind::EndMark: return kEndMark;
    case LinkKind::OutOfRange: return kInvalidLink;
    case LinkKind::Loop: return kLoop;
    case LinkKind::Empty:
    case LinkKind::Next: break;
    }
    return kEmptyCluster;
}

int verdictCode(Fit fit)
{
    switch (fit) {
    case Fit::Fits: return kFits;
    case Fit::Partly: return kPartly;
    case Fit::No: break;
    }
    return kNo;
}

int gapCode(GapKind kind)
{
    switch (kind) {
    case GapKind::None: return kGapNone;
    case GapKind::NoDataTracks: return kNoDataTracks;
    case GapKind::SingleSided: return kSingleSided;
    case GapKind::MixedSizes: return kMixedSizes;
    case GapKind::SectorSize: return kSectorSize;
    case GapKind::SectorCount: return kSectorCount;
    case GapKind::Numbering: return kNumbering;
    case GapKind::OtherSide: return kOtherSide;
    case GapKind::NothingWhole: return kNothingWhole;
    case GapKind::Missing: break;
    }
    return kMissing;
}

int stateCode(ClusterState state)
{
    switch (state) {
    case ClusterState::Unreadable: return kUnreadable;
    case ClusterState::Broken: return kBroken;
    case ClusterState::Shared: return kShared;
    case ClusterState::End: return kEnd;
    case ClusterState::File: return kFile;
    case ClusterState::Free: return kFree;
    case ClusterState::Orphan: break;
    }
    return kOrphan;
}

// The disk index, when the module holds an image with such a disk.
bool haveDisk(int32_t disk)
{
    return image != nullptr && disk >= 0 && disk < image->diskCount();
}

val closeImage()
{
    image.reset();
    imageBytes = 0;
    val result = val::object();
    result.set("ok", true);
    return result;
}

// Copies the bytes of a Uint8Array into the module's memory and hands them
// to the reader.
val openImage(val bytes)
{
    closeImage();
    std::vector<uint8_t> held = heldBytes(bytes);
    const size_t length = held.size();
    image = std::make_unique<D88Image>();
    const bool ok = image->openBytes(std::move(held));
    imageBytes = static_cast<int64_t>(length);
    val result = val::object();
    result.set("ok", ok);
    result.set("disks", image->diskCount());
    result.set("size", static_cast<double>(length));
    return result;
}

// ---- The report ----

val layoutOf(const Layout& layout)
{
    const LayoutGap& gap = layout.gap;
    val facts = val::object();
    facts.set("kind", gapCode(gap.kind));
    facts.set("records", gap.records);
    facts.set("sizeCode", gap.sizeCode);
    facts.set("lowestR", gap.lowestR);
    facts.set("highestR", gap.highestR);
    facts.set("mediaType", gap.mediaType);
    facts.set("absent", arrayOf(gap.absent));
    val partial = val::array();
    for (size_t i = 0; i < gap.partial.size(); ++i) {
        val track = val::object();
        track.set("track", gap.partial[i].first);
        track.set("lacking", arrayOf(gap.partial[i].second));
        partial.set(i, track);
    }
    facts.set("partial", partial);
    val result = val::object();
    result.set("verdict", verdictCode(layout.fit));
    result.set("gap", facts);
    result.set("singleSided", layout.singleSided);
    return result;
}

// The facts of every cluster, as d88info's map gives them.
val mapOf(const DiskMap& map)
{
    val cells = val::array();
    for (size_t i = 0; i < map.clusters.size(); ++i) {
        const ClusterFacts& facts = map.clusters[i];
        val cell = val::object();
        cell.set("cluster", facts.cluster);
        cell.set("track", facts.track);
        cell.set("sectors", arrayOf(std::vector<int32_t>{facts.firstSector, facts.firstSector + 7}));
        cell.set("files", arrayOf(facts.files));
        cell.set("link", static_cast<int32_t>(facts.link));
        cell.set("state", stateCode(facts.state));
        cells.set(i, cell);
    }
    return cells;
}

val report(int32_t disk)
{
    val result = val::object();
    result.set("index", disk);
    const bool readable = haveDisk(disk) && selectChainDisk(*image, disk);
    result.set("readable", readable);
    if (!readable)
        return result;
    result.set("start", image->diskOffset());
    result.set("size", static_cast<double>(image->diskSize()));
    const std::string name = image->diskName();
    result.set("nameBytes", bytesOf(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
    result.set("mediaType", image->mediaType());

    TrackReader reader(*image);
    const Layout layout = judgeLayout(*image, disk, reader);
    int32_t present = 0;
    for (int32_t t = 0; t < kTrackCount; ++t)
        present += reader.summary(t) != nullptr ? 1 : 0;
    result.set("tracks", present);
    result.set("layout", layoutOf(layout));

    const DiskChains chains = mapChains(*image, disk);
    val files = val::array();
    for (size_t i = 0; i < chains.files.size(); ++i) {
        const FileChain& chain = chains.files[i];
        val file = val::object();
        file.set("number", chain.number);
        file.set("clusters", arrayOf(chain.clusters));
        file.set("length", static_cast<double>(chain.length));
        file.set("end", endCode(chain.end.kind));
        file.set("link", static_cast<int32_t>(chain.end.link));
        files.set(i, file);
    }
    result.set("files", files);
    val shared = val::array();
    size_t count = 0;
    for (const auto& [cluster, numbers] : sharedClusters(chains)) {
        val entry = val::object();
        entry.set("cluster", cluster);
        entry.set("files", arrayOf(numbers));
        shared.set(count++, entry);
    }
    result.set("shared", shared);
    result.set("map", mapOf(mapClusters(*image, disk, chains)));
    return result;
}

// ---- The files ----

val extract(int32_t disk)
{
    val files = val::array();
    if (haveDisk(disk)) {
        const std::vector<DiskFile> found = extractFiles(*image, disk);
        for (size_t i = 0; i < found.size(); ++i) {
            const ChainEnd& end = found[i].chain.end;
            val file = val::object();
            file.set("number", found[i].chain.number);
            file.set("bytes", bytesOf(found[i].bytes));
            file.set("end", endCode(end.kind));
            // The two numbers of d88extract's message for a broken chain.
            file.set("now", end.kind == LinkKind::EndMark ? 0 : end.cluster);
            file.set("next", end.kind == LinkKind::EndMark || end.kind == LinkKind::Empty ? 0 : end.link);
            files.set(i, file);
        }
    }
    val result = val::object();
    result.set("files", files);
    return result;
}

// ---- Putting files back ----

// The edited files, [{ number, bytes }], as the library takes them: by
// number, ascending; a number given twice keeps its first bytes (the
// adapter never gives one twice).
std::vector<InsertFile> insertFiles(const val& files)
{
    std::vector<InsertFile> input;
    const auto count = files["length"].as<size_t>();
    for (size_t i = 0; i < count; ++i) {
        InsertFile file;
        file.number = files[i]["number"].as<int32_t>();
        file.bytes = heldBytes(files[i]["bytes"]);
        input.push_back(std::move(file));
    }
    std::stable_sort(input.begin(), input.end(),
                     [](const InsertFile& a, const InsertFile& b) { return a.number < b.number; });
    input.erase(std::unique(input.begin(), input.end(),
                            [](const InsertFile& a, const InsertFile& b) { return a.number == b.number; }),
                input.end());
    return input;
}

// The plan for the files: without an image (or such a disk) every file is
// refused, as the library refuses a file on a disk it can't select.
InsertPlan planFor(int32_t disk, const val& files, bool allocate)
{
    D88Image none;
    return planInsert(image != nullptr ? *image : none, disk, insertFiles(files), allocate);
}

// A planned file's line: its bytes and its new chain.
val plannedLine(const FilePlan& file)
{
    val line = val::object();
    line.set("number", file.number);
    line.set("refusal", static_cast<int>(kGoes));
    line.set("length", static_cast<double>(file.length));
    line.set("clusters", arrayOf(file.clusters));
    line.set("padding", static_cast<double>(static_cast<int64_t>(file.stored.size()) - file.length));
    line.set("allocated", arrayOf(file.allocated));
    line.set("dropped", arrayOf(file.dropped));
    line.set("endMark", static_cast<int32_t>(file.endMark));
    return line;
}

int brokenCode(LinkKind kind)
{
    switch (kind) {
    case LinkKind::Empty: return kBrokenEmpty;
    case LinkKind::OutOfRange: return kBrokenInvalid;
    case LinkKind::Loop:
    case LinkKind::EndMark:
    case LinkKind::Next: break;
    }
    return kBrokenLoop;
}

// A refused file's line: why, and the numbers its reason names.
val refusedLine(const Refusal& refusal)
{
    val line = val::object();
    line.set("number", refusal.number);
    int code = kNoFile;
    switch (refusal.kind) {
    case RefusalKind::NoFile: code = kNoFile; break;
    case RefusalKind::NoEndMark:
    case RefusalKind::ShortCluster: code = kNoEndMark; break;
    case RefusalKind::TooLarge: code = kTooLarge; break;
    case RefusalKind::TailNotZero: code = kPastCluster; break;
    case RefusalKind::NeedsClusters: code = kNeedsAllocate; break;
    case RefusalKind::NotEnoughFree: code = kNotEnoughFree; break;
    case RefusalKind::Conflict: break;  // not a line of its own
    }
    line.set("refusal", code);
    line.set("endMark", static_cast<int32_t>(refusal.endMark));
    line.set("needed", static_cast<double>(refusal.needed));
    line.set("have", static_cast<double>(refusal.held));
    line.set("free", static_cast<double>(refusal.free));
    val broken = val::object();
    const bool shortCluster = refusal.kind == RefusalKind::ShortCluster;
    broken.set("kind", shortCluster ? static_cast<int>(kBrokenUnreadable) : brokenCode(refusal.end.kind));
    broken.set("cluster", shortCluster ? refusal.cluster : refusal.end.cluster);
    broken.set("link", static_cast<int32_t>(refusal.end.link));
    line.set("broken", broken);
    return line;
}

val plan(int32_t disk, val files, bool allocate)
{
    const InsertPlan planned = planFor(disk, files, allocate);
    // One line per file, in file-number order; the conflicts after them.
    std::vector<std::pair<int32_t, val>> lines;
    for (const FilePlan& file : planned.files)
        lines.emplace_back(file.number, plannedLine(file));
    val conflicts = val::array();
    size_t conflictCount = 0;
    for (const Refusal& refusal : planned.refusals) {
        if (refusal.kind != RefusalKind::Conflict) {
            lines.emplace_back(refusal.number, refusedLine(refusal));
            continue;
        }
        val conflict = val::object();
        conflict.set("files", arrayOf(std::vector<int32_t>{refusal.number, refusal.other}));
        conflict.set("cluster", refusal.cluster);
        conflicts.set(conflictCount++, conflict);
    }
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    val lineArray = val::array();
    for (size_t i = 0; i < lines.size(); ++i)
        lineArray.set(i, lines[i].second);
    val shared = val::array();
    for (size_t i = 0; i < planned.shared.size(); ++i) {
        val change = val::object();
        change.set("number", planned.shared[i].number);
        change.set("cluster", planned.shared[i].cluster);
        change.set("by", planned.shared[i].by);
        shared.set(i, change);
    }
    val result = val::object();
    result.set("status", static_cast<int>(planned.goes() ? kOk : kRefused));
    result.set("lines", lineArray);
    result.set("shared", shared);
    result.set("conflicts", conflicts);
    return result;
}

// The plan's patches put into a copy of the image's bytes.
val build(int32_t disk, val files, bool allocate)
{
    const InsertPlan planned = planFor(disk, files, allocate);
    val result = val::object();
    if (!planned.goes()) {
        result.set("status", static_cast<int>(kRefused));
        return result;
    }
    const std::vector<uint8_t> made = image != nullptr ? patchedImage(*image, planned) : std::vector<uint8_t>{};
    if (made.empty()) {
        result.set("status", static_cast<int>(kFailed));
        result.set("check", static_cast<int>(planned.unplaced != 0 ? kUnplaced : kCheckUnreadable));
        result.set("number", planned.unplaced);
        return result;
    }
    result.set("status", static_cast<int>(kOk));
    result.set("image", bytesOf(made));
    return result;
}

// Reads a new image back with the extraction's walk, against the plan that
// made it.
val check(val bytes, int32_t disk, val files, bool allocate)
{
    const InsertPlan planned = planFor(disk, files, allocate);
    D88Image written;
    written.openBytes(heldBytes(bytes));
    const InsertCheck checked = checkInsert(written, disk, planned);
    int code = kCheckUnreadable;
    switch (checked.kind) {
    case CheckKind::Ok: code = kCheckOk; break;
    case CheckKind::Unreadable: code = kCheckUnreadable; break;
    case CheckKind::NotAsPlanned: code = kNotAsPlanned; break;
    case CheckKind::OtherChanged: code = kOtherChanged; break;
    case CheckKind::Unplaced: code = kUnplaced; break;
    }
    val result = val::object();
    result.set("status", static_cast<int>(planned.goes() && checked.ok() ? kOk : kFailed));
    result.set("check", code);
    result.set("number", checked.number);
    return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(d88)
{
    emscripten::function("open", &openImage);
    emscripten::function("close", &closeImage);
    emscripten::function("report", &report);
    emscripten::function("extract", &extract);
    emscripten::function("plan", &plan);
    emscripten::function("build", &build);
    emscripten::function("check", &check);
}
