// module.cpp -- the page's compiled module: bindings only, over the reader,
// the files library (d88/files.h) and the words library (d88/words.h), the
// same calls the tools make. web/module.d.ts declares every call and result.
//
// Across the seam every kind is the library's own identifier (name(...),
// mediaName), a string such as "past_cluster": d88info's JSON prints the
// same ones, and nothing on either side numbers or orders kinds by hand.
// Every sentence the tools write comes from the words library, in the
// language language() last chose (English until then). Byte results are copied into fresh JS arrays
// before the C++ side lets go of them.
//
// A patch (d88/patch.h) is made from the image held to an edited image, or
// to a whole-image .ips or .bps applied to the image held in memory, and
// applied to the image held, exactly as d88patch create and apply do, with
// the same lines; the patch file's body is deflated by the page's own zip
// library (patch/deflate_page.cpp).
//
// A collection's one-line facts of each disk (facts()) are the collection
// library's, diskFacts, as d88info --format=jsonl gives them; the module is
// built without archives, and the page reads a zip's bytes itself, asking
// the library's rules of each member (member(): its name, whether it is
// refused) and of a walk (walkDepth()), and its sentence for every problem.
//
// Built with embind and without dynamic code (-sDYNAMIC_EXECUTION=0), so the
// page's Content-Security-Policy needs no 'unsafe-eval'.

#include "d88/collection.h"
#include "d88/d88image.h"
#include "d88/files.h"
#include "d88/patch.h"
#include "d88/words.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace d88;

using emscripten::val;

namespace {

// The language of every sentence the module makes: set by language() only.
Language spoken = Language::English;

Words words()
{
    return Words(spoken);
}

// The one image the module holds: the reader owns its bytes.
std::unique_ptr<D88Image> image;

val bytesOf(const uint8_t* data, size_t size)
{
    // new Uint8Array(view) copies: the result outlives the C++ buffer.
    return val::global("Uint8Array").new_(val(emscripten::typed_memory_view(size, data)));
}

val bytesOf(const std::vector<uint8_t>& bytes)
{
    return bytesOf(bytes.data(), bytes.size());
}

val bytesOf(const std::string& text)
{
    return bytesOf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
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

// The disk index, when the module holds an image with such a disk.
bool haveDisk(int32_t disk)
{
    return image != nullptr && disk >= 0 && disk < image->diskCount();
}

val closeImage()
{
    image.reset();
    val result = val::object();
    result.set("ok", true);
    return result;
}

// What open said of the image held, its words in the language now spoken.
bool heldOk = false;
size_t heldSize = 0;

val openedImage()
{
    val result = val::object();
    result.set("ok", image != nullptr && heldOk);
    result.set("disks", image != nullptr ? image->diskCount() : 0);
    result.set("size", static_cast<double>(image != nullptr ? heldSize : 0));
    // Whether the bytes look like a D88 image at all: '' when they do.
    const ImageLook look = image != nullptr ? image->look() : ImageLook{};
    result.set("notImage", std::string(look.d88() ? "" : name(look.kind)));
    result.set("notImageText", words().notImage(look));
    return result;
}

// Copies the bytes of a Uint8Array into the module's memory and hands them
// to the reader.
val openImage(val bytes)
{
    closeImage();
    std::vector<uint8_t> held = heldBytes(bytes);
    heldSize = held.size();
    image = std::make_unique<D88Image>();
    heldOk = image->openBytes(std::move(held));
    return openedImage();
}

// ---- The disks ----

// Every disk of the image, for the disk selector: whether its header reads,
// and its name's bytes, and the name decoded from Shift_JIS.
val diskList()
{
    val list = val::array();
    const int32_t count = image != nullptr ? image->diskCount() : 0;
    for (int32_t disk = 0; disk < count; ++disk) {
        const bool readable = selectChainDisk(*image, disk);
        val entry = val::object();
        entry.set("index", disk);
        entry.set("readable", readable);
        entry.set("nameBytes", bytesOf(readable ? image->diskName() : std::string()));
        entry.set("name", cp932ToUtf8(readable ? image->diskName() : std::string()));
        list.set(static_cast<size_t>(disk), entry);
    }
    return list;
}

// ---- The report ----

val layoutOf(const Layout& layout)
{
    val result = val::object();
    result.set("verdict", std::string(name(layout.fit)));
    result.set("gap", std::string(name(layout.gap.kind)));
    result.set("singleSided", layout.singleSided);
    result.set("text", words().layoutVerdict(layout));
    return result;
}

// The facts of every cluster, as d88info's map gives them, and how many are
// in each state, in the library's order of the states.
void addMap(val& result, const DiskMap& map)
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
        cell.set("state", std::string(name(facts.state)));
        cells.set(i, cell);
    }
    result.set("map", cells);
    val counts = val::array();
    for (int32_t s = 0; s < kClusterStates; ++s) {
        val count = val::object();
        count.set("state", std::string(name(static_cast<ClusterState>(s))));
        count.set("count", map.counts[s]);
        counts.set(static_cast<size_t>(s), count);
    }
    result.set("counts", counts);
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
    result.set("nameBytes", bytesOf(image->diskName()));
    result.set("name", cp932ToUtf8(image->diskName()));
    result.set("mediaType", image->mediaType());
    result.set("media", std::string(mediaName(image->mediaType())));

