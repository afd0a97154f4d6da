// map_svg.cpp -- the map of a disk as a standalone SVG picture; see map.h.
//
// The words come from the catalogue and are written as they are (they hold
// no markup); the names the image gives (its path, the disk's name decoded
// from Shift_JIS) are escaped for XML.

#include "d88info/map.h"

#include "d88info/report.h"

#include <cstdio>

using namespace d88;

namespace info {

namespace {

// bytes as XML text: valid UTF-8 kept, other bytes and control bytes as \xNN.
std::string xmlText(const std::string& bytes)
{
    std::string out;
    const auto escapeByte = [&out](unsigned char byte) {
        char text[8];
        std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(byte));
        out += text;
    };
    // The loop header does not advance i; each branch does, by one byte or by a whole sequence.
    for (size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            // XML 1.0 does not allow most control characters even as character references, so they
            // become visible text such as \x1B.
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
        // A whole UTF-8 sequence goes in as it is; any other byte is escaped.
        const size_t length = d88::utf8SequenceAt(reinterpret_cast<const uint8_t*>(bytes.data()) + i, bytes.size() - i);
        // Bytes below 0x80 were dealt with above, so a sequence starting here needs at least two
        // bytes to be valid.
        const bool valid = length > 1;
        if (valid) {
            out += bytes.substr(i, length);
            i += length;
        } else {
            // Only this one byte is given up; decoding starts afresh at the next, so a valid
            // character after a stray byte is kept.
            escapeByte(byte);
            ++i;
        }
    }
    return out;
}

// Sizes and positions are in SVG user units, which equal pixels here because the viewBox matches
// the width and height.
constexpr int32_t kCellWidth = 40;
constexpr int32_t kCellHeight = 20;
constexpr int32_t kRowHeight = 24;
constexpr int32_t kLeft = 96;                  // the first cell column
constexpr int32_t kTop = 84;                   // the first row
constexpr int32_t kHeadGap = 16;               // between the two heads
constexpr int32_t kWidth = 560;

// Cells are 4 apart, with the head gap added from column 2 on: columns 0 to 3 start at 96, 140,
// 200 and 244.
int32_t cellX(int32_t column)
{
    return kLeft + column * (kCellWidth + 4) + (column >= 2 ? kHeadGap : 0);
}

// x and y are the cell's top left corner. title goes in unescaped, so it must already be fit for
// XML; an empty one leaves the element out.
std::string svgCell(int32_t x, int32_t y, const ClusterFacts& facts, const std::string& title)
{
    const Look& look = lookOf(facts);
    std::string label = cellText(facts);
    // The padding of cellText serves a terminal's columns; here the label is centred by its
    // anchor, so "05 " becomes "05" and " . " becomes ".".
    while (!label.empty() && label.back() == ' ')
        label.pop_back();
    while (!label.empty() && label.front() == ' ')
        label.erase(0, 1);
    // The group makes the title apply to the rectangle and the label alike, so hovering over
    // either shows it.
    std::string out = "<g>";
    if (!title.empty())
        out += "<title>" + title + "</title>";
    out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
           std::to_string(kCellWidth) + "\" height=\"" + std::to_string(kCellHeight) +
           "\" fill=\"" + look.fill + "\" stroke=\"#555555\" stroke-width=\"" +
           (facts.state == ClusterState::End ? "2" : "0.5") + "\"/>";
    // y is the text's baseline, 15 down in a cell 20 high, and x is the cell's middle.
    out += "<text x=\"" + std::to_string(x + kCellWidth / 2) + "\" y=\"" + std::to_string(y + 15) +
           "\" text-anchor=\"middle\" fill=\"" + look.ink + "\">" + xmlText(label) + "</text></g>\n";
    return out;
}

// What a cell's <title> says: "cluster 50, track 41, sectors 9-16, files
// 0A 0B, link 51, shared".
std::string cellTitle(const ClusterFacts& facts, const Words& words)
{
    std::string files;
    for (int32_t n : facts.files)
        files += (files.empty() ? "" : " ") + hex2(n);
    return words(Say::CellTitle, {facts.cluster, facts.track, facts.firstSector, facts.firstSector + 7,
                                  files.empty() ? words(Say::CellNoFiles) : files, facts.link,
                                  words.state(facts.state)});
}

// text is not escaped here: callers pass catalogue words, numbers or names already through
// xmlText. extra must begin with a space, as it directly follows the quote that closes y.
std::string svgText(int32_t x, int32_t y, const std::string& text, const char* extra = "")
{
    return "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"" + extra + ">" +
           text + "</text>\n";
}

}  // namespace

