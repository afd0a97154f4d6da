// text_report.cpp -- see text_report.h.

#include "d88info/text_report.h"

#include "common/console.h"
#include "d88info/map.h"

#include <cstdio>
#include <string>

using namespace d88;

namespace info {

namespace {

// Prints the report to stdout piece by piece as the caller walks the image, so the order of calls
// is the order of the text. begin comes first; then each disk gets either unreadableDisk, or
// beginDisk, a track call per row and endDisk; end closes the run. Sentences come from words_,
// while the helpers here build the parts put into them: names, number lists and ranges. No call
// keeps anything for the next, as the members are settings fixed at construction.
void line(const std::string& text)
{
    tool::writeText(stdout, text + "\n");
}

// The name's bytes as stored, with control bytes, '\' and '"' escaped.
std::string escapedName(const std::string& name)
{
    std::string out;
    for (char ch : name) {
        // Where char is signed, a byte such as 0x83 would be negative, pass the test below 0x20
        // and print with extra F digits. As unsigned it is copied unchanged.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            if (ch == '\\' || ch == '"')
                out += '\\';
            out += ch;
        }
    }
    return out;
}

// Two digits is a minimum, not a limit: 10 gives "0A", 300 gives "12C".
std::string hex2(int32_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
    return text;
}

// Numbers in hex, one space between: "0A 0B".
std::string hexList(const std::vector<int32_t>& numbers)
{
    std::string text;
    for (int32_t n : numbers)
        text += (text.empty() ? "" : " ") + hex2(n);
    return text;
}

// R numbers in stored order, runs of consecutive ones as "1-16"; a long list
// is cut after about kMaxRangesText characters (-v lists them all).
constexpr size_t kMaxRangesText = 48;

std::string rangesText(const TrackSummary& s)
{
    std::string text;
    for (size_t i = 0; i < s.runs.size(); ++i) {
        const auto [from, to] = s.runs[i];
        if (!text.empty())
            text += ',';
        text += std::to_string(from);
        if (to != from)
            text += "-" + std::to_string(to);
        // The length is tested after a run is added, so the text can pass the limit by that run.
        // The dots appear only when something is left out: a later run here, or moreRuns.
        if (text.size() > kMaxRangesText && (i + 1 < s.runs.size() || s.moreRuns)) {
            text += ",...";
            break;
        }
    }
    return text;
}

// N in order of first appearance, "1" or "1,2".
std::string sizeCodesText(const TrackSummary& s)
{
    std::string text;
    for (int32_t n : s.sizeCodes)
        text += (text.empty() ? "" : ",") + std::to_string(n);
    return text;
}

}  // namespace

std::string shownName(const std::string& bytes, bool quoted)
{
    std::string out;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t at = 0; at < bytes.size();) {
        const Cp932Char c = cp932At(data + at, bytes.size() - at);
        const auto length = static_cast<size_t>(c.length);
        // Undecoded characters show every byte they span in hex, so nothing in the name is lost.
        if (!c.decoded || c.code < 0x20 || c.code == 0x7F) {
            for (size_t k = 0; k < length; ++k) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02X", data[at + k]);
                out += escape;
            }
        } else {
            // This tests the decoded character, not its bytes: a two-byte character whose second
            // byte is 0x5C gets no stray backslash, as it would in escapedName.
            if (quoted && (c.code == '\\' || c.code == '"'))
                out += '\\';
            appendUtf8(out, c.code);
        }
        at += length;
    }
    return out;
}

void TextReport::begin(int64_t size, int32_t disks)
{
    line(words_(Say::ImageSize, {size, disks}));
}

void TextReport::unreadableDisk(int32_t index)
{
    line("\n" + words_(Say::DiskUnreadable, {index}));
}

void TextReport::beginDisk(const DiskHeader& disk)
{
    line("\n" + words_(Say::DiskName, {disk.index, decodeNames_ ? shownName(disk.name, true) : escapedName(disk.name)}));
    line(words_(Say::DiskHeader, {disk.start, disk.size, disk.mediaType, mediaName(disk.mediaType), disk.tracks}));
    line(words_(Say::LayoutLine, {words_.layoutVerdict(disk.layout)}));
    if (disk.tracks > 0)
        line(words_(Say::TrackHeading));
}

// The summary must not be null; the listing may be, and then even a verbose report stops after the
// row.
void TextReport::track(const TrackLine& track)
{
    const TrackSummary& s = *track.summary;
    std::string flags;
    // Flags are joined pairwise from the left: the text so far becomes the first half of the next
    // ListAnd.
    for (TrackFlag flag : track.flags)
        flags = flags.empty() ? words_.trackFlag(flag) : words_(Say::ListAnd, {flags, words_.trackFlag(flag)});
    if (flags.empty())
        line(words_(Say::TrackRow, {track.index, track.position, s.records, rangesText(s), sizeCodesText(s)}));
    else
        line(words_(Say::TrackRowFlagged,
                    {track.index, track.position, s.records, rangesText(s), sizeCodesText(s), flags}));
    if (!verbose_ || track.listing == nullptr)
        return;
    std::string ids;
    for (int32_t i = 0; i < s.records; ++i) {
        const uint8_t* r = track.listing->record(i);
        char id[16];
        std::snprintf(id, sizeof id, "%02X/%02X/%02X/%02X", r[0], r[1], r[2], r[3]);
        ids += (ids.empty() ? "" : " ") + std::string(id);
        // Eight IDs go on a line, and the last record flushes the rest: 26 records give lines of
        // 8, 8, 8 and 2. No records, no line.
        if (i % 8 == 7 || i + 1 == s.records) {
            line(words_(Say::TrackIds, {ids}));
            ids.clear();
        }
    }
}

void TextReport::endDisk(const DiskHeader& disk, const DiskChains* chains, const DiskMap* map)
{
    // The parameter hides the method of the same name, hence this->. A null chains or map leaves
    // out its section.
    if (chains != nullptr)
        this->chains(disk.index, *chains);
    if (map != nullptr)
        tool::writeText(stdout, mapText(*map, disk.index, colour_, words_));
}

void TextReport::end(int32_t disk, const DiskChains* chains)
{
    // The chains of a disk that was never reached say so at the end.
    if (chains != nullptr && !chains->haveDisk)
        this->chains(disk, *chains);
}

void TextReport::chains(int32_t disk, const DiskChains& chains)
{
    line("\n" + (disk == 0 ? words_(Say::ChainsOfDisk0) : words_(Say::ChainsOfDisk, {disk})));
    // Without the disk there are no files to list or compare, so the section ends here.
    if (!chains.haveDisk) {
        line(words_(Say::ChainsNoDisk));
        return;
    }
    // With no files the section still goes on to its part on shared clusters.
    line(words_(chains.files.empty() ? Say::ChainsNoFile : Say::ChainsHeading));
    for (const FileChain& file : chains.files)
        line(words_(Say::ChainRow, {file.number, file.length, words_.chainEnd(file.end), hexList(file.clusters)}));
    const auto shared = sharedClusters(chains);
    line(words_(shared.empty() ? Say::SharedNone : Say::SharedHeading));
    for (const auto& [cluster, files] : shared)
        line(words_(Say::SharedRow, {cluster, hexList(files)}));
}

}  // namespace info