    TrackReader reader(*image);
    const Layout layout = judgeLayout(*image, disk, reader);
    int32_t present = 0;
    for (int32_t t = 0; t < kTrackCount; ++t)
        present += reader.summary(t) != nullptr ? 1 : 0;
    result.set("tracks", present);
    result.set("layout", layoutOf(layout));

    const Words sentences = words();
    const DiskChains chains = mapChains(*image, disk);
    val files = val::array();
    for (size_t i = 0; i < chains.files.size(); ++i) {
        const FileChain& chain = chains.files[i];
        val file = val::object();
        file.set("number", chain.number);
        file.set("name", fileName(chain.number));
        file.set("clusters", arrayOf(chain.clusters));
        file.set("length", static_cast<double>(chain.length));
        file.set("end", std::string(name(chain.end.kind)));
        file.set("link", static_cast<int32_t>(chain.end.link));
        file.set("endText", sentences.chainEnd(chain.end));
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
    addMap(result, mapClusters(*image, disk, chains));
    return result;
}

// ---- The files ----

val extract(int32_t disk)
{
    val files = val::array();
    if (!haveDisk(disk))
        return files;
    const std::vector<DiskFile> found = extractFiles(*image, disk);
    for (size_t i = 0; i < found.size(); ++i) {
        const FileChain& chain = found[i].chain;
        // d88extract's message where the chain breaks, and its two numbers.
        ExtractMessage message = ExtractMessage::InvalidLink;
        int32_t now = 0;
        int32_t next = 0;
        breakMessage(chain.end, &message, &now, &next);
        val file = val::object();
        file.set("number", chain.number);
        file.set("name", fileName(chain.number));
        file.set("bytes", bytesOf(found[i].bytes));
        file.set("end", std::string(name(chain.end.kind)));
        file.set("message", breakText(chain.end));
        file.set("now", now);
        file.set("next", next);
        files.set(i, file);
    }
    return files;
}

// ---- A collection ----

// The facts of every disk of bytes, as d88info --format=jsonl gives them
// (diskFacts), or what the bytes are instead; the image held is untouched.
val factsOf(val bytes)
{
    std::vector<uint8_t> held = heldBytes(bytes);
    const double size = static_cast<double>(held.size());
    D88Image read;
    read.openBytes(std::move(held));
    const ImageLook look = read.look();
    const Words sentences = words();
    val result = val::object();
    result.set("size", size);
    result.set("notImage", std::string(look.d88() ? "" : name(look.kind)));
    result.set("problem", std::string(name(look.d88() ? Problem::None : Problem::NotImage)));
    result.set("archive", archiveKind(look.kind));
    result.set("reason", look.d88() ? std::string() : sentences.notImageReason(look));
    val disks = val::array();
    if (look.d88()) {
        const std::vector<DiskFacts> found = diskFacts(read);
        for (size_t i = 0; i < found.size(); ++i) {
            const DiskFacts& facts = found[i];
            val disk = val::object();
            disk.set("disk", facts.index);
            disk.set("readable", facts.readable);
            if (facts.readable) {
                disk.set("name", cp932ToUtf8(facts.name));
                disk.set("nameBytes", bytesOf(facts.name));
                disk.set("media", std::string(mediaName(facts.mediaType)));
                disk.set("size", static_cast<double>(facts.size));
                disk.set("layout", std::string(name(facts.layout.fit)));
                disk.set("reason", sentences.layoutReason(facts.layout.gap));
                disk.set("tracks", facts.tracks);
                disk.set("files", facts.files);
                disk.set("bytes", static_cast<double>(facts.bytes));
                disk.set("broken", facts.broken);
                disk.set("shared", facts.shared);
            }
            disks.set(i, disk);
        }
    }
    result.set("disks", disks);
    return result;
}

// The kind of archive or picture bytes start with, by its signature alone
// (signatureKind), whatever their size: '' for none.
std::string signatureOf(val bytes)
{
    const std::vector<uint8_t> held = heldBytes(bytes);
    const ImageKind kind = signatureKind(held.data(), held.size());
    return kind == ImageKind::D88 ? std::string() : std::string(name(kind));
}

// Bytes held as Shift_JIS (a file's text, a disk's name) as UTF-8, with the
// project's table; U+FFFD for a byte that is no character.
std::string shiftJisText(val bytes)
{
    const std::vector<uint8_t> held = heldBytes(bytes);
    return cp932ToUtf8(std::string(held.begin(), held.end()));
}

// The padding a file's bytes end in (paddingLength): { padding, values },
// values the bytes it is made of, each once, in the order they first come.
val paddingOf(val bytes)
{
    const std::vector<uint8_t> held = heldBytes(bytes);
    const size_t padding = paddingLength(held.data(), held.size());
    std::vector<uint8_t> values;
    for (size_t i = held.size() - padding; i < held.size(); ++i)
        if (std::find(values.begin(), values.end(), held[i]) == values.end())
            values.push_back(held[i]);
    val result = val::object();
    result.set("padding", static_cast<double>(padding));
    result.set("values", arrayOf(std::vector<double>(values.begin(), values.end())));
    return result;
}

// A problem of a collection's input, as the page shows it: { taken, problem,
// reason }, taken true (and reason '') for Problem::None.
val problemLine(Problem problem, const std::string& detail = "")
{
    Result result;
    result.problem = problem;
    result.detail = detail;
    val line = val::object();
    line.set("taken", problem == Problem::None);
    line.set("problem", std::string(name(problem)));
    line.set("reason", problemReason(result, words()));
    return line;
}

// A byte count the page read from a zip (a double), as the library counts:
// negative ones as 0, anything past 2^62 as 2^62, larger than any member.
int64_t countOf(double count)
{
    constexpr double kMost = 4611686018427387904.0;  // 2^62
    return count > 0 ? static_cast<int64_t>(count < kMost ? count : kMost) : 0;
}

// What the library decides of a zip's member from its central directory
// record, before a byte of it is inflated: its name (zipMemberName), and
// whether it is refused (unsafeMemberName, then memberRefusal).
val memberOf(val nameBytes, double flags, val extra, double stored, double size)
{
    const std::vector<uint8_t> storedName = heldBytes(nameBytes);
    const std::vector<uint8_t> extraBytes = heldBytes(extra);
    const auto flagBits = static_cast<uint32_t>(countOf(flags) & 0xFFFF);
    const std::string named = zipMemberName(flagBits, std::string(storedName.begin(), storedName.end()),
                                            extraBytes.data(), extraBytes.size());
    const Problem problem = unsafeMemberName(named) ? Problem::UnsafeName : memberRefusal(countOf(stored), countOf(size));
    val result = problemLine(problem);
    result.set("name", named);
    return result;
}

// A member of a zip the page can't read on (encrypted, damaged, cut short,
// a compression it doesn't have), what is wrong given as detail.
val archiveFailed(std::string detail)
{
    return problemLine(Problem::Archive, detail);
}

// An input the browser couldn't read, its reason given.
val readFailed(std::string detail)
{
    return problemLine(Problem::CantRead, detail);
}

// The paths of a zip's members, [name], in order: one that an earlier
// member has already, told apart (distinctMemberName).
val memberPaths(val names)
{
    std::set<std::string> taken;
    val paths = val::array();
    const auto count = names["length"].as<uint32_t>();
    for (uint32_t i = 0; i < count; ++i)
        paths.set(i, distinctMemberName(names[i].as<std::string>(), taken));
    return paths;
}

// Whether the page stops reading a zip of archiveSize bytes here: too many
// entries (entries, the next included), or its members past their total
// (inflated so far) (archiveRefusal).
val archiveStop(double archiveSize, double inflated, double entries)
{
    return problemLine(archiveRefusal(countOf(archiveSize), countOf(inflated), countOf(entries)));
}

// An archive that holds no file, or a folder that holds nothing.
val emptyInput()
{
    return problemLine(Problem::Empty);
}

// Whether a directory level levels below the folder given is walked.
val walkDepth(int32_t level)
{
    return problemLine(walkTooDeep(level) ? Problem::TooDeep : Problem::None);
}

// The order of a walk over paths (FOLDER/.../NAME, UTF-8): their indices,
// the paths sorted by walkBefore (paths alike keep the order given).
val walkOrder(val paths)
{
    const auto count = paths["length"].as<size_t>();
    std::vector<std::string> held;
    held.reserve(count);
    for (size_t i = 0; i < count; ++i)
        held.push_back(paths[i].as<std::string>());
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return walkBefore(held[a], held[b]); });
    val result = val::array();
    for (size_t i = 0; i < count; ++i)
        result.set(i, static_cast<double>(order[i]));
    return result;
}

