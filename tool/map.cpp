// map.cpp -- see map.h.

#include "map.h"


#include <cstdio>
#include <string>

using namespace d88;

namespace {

// Both drawings walk the same grid: row c starts at cluster (c - 1) * 4 + 1, so row 1 covers 01-04
// and row 39 covers 153-156, printed as 99-9C. A change to either constant moves the text map and
// the SVG together, but their column headings are written for four columns.
constexpr int32_t kCylinders = 39;        // cylinders 1-39 hold tracks 2-79
constexpr int32_t kClustersPerRow = 4;    // two tracks of two clusters

// How a file's cells and each other state look, on a terminal and in SVG.
struct Look {
    const char* sgr;   // ANSI SGR parameters
    const char* fill;  // SVG cell colour
    const char* ink;   // SVG text colour
};

// Each entry gives one file colour in both forms, so the terminal and the SVG must be changed
// together. The lighter fills take black ink so that the number stays readable.
constexpr Look kFileLooks[] = {
    {"32", "#4e9a06", "#ffffff"}, {"34", "#3465a4", "#ffffff"}, {"35", "#75507b", "#ffffff"},
    {"36", "#06989a", "#ffffff"}, {"92", "#8ae234", "#000000"}, {"94", "#729fcf", "#000000"},
    {"95", "#ad7fa8", "#000000"}, {"96", "#34e2e2", "#000000"},
};
constexpr int32_t kFileLookCount = sizeof kFileLooks / sizeof kFileLooks[0];

const Look& fileLook(int32_t file)
{
    // File numbers start at 1: file 1 takes entry 0, file 8 entry 7, and file 9 entry 0 again.
    // Files eight apart thus share a colour, and only the number in the cell tells them apart. A
    // file number of 0 must not come here, since the signed remainder would be -1.
    return kFileLooks[(file - 1) % kFileLookCount];
}

// The look of a state that is not drawn in its file's colour.
const Look& stateLook(ClusterState state)
{
    // The looks are static because the function returns a reference, which must stay valid after
    // the call.
    static const Look unreadable{"30;43", "#edd400", "#000000"};
    static const Look broken{"1;97;41", "#cc0000", "#ffffff"};
    static const Look shared{"1;97;45", "#c030c0", "#ffffff"};
    static const Look free{"90", "#f2f2f2", "#888888"};
    static const Look orphan{"33", "#e9b96e", "#000000"};
    switch (state) {
    case ClusterState::Unreadable: return unreadable;
    case ClusterState::Broken: return broken;
    case ClusterState::Shared: return shared;
    case ClusterState::Orphan: return orphan;
    // Free lands here. File and End would too, but lookOf sends those to fileLook first.
    default: return free;
    }
}

const Look& lookOf(const ClusterFacts& facts)
{
    // Only these two states take the owner's colour. Shared, Broken and Unreadable keep their own
    // even when a file owns the cluster, so trouble stands out. A File or End cluster must have at
    // least one owner, because front() of an empty list is undefined.
    if (facts.state == ClusterState::File || facts.state == ClusterState::End)
        return fileLook(facts.files.front());
    return stateLook(facts.state);
}

// What a cell shows: the owner in hex and the state's mark, three characters.
std::string cellText(const ClusterFacts& facts)
{
    // Clusters without an owner are settled here, before front() is used below. Each text is
    // padded to three characters like the owned ones, because the columns of the text map depend
    // on that width.
    if (facts.files.empty()) {
        switch (facts.state) {
        case ClusterState::Unreadable: return " ? ";
        case ClusterState::Orphan: return " o ";
        default: return " . ";
        }
    }
    // The blank stays for a plain File cluster and keeps the width: file 5 reads "05 " in the
    // middle of its chain, "05]" at its end and "05*" where it is shared.
    char mark = ' ';
    switch (facts.state) {
    case ClusterState::Unreadable: mark = '?'; break;
    case ClusterState::Broken: mark = '!'; break;
    case ClusterState::Shared: mark = '*'; break;
    case ClusterState::End: mark = ']'; break;
    default: break;
    }
    char text[8];
    std::snprintf(text, sizeof text, "%02X%c", static_cast<unsigned>(facts.files.front()), mark);
    return text;
}

std::string painted(const std::string& text, const Look& look, bool colour)
{
    // The colour is reset after each piece of text, so the gaps between cells stay unpainted. The
    // escapes take no columns on the terminal, so padding has to be in the text already.
    return colour ? "\x1b[" + std::string(look.sgr) + "m" + text + "\x1b[0m" : text;
}

std::string hex2(int32_t value)
{
    char text[4];
    // The mask keeps the result at two digits, which the buffer and the column widths count on:
    // 156 gives "9C", and a negative value shows its low byte only.
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value & 0xFF));
    return text;
}

