// map_text.cpp -- the map of a disk as text for a terminal; see map.h.

#include "d88info/map.h"

#include <cstdio>

using namespace d88;

namespace info {

namespace {

// Builds the map as one string: headings, a row per cylinder, the legend and the counts. Map cells
// and legend samples alike go through painted, which alone adds escapes, so switching colour off
// leaves the visible text and its columns the same.
std::string painted(const std::string& text, const Look& look, bool colour)
{
    return colour ? "\x1b[" + std::string(look.sgr) + "m" + text + "\x1b[0m" : text;
}

}  // namespace

std::string mapText(const DiskMap& map, int32_t disk, bool colour, const Words& words)
{
    std::string out = "\n" + words(Say::MapHeading, {disk}) + "\n" + words(Say::MapColumns) + "\n" +
                      words(Say::MapSectors) + "\n";
    for (int32_t cylinder = 1; cylinder <= kCylinders; ++cylinder) {
        char label[16];
        std::snprintf(label, sizeof label, "  %8d  ", static_cast<int>(cylinder));
        out += label;
        const int32_t first = (cylinder - 1) * kClustersPerRow + 1;
        for (int32_t k = 0; k < kClustersPerRow; ++k) {
            // Clusters count from 1 and the vector from 0: cylinder 2 starts at cluster 5, index
            // 4. A cluster past the end prints no cell.
            const size_t at = static_cast<size_t>(first + k - 1);
            if (at < map.clusters.size())
                out += painted(cellText(map.clusters[at]), lookOf(map.clusters[at]), colour);
            // The wider gap parts the two heads and sets off the cluster range.
            out += k == 1 || k == 3 ? "   " : " ";
        }
        out += hex2(first) + "-" + hex2(first + kClustersPerRow - 1) + "\n";
    }
    for (const LegendEntry& entry : legend(words))
        out += "  " + painted(cellText(entry.sample), lookOf(entry.sample), colour) + " " + entry.meaning + "\n";
    out += "  " + words.stateCounts(map) + "\n";
    return out;
}

}  // namespace info