// ---- Putting files back ----

// The edited files, [{ number, bytes }], as the library takes them: by
// number, ascending; a number given twice keeps its first bytes (the page
// never gives one twice).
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

// Plans the files into the disk once, makes the new image, reads it back and
// checks it (insertInMemory), and words it all as d88insert does. Without an
// image, or for a disk that isn't there, every file is refused, as the
// library refuses a file on a disk it can't select.
val insert(int32_t disk, val files, bool allocate)
{
    D88Image none;
    const InsertResult put = insertInMemory(image != nullptr ? *image : none, disk, insertFiles(files), allocate);
    const Words sentences = words();
    std::vector<std::string> lines;
    for (const Words::Line& line : sentences.planLines(put.plan))
        lines.push_back(line.text);
    val refusals = val::array();
    for (size_t i = 0; i < put.plan.refusals.size(); ++i) {
        val refusal = val::object();
        refusal.set("number", put.plan.refusals[i].number);
        refusal.set("kind", std::string(name(put.plan.refusals[i].kind)));
        refusals.set(i, refusal);
    }
    val result = val::object();
    result.set("refusals", refusals);
    if (!put.plan.goes()) {
        lines.push_back(sentences(Say::NothingWritten));
        result.set("status", std::string("refused"));
    } else if (!put.written()) {
        lines.push_back(sentences(Say::FailedNothingWritten, {sentences.checkFailure(put.check)}));
        result.set("status", std::string("failed"));
        result.set("check", std::string(name(put.check.kind)));
        result.set("number", put.check.number);
    } else {
        result.set("status", std::string("ok"));
        result.set("image", bytesOf(put.image));
    }
    result.set("lines", arrayOf(lines));
    return result;
}