std::string countsLine(const DiskMap& map)
{
    std::string line;
    // The loop turns each index into a state, so the states must be numbered from 0 without gaps
    // and counts must be indexed by the same numbers. A state that stateName doesn't know would be
    // listed as "?".
    for (int32_t s = 0; s < kClusterStates; ++s)
        line += (s == 0 ? "" : ", ") + std::string(stateName(static_cast<ClusterState>(s))) + " " +
                std::to_string(map.counts[s]);
    return line;
}

// The samples and meanings of the legend, in state order.
struct LegendEntry {
    // A made-up cluster that goes through the same cellText and lookOf as real ones, so the legend
    // can't drift from the map when a mark or colour changes.
    ClusterFacts sample;
    const char* meaning;
};

std::vector<LegendEntry> legend()
{
    const auto sample = [](ClusterState state, bool owned) {
        ClusterFacts facts;
        facts.state = state;
        // File and End samples must be owned, since lookOf reads their first owner. Unreadable is
        // sampled both ways because its cell differs: "05?" in a chain, " ? " outside one.
        if (owned)
            facts.files = {5};
        return facts;
    };
    return {
        {sample(ClusterState::File, true), "a cluster of file 05"},
        {sample(ClusterState::End, true), "end: its last cluster"},
        {sample(ClusterState::Shared, true), "shared: chains of two files meet"},
        {sample(ClusterState::Broken, true), "broken: a chain ends here without an end mark"},
        {sample(ClusterState::Unreadable, true), "unreadable: a sector is missing or short"},
        {sample(ClusterState::Unreadable, false), "unreadable, in no chain"},
        {sample(ClusterState::Free, false), "free: in no chain, link byte 0"},
        {sample(ClusterState::Orphan, false), "orphan: in no chain, link byte not 0"},
    };
}

// ---- SVG ----

// bytes as XML text: valid UTF-8 kept, other bytes and control bytes as \xNN.
std::string xmlText(const std::string& bytes)
{
    std::string out;
    // The escape is plain text, not an XML character reference, because XML 1.0 doesn't allow most
    // control characters even as references. Tab and newline are escaped as well, as \x09 and
    // \x0A, so a name stays on one line.
    const auto escapeByte = [&out](unsigned char byte) {
        char text[8];
        std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(byte));
        out += text;
    };
    for (size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F)
                escapeByte(byte);
            else if (byte == '&')
                out += "&amp;";
            else if (byte == '<')
                out += "&lt;";
            else if (byte == '>')
                out += "&gt;";
            else if (byte == '"')
                out += "&quot;";
            else
                out += static_cast<char>(byte);
            ++i;
            continue;
        }
        // The length of the sequence a lead byte starts, and the range its
        // second byte must lie in (no overlong forms, no surrogates).
        size_t length = 0;
        // This range holds for most lead bytes; the cases below narrow it where needed. Length
        // stays 0 for bytes that can't start a sequence: stray continuation bytes 80-BF, C0 and
        // C1, which could only begin overlong forms, and F5 and above.
        unsigned low = 0x80, high = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            // After E0, a second byte under A0 would encode a character that fits in two bytes.
            // After ED, one above 9F would encode a surrogate, U+D800 to U+DFFF.
            low = byte == 0xE0 ? 0xA0 : 0x80;
            high = byte == 0xED ? 0x9F : 0xBF;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            // After F0, a second byte under 90 would be overlong; after F4, one above 8F would
            // pass U+10FFFF, the last code point.
            low = byte == 0xF0 ? 0x90 : 0x80;
            high = byte == 0xF4 ? 0x8F : 0xBF;
        }
        // The length is tested first, so the loop never reads past the end. A sequence cut off by
        // the end of the string counts as invalid.
        bool valid = length > 0 && i + length <= bytes.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        }
        if (valid) {
            out += bytes.substr(i, length);
            i += length;
        } else {
            // Only the first byte is given up and the scan resumes at the next one, so readable
            // text after a bad byte survives: the bytes 83 54 come out as \x83T.
            escapeByte(byte);
            ++i;
        }
    }
    return out;
}

