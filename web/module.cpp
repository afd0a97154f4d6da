// module.cpp -- the page's compiled module: bindings only, over the reader
// and the chain walk and findings the tools use. Every call returns a plain
// object of numbers, booleans, arrays and Uint8Arrays (web/module.md lists
// them); no words are made here. Byte results are copied into fresh JS
// arrays before the C++ side lets go of them.
//
// Built with embind and without dynamic code (-sDYNAMIC_EXECUTION=0), so the
// page's Content-Security-Policy needs no 'unsafe-eval'.

#include "chain.h"
#include "d88/d88image.h"
#include "findings.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using emscripten::val;

namespace {

// The one image the module holds: the reader owns its bytes.
std::unique_ptr<D88Image> image;
int64_t imageBytes = 0;

// Codes, as web/module.md lists them.
enum Verdict { kFits = 0, kPartly = 1, kNo = 2 };
enum End { kEmptyCluster = 0, kEndMark = 1, kInvalidLink = 2, kLoop = 3 };
enum State { kUnreadable = 0, kBroken = 1, kShared = 2, kEnd = 3, kFile = 4, kFree = 5, kOrphan = 6 };
enum Status { kOk = 0, kRefused = 1, kFailed = 2, kNotYet = 3 };

val bytesOf(const uint8_t* data, size_t size)
{
    // new Uint8Array(view) copies: the result outlives the C++ buffer.
    return val::global("Uint8Array").new_(val(emscripten::typed_memory_view(size, data)));
}

template <typename T>
val arrayOf(const std::vector<T>& values)
{
    val array = val::array();
    for (size_t i = 0; i < values.size(); ++i)
        array.set(i, values[i]);
    return array;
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

// Makes disk current; false when there is no image or no such readable disk.
bool select(int32_t disk)
{
    return image != nullptr && disk >= 0 && disk < image->diskCount() && image->selectDisk(disk);
}

val closeImage()
{
    image.reset();
    imageBytes = 0;
    val result = val::object();
    result.set("ok", true);
    return result;
}

// Copies the bytes of a Uint8Array into the module's memory, in one piece,
// and hands them to the reader.
val openImage(val bytes)
{
    closeImage();
    const auto length = bytes["length"].as<size_t>();
    std::vector<uint8_t> held(length);
    val(emscripten::typed_memory_view(held.size(), held.data())).call<void>("set", bytes);
    image = std::make_unique<D88Image>();
    const bool ok = image->openBytes(std::move(held));
    imageBytes = static_cast<int64_t>(length);
    val result = val::object();
    result.set("ok", ok);
    result.set("disks", image->diskCount());
    result.set("size", static_cast<double>(length));
    return result;
}

val layoutOf(const Layout& layout)
{
    val result = val::object();
    result.set("verdict", verdictCode(layout.fit));
    result.set("reason", bytesOf(reinterpret_cast<const uint8_t*>(layout.reason.data()), layout.reason.size()));
    result.set("singleSided", layout.singleSided);
    return result;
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
    const bool readable = select(disk);
    result.set("readable", readable);
    if (!readable)
        return result;
    result.set("start", image->diskOffset());
    result.set("size", static_cast<double>(image->diskSize()));
    const std::string name = image->diskName();
    result.set("nameBytes", bytesOf(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
    result.set("mediaType", image->mediaType());

    TrackReader reader(*image, static_cast<uint64_t>(imageBytes));
    const Layout layout = judgeLayout(*image, reader);
    int32_t present = 0;
    for (int32_t t = 0; t < kTrackCount; ++t)
        present += reader.summary(t) != nullptr ? 1 : 0;
    result.set("tracks", present);
    result.set("layout", layoutOf(layout));

    const ChainMap chains = mapChains(*image, true);
    val files = val::array();
    for (size_t i = 0; i < chains.files.size(); ++i) {
        const FileChain& chain = chains.files[i];
        val file = val::object();
        file.set("number", chain.number);
        file.set("clusters", arrayOf(chain.clusters));
        file.set("length", static_cast<double>(chain.length));
        file.set("end", endCode(chain.end));
        file.set("link", static_cast<int32_t>(chain.link));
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
    result.set("map", mapOf(mapClusters(*image, chains)));
    return result;
}

// Collects each file as the extraction writes it: the data of every cluster
// up to and including the end mark, and how the chain ended.
struct FileCollector {
    val files = val::array();
    size_t count = 0;
    int32_t number = 0;
    std::vector<uint8_t> bytes;
    int end = kEmptyCluster;
    int32_t now = 0;
    int32_t next = 0;

    bool beginFile(int32_t fileNumber)
    {
        number = fileNumber;
        bytes.clear();
        end = kEmptyCluster;
        now = next = 0;
        return true;
    }

    bool cluster(const ClusterStep& step)
    {
        if (step.kind == LinkKind::Next || step.kind == LinkKind::EndMark) {
            bytes.insert(bytes.end(), step.data, step.data + step.dataLength);
            if (step.kind == LinkKind::EndMark)
                end = kEndMark;
            return true;
        }
        end = endCode(step.kind);
        now = step.cluster;
        next = step.kind == LinkKind::Empty ? 0 : step.link;
        return false;
    }

    void endFile(int32_t)
    {
        val file = val::object();
        file.set("number", number);
        file.set("bytes", bytesOf(bytes.data(), bytes.size()));
        file.set("end", end);
        file.set("now", now);
        file.set("next", next);
        files.set(count++, file);
    }
};

val extract(int32_t disk)
{
    val result = val::object();
    FileCollector collector;
    if (select(disk)) {
        image->setSectorRange(1, 16);
        std::vector<uint8_t> buffer(kClusterBufferSize);
        ChainWalk walk(*image, buffer.data());
        for (int32_t n = kFirstFileNumber; n <= kLastFileNumber; ++n)
            followChain(walk, n, collector);
    }
    result.set("files", collector.files);
    return result;
}

// d88insert's planning, writing and checking are private to its run today;
// they are bound here once they are a library of their own.
val notYet()
{
    val result = val::object();
    result.set("status", static_cast<int>(kNotYet));
    result.set("lines", val::array());
    return result;
}

val plan(int32_t, val, bool) { return notYet(); }
val build(int32_t, val, bool) { return notYet(); }
val check(val, int32_t, val) { return notYet(); }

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