// ---- Patches ----

// The lines of words as the page shows them: their texts, in order.
std::vector<std::string> textsOf(const std::vector<Words::Line>& lines)
{
    std::vector<std::string> texts;
    for (const Words::Line& line : lines)
        texts.push_back(line.text);
    return texts;
}

// The largest image a whole-image patch may make, as d88patch has it: as
// many disks as the reader lists, each as large as a disk can be.
constexpr uint64_t kLargestPatchedImage = uint64_t{kMaxDisks} * static_cast<uint64_t>(kMostDiskSize);

// Makes the patch from disk of the image held (named originalName) to
// editedDisk of the edited bytes (named editedName): an image, or a
// whole-image .ips or .bps made for the image held, applied to its bytes
// first (as d88patch create takes one).
val makeFilesPatch(val editedBytes, std::string editedName, std::string originalName, int32_t disk,
                   int32_t editedDisk)
{
    const Words sentences = words();
    std::vector<uint8_t> edited = heldBytes(editedBytes);
    const ImagePatchKind kind = imagePatchKind(edited.data(), edited.size());
    D88Image none;
    D88Image& original = image != nullptr ? *image : none;
    const uint8_t* originalBytes = original.bytes();
    const size_t originalCount = originalBytes != nullptr ? static_cast<size_t>(original.byteCount()) : 0;
    IpsFault ips = IpsFault::None;
    BpsFault bps = BpsFault::None;
    if (kind == ImagePatchKind::Ips) {
        IpsResult applied = applyIps(edited.data(), edited.size(), originalBytes, originalCount, kLargestPatchedImage);
        ips = applied.fault;
        edited = std::move(applied.target);
    } else if (kind == ImagePatchKind::Bps) {
        BpsResult applied = applyBps(edited.data(), edited.size(), originalBytes, originalCount, kLargestPatchedImage);
        bps = applied.fault;
        edited = std::move(applied.target);
    }
    std::vector<std::string> lines;
    const bool applies = ips == IpsFault::None && bps == BpsFault::None;
    D88Image editedImage;
    if (applies)
        editedImage.openBytes(std::move(edited));
    const ImageLook look = applies ? editedImage.look() : ImageLook{};
    const bool anImage = look.d88();
    // Whether a patch was asked of the two images.
    const bool tried = applies && anImage;
    PatchMade made;
    std::vector<uint8_t> file;
    if (!applies) {
        const std::string why = ips != IpsFault::None ? sentences.ipsFault(ips) : sentences.bpsFault(bps);
        lines.push_back(sentences(Say::ImagePatchRefused, {editedName, originalName, why}));
    } else if (!anImage) {
        lines.push_back(sentences.notImage(look));
    } else {
        made = makePatch(original, disk, editedImage, editedDisk);
        lines = textsOf(sentences.madeLines(made));
        if (made.made())
            file = writePatch(made.patch);
        else
            lines.push_back(sentences.createFault(made.fault));
    }
    val result = val::object();
    result.set("edited", std::string(kind == ImagePatchKind::Ips ? "ips" : kind == ImagePatchKind::Bps ? "bps" : "image"));
    result.set("ips", std::string(name(ips)));
    result.set("bps", std::string(name(bps)));
    result.set("notImage", std::string(anImage ? "" : name(look.kind)));
    result.set("fault", std::string(name(made.fault.kind)));
    result.set("files", static_cast<int32_t>(file.empty() ? 0 : made.patch.files.size()));
    result.set("sectors", static_cast<int32_t>(file.empty() ? 0 : made.patch.sectors.size()));
    result.set("leftOut", made.leftOut);
    if (!file.empty()) {
        result.set("status", std::string("ok"));
        result.set("patch", bytesOf(file));
    } else if (tried && made.made()) {
        lines.push_back(sentences(Say::FailedNothingWritten, {sentences(Say::LargerThan, {int64_t{kMostPatchBody}})}));
        result.set("status", std::string("failed"));
    } else {
        if (tried)
            lines.push_back(sentences(Say::NothingWritten));
        result.set("status", std::string("refused"));
    }
    result.set("lines", arrayOf(lines));
    return result;
}