std::string mapSvg(const DiskMap& map, const std::string& imageName, int32_t disk,
                   const std::string& diskName, const Words& words)
{
    // Built before anything is drawn because the number of entries sets the picture's height.
    const std::vector<LegendEntry> entries = legend(words);
    // The rows take 39 * 24 = 936, so the legend starts at 84 + 936 + 16 = 1036; with eight
    // entries the height is 1036 + 192 + 40 = 1268.
    const int32_t legendTop = kTop + kCylinders * kRowHeight + 16;
    const int32_t height = legendTop + static_cast<int32_t>(entries.size()) * kRowHeight + 40;
    // The names are escaped before they enter the heading. It is then used twice, in the title and
    // as visible text, and must not be escaped again.
    const std::string heading =
        words(Say::PictureHeading, {xmlText(imageName), disk, xmlText(shownName(diskName, false))});
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
                      std::to_string(kWidth) + "\" height=\"" + std::to_string(height) +
                      "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(height) +
                      "\" font-family=\"monospace\" font-size=\"13\">\n"
                      "<title>" + words(Say::PictureTitle, {heading}) + "</title>\n"
                      "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    out += svgText(10, 22, heading, " font-size=\"15\" font-weight=\"bold\"");
    out += svgText(10, 42, words(Say::PictureSubtitle));
    out += svgText(cellX(0), 60, words(Say::PictureHead0)) + svgText(cellX(2), 60, words(Say::PictureHead1));
    // Even columns hold a track's first cluster, odd ones its second.
    for (int32_t k = 0; k < kClustersPerRow; ++k)
        out += svgText(cellX(k) + kCellWidth / 2, 76, k % 2 == 0 ? "1-8" : "9-16",
                       " text-anchor=\"middle\" font-size=\"11\" fill=\"#888888\"");
    out += svgText(10, 76, words(Say::PictureCylinder));
    for (int32_t cylinder = 1; cylinder <= kCylinders; ++cylinder) {
        const int32_t y = kTop + (cylinder - 1) * kRowHeight;
        out += svgText(kLeft - 26, y + 15, std::to_string(cylinder), " text-anchor=\"end\"");
        // Four clusters per cylinder, counted from 1: cylinder 1 starts at cluster 1, cylinder 39
        // at 153.
        const int32_t first = (cylinder - 1) * kClustersPerRow + 1;
        for (int32_t k = 0; k < kClustersPerRow; ++k) {
            // Cluster n is looked up at index n - 1. If the map has fewer clusters, the cell is
            // left out but the row keeps its labels.
            const size_t at = static_cast<size_t>(first + k - 1);
            if (at < map.clusters.size())
                out += svgCell(cellX(k), y, map.clusters[at], cellTitle(map.clusters[at], words));
        }
        // The row's cluster range in hex, "99-9C" for cylinder 39.
        out += svgText(cellX(3) + kCellWidth + 12, y + 15,
                       hex2(first) + "-" + hex2(first + kClustersPerRow - 1), " fill=\"#888888\"");
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const int32_t y = legendTop + static_cast<int32_t>(i) * kRowHeight;
        // The sample stands for no real cluster, so it gets no hover text.
        out += svgCell(10, y, entries[i].sample, "");
        out += svgText(10 + kCellWidth + 10, y + 15, entries[i].meaning);
    }
    out += svgText(10, legendTop + static_cast<int32_t>(entries.size()) * kRowHeight + 16,
                   words.stateCounts(map));
    out += "</svg>\n";
    return out;
}

}  // namespace info