constexpr int32_t kCellWidth = 40;
constexpr int32_t kCellHeight = 20;
constexpr int32_t kRowHeight = 24;
constexpr int32_t kLeft = 96;                  // the first cell column
constexpr int32_t kTop = 84;                   // the first row
constexpr int32_t kHeadGap = 16;               // between the two heads
constexpr int32_t kWidth = 560;

// Columns 0 to 3 start at x = 96, 140, 200 and 244: a step of 44 each, with the head gap added
// from column 2 on.
int32_t cellX(int32_t column)
{
    return kLeft + column * (kCellWidth + 4) + (column >= 2 ? kHeadGap : 0);
}

std::string svgCell(int32_t x, int32_t y, const ClusterFacts& facts, const std::string& title)
{
    const Look& look = lookOf(facts);
    std::string label = cellText(facts);
    // The padding serves the terminal's fixed columns. Here the label is centred, and a trailing
    // blank could push it off centre, so "05 " becomes "05" and " . " becomes ".".
    while (!label.empty() && label.back() == ' ')
        label.pop_back();
    while (!label.empty() && label.front() == ' ')
        label.erase(0, 1);
    // The group lets one title serve both the rectangle and the text on hover. The title is
    // inserted as it stands, so the caller must pass text that needs no XML escaping; cellTitle
    // builds its own from numbers and state names.
    std::string out = "<g>";
    if (!title.empty())
        out += "<title>" + title + "</title>";
    // The end of a chain gets a border of 2 instead of 0.5, as it shares its fill colour with the
    // rest of the file.
    out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
           std::to_string(kCellWidth) + "\" height=\"" + std::to_string(kCellHeight) +
           "\" fill=\"" + look.fill + "\" stroke=\"#555555\" stroke-width=\"" +
           (facts.state == ClusterState::End ? "2" : "0.5") + "\"/>";
    out += "<text x=\"" + std::to_string(x + kCellWidth / 2) + "\" y=\"" + std::to_string(y + 15) +
           "\" text-anchor=\"middle\" fill=\"" + look.ink + "\">" + xmlText(label) + "</text></g>\n";
    return out;
}

std::string cellTitle(const ClusterFacts& facts)
{
    std::string files;
    for (int32_t n : facts.files)
        files += (files.empty() ? "" : " ") + hex2(n);
    // A cluster is eight sectors, so a first sector of 9 gives "9-16". All owners are listed here,
    // while the cell itself has room for the first only.
    return "cluster " + hex2(facts.cluster) + ", track " + std::to_string(facts.track) +
           ", sectors " + std::to_string(facts.firstSector) + "-" +
           std::to_string(facts.firstSector + 7) + ", files " + (files.empty() ? "none" : files) +
           ", link " + hex2(facts.link) + ", " + stateName(facts.state);
}

std::string svgText(int32_t x, int32_t y, const std::string& text, const char* extra = "")
{
    // The text goes in unescaped, so callers must escape it first. A value for extra must begin
    // with a space, since it directly follows the quote that closes y.
    return "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"" + extra + ">" +
           text + "</text>\n";
}

}  // namespace

const char* stateName(ClusterState state)
{
    // With no default case, a compiler that checks switches can point out a new state that has no
    // name yet. The "?" below is for values outside the enum.
    switch (state) {
    case ClusterState::Unreadable: return "unreadable";
    case ClusterState::Broken: return "broken";
    case ClusterState::Shared: return "shared";
    case ClusterState::End: return "end";
    case ClusterState::File: return "file";
    case ClusterState::Free: return "free";
    case ClusterState::Orphan: return "orphan";
    }
    return "?";
}