// Applies the bytes of the patch file patchName to the image held (to
// disk, or with -1 to the first disk whose files match), makes the new
// image, reads it back and checks it, as d88patch apply does. The image
// held is not changed.
val applyFilesPatch(val patchBytes, std::string patchName, int32_t disk)
{
    const Words sentences = words();
    const std::vector<uint8_t> bytes = heldBytes(patchBytes);
    const PatchRead read = readPatch(bytes.data(), bytes.size());
    val result = val::object();
    result.set("fault", std::string(name(read.fault)));
    std::vector<std::string> lines;
    if (read.fault != PatchFault::None) {
        lines.push_back(sentences(Say::PatchUnusable, {patchName, sentences.patchFault(read)}));
        result.set("status", std::string("refused"));
        result.set("mismatch", std::string(name(MismatchKind::None)));
        result.set("number", 0);
        result.set("disk", -1);
        result.set("lines", arrayOf(lines));
        return result;
    }
    D88Image none;
    const PatchApplied applied = applyInMemory(image != nullptr ? *image : none, read.patch, disk);
    lines = textsOf(sentences.patchLines(applied.plan));
    result.set("mismatch", std::string(name(applied.plan.mismatch.kind)));
    result.set("number", applied.plan.mismatch.number);
    result.set("disk", applied.plan.disk);
    if (!applied.plan.goes()) {
        lines.push_back(sentences(Say::NothingWritten));
        result.set("status", std::string("refused"));
    } else if (!applied.written()) {
        lines.push_back(sentences(Say::FailedNothingWritten, {sentences.patchCheckFailure(applied.check)}));
        result.set("status", std::string("failed"));
        result.set("check", std::string(name(applied.check.files.kind)));
    } else {
        result.set("status", std::string("ok"));
        result.set("image", bytesOf(applied.image));
    }
    result.set("lines", arrayOf(lines));
    return result;
}

// ---- Words and names ----

// A message of the catalogue by its id's name, with its values (numbers and
// strings, in order); "" for a name that is no message.
std::string sayByName(std::string id, val values)
{
    Say message = Say::NothingWritten;
    if (!messageByName(id, &message))
        return "";
    std::vector<Value> filled;
    const auto count = values["length"].as<size_t>();
    for (size_t i = 0; i < count; ++i) {
        const val value = values[i];
        if (value.typeOf().as<std::string>() == "number") {
            // An integer; anything else a number can be counts as 0.
            const double number = value.as<double>();
            const bool integral = number > -9.0e18 && number < 9.0e18;
            filled.emplace_back(integral ? static_cast<int64_t>(number) : int64_t{0});
        } else {
            filled.emplace_back(val::global("String")(value).as<std::string>());
        }
    }
    return say(spoken, message, filled);
}

// Sets the language of every sentence from now on, by its name ("en",
// "ja"); false, with the language as it was, for a name that is none.
bool setLanguage(std::string name)
{
    return languageByName(name, &spoken);
}

// Every identifier of a kind, in the library's order: name() of each value
// of the enum from 0 on, up to the first that has none ("?").
template <typename Kind>
val namesOf(bool (*keep)(Kind) = nullptr)
{
    val names = val::array();
    size_t count = 0;
    for (int i = 0; i < 64; ++i) {
        const std::string named = name(static_cast<Kind>(i));
        if (named == "?")
            break;
        if (keep == nullptr || keep(static_cast<Kind>(i)))
            names.set(count++, named);
    }
    return names;
}

// The identifiers the library gives each kind the module's results carry.
val kindNames()
{
    val media = val::array();
    size_t count = 0;
    for (int32_t type : {0x00, 0x10, 0x20, 0x30, 0x40, -1})
        media.set(count++, std::string(mediaName(type)));
    val names = val::object();
    names.set("verdict", namesOf<Fit>());
    names.set("gap", namesOf<GapKind>());
    names.set("chainEnd", namesOf<LinkKind>([](LinkKind kind) { return kind != LinkKind::Next; }));
    names.set("state", namesOf<ClusterState>());
    names.set("media", media);
    names.set("refusal", namesOf<RefusalKind>());
    names.set("check", namesOf<CheckKind>());
    names.set("notImage", namesOf<ImageKind>([](ImageKind kind) { return kind != ImageKind::D88; }));
    names.set("bps", namesOf<BpsFault>());
    names.set("ips", namesOf<IpsFault>());
    names.set("patchFault", namesOf<PatchFault>());
    names.set("createFault", namesOf<CreateFaultKind>());
    names.set("mismatch", namesOf<MismatchKind>());
    names.set("nameFault", namesOf<NameFault>());
    names.set("problem", namesOf<Problem>());
    return names;
}

std::string nameOfFile(int32_t number)
{
    return fileName(number);
}

int32_t numberOfFile(std::string name)
{
    return fileNumber(name);
}

// What the name of an edited file says, by the files library's rule, with
// the sentences the page shows of it: name is the file's own name, shown
// the file as the sentences name it (a zip's path in it).
val nameOfEdited(std::string name, std::string shown)
{
    const EditedName edited = editedName(name);
    val result = val::object();
    result.set("number", edited.number);
    result.set("renamed", edited.renamed);
    result.set("fault", std::string(d88::name(edited.fault)));
    result.set("note", words().takenAs(shown, edited));
    result.set("why", words().leftOut(shown, name, edited.fault));
    return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(d88)
{
    emscripten::function("open", &openImage);
    emscripten::function("opened", &openedImage);
    emscripten::function("close", &closeImage);
    emscripten::function("disks", &diskList);
    emscripten::function("report", &report);
    emscripten::function("extract", &extract);
    emscripten::function("insert", &insert);
    emscripten::function("makePatch", &makeFilesPatch);
    emscripten::function("applyPatch", &applyFilesPatch);
    emscripten::function("facts", &factsOf);
    emscripten::function("cp932ToUtf8", &shiftJisText);
    emscripten::function("padding", &paddingOf);
    emscripten::function("signature", &signatureOf);
    emscripten::function("walkOrder", &walkOrder);
    emscripten::function("member", &memberOf);
    emscripten::function("archiveFailed", &archiveFailed);
    emscripten::function("readFailed", &readFailed);
    emscripten::function("walkDepth", &walkDepth);
    emscripten::function("memberPaths", &memberPaths);
    emscripten::function("emptyInput", &emptyInput);
    emscripten::function("archiveStop", &archiveStop);
    emscripten::function("say", &sayByName);
    emscripten::function("fileName", &nameOfFile);
    emscripten::function("fileNumber", &numberOfFile);
    emscripten::function("editedName", &nameOfEdited);
    emscripten::function("names", &kindNames);
    emscripten::function("language", &setLanguage);
}