std::string mapText(const DiskMap& map, int32_t disk, bool colour)
{
    std::string out = "\nmap of disk " + std::to_string(disk) +
                      ", each cluster's owner as d88extract follows the chains:\n"
                      "  cylinder  head 0    head 1    clusters\n"
                      "  sectors   1-8 9-16  1-8 9-16\n";
    for (int32_t cylinder = 1; cylinder <= kCylinders; ++cylinder) {
        char label[16];
        // The label is 12 columns wide, like the start of the two heading lines, so the first cell
        // falls under "head 0".
        std::snprintf(label, sizeof label, "  %8d  ", static_cast<int>(cylinder));
        out += label;
        const int32_t first = (cylinder - 1) * kClustersPerRow + 1;
        for (int32_t k = 0; k < kClustersPerRow; ++k) {
            // Clusters count from 1 and the vector from 0: cluster 01 is at index 0 and the last
            // cell of row 39 at 155. The vector must be in cluster order.
            const size_t at = static_cast<size_t>(first + k - 1);
            if (at < map.clusters.size())
                out += painted(cellText(map.clusters[at]), lookOf(map.clusters[at]), colour);
            // The wider gap after the second cell separates the heads, and the one after the
            // fourth sets off the cluster range; both match the spacing of the headings.
            out += k == 1 || k == 3 ? "   " : " ";
        }
        out += hex2(first) + "-" + hex2(first + kClustersPerRow - 1) + "\n";
    }
    const std::vector<LegendEntry> entries = legend();
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string entry = painted(cellText(entries[i].sample), lookOf(entries[i].sample), colour) +
                            " " + entries[i].meaning;
        out += "  " + entry + "\n";
    }
    out += "  " + countsLine(map) + "\n";
    return out;
}

std::string mapSvg(const DiskMap& map, const std::string& imageName, int32_t disk,
                   const std::string& diskName)
{
    const std::vector<LegendEntry> entries = legend();
    // The height is needed in the opening tag, so the layout is worked out before anything is
    // drawn: the legend starts at 84 + 39 * 24 + 16 = 1036, and its eight rows plus 40 make a
    // height of 1268.
    const int32_t legendTop = kTop + kCylinders * kRowHeight + 16;
    const int32_t height = legendTop + static_cast<int32_t>(entries.size()) * kRowHeight + 40;
    // Both names are escaped here, once, and the result is used in the title and in the visible
    // heading. Escaping it again would show "&amp;" in place of "&".
    const std::string heading = xmlText(imageName) + ", disk " + std::to_string(disk) + " \"" +
                                xmlText(diskName) + "\"";
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
                      std::to_string(kWidth) + "\" height=\"" + std::to_string(height) +
                      "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(height) +
                      "\" font-family=\"monospace\" font-size=\"13\">\n"
                      "<title>" + heading + ": the clusters of the disk</title>\n"
                      "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    out += svgText(10, 22, heading, " font-size=\"15\" font-weight=\"bold\"");
    out += svgText(10, 42, "each cluster's owner as d88extract follows the chains");
    out += svgText(cellX(0), 60, "head 0") + svgText(cellX(2), 60, "head 1");
    for (int32_t k = 0; k < kClustersPerRow; ++k)
        out += svgText(cellX(k) + kCellWidth / 2, 76, k % 2 == 0 ? "1-8" : "9-16",
                       " text-anchor=\"middle\" font-size=\"11\" fill=\"#888888\"");
    out += svgText(10, 76, "cylinder");
    for (int32_t cylinder = 1; cylinder <= kCylinders; ++cylinder) {
        const int32_t y = kTop + (cylinder - 1) * kRowHeight;
        out += svgText(kLeft - 26, y + 15, std::to_string(cylinder), " text-anchor=\"end\"");
        const int32_t first = (cylinder - 1) * kClustersPerRow + 1;
        for (int32_t k = 0; k < kClustersPerRow; ++k) {
            const size_t at = static_cast<size_t>(first + k - 1);
            if (at < map.clusters.size())
                out += svgCell(cellX(k), y, map.clusters[at], cellTitle(map.clusters[at]));
        }
        // The range stands 12 units right of the last cell, at x = 244 + 40 + 12 = 296.
        out += svgText(cellX(3) + kCellWidth + 12, y + 15,
                       hex2(first) + "-" + hex2(first + kClustersPerRow - 1), " fill=\"#888888\"");
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const int32_t y = legendTop + static_cast<int32_t>(i) * kRowHeight;
        // The empty title leaves out the hover text, which would describe a cluster that isn't on
        // the disk.
        out += svgCell(10, y, entries[i].sample, "");
        out += svgText(10 + kCellWidth + 10, y + 15, entries[i].meaning);
    }
    out += svgText(10, legendTop + static_cast<int32_t>(entries.size()) * kRowHeight + 16,
                   countsLine(map));
    out += "</svg>\n";
    return out;
}
