// map.h -- the map of a disk's clusters for people to look at: text for a
// terminal, with colour or without (map_text.cpp), and a standalone SVG
// picture (map_svg.cpp). The facts come from mapClusters (d88/files.h);
// these files only draw them.
//
// Both show the 156 clusters by place on the disk: one row per cylinder 1 to
// 39, its two tracks side by side (head 0, then head 1), each track's two
// clusters (sectors 1-8, then 9-16). A cell shows the file number that owns
// the cluster (the lowest of those whose chains reach it) with a mark for its
// state, or a mark alone for a cluster no chain reaches, so the map reads
// the same without colour.

#ifndef D88_TOOL_D88INFO_MAP_H
#define D88_TOOL_D88INFO_MAP_H

#include "d88/files.h"
#include "d88/words.h"

#include <cstdint>
#include <string>
#include <vector>

namespace info {

std::string mapText(const d88::DiskMap& map, int32_t disk, bool colour, const d88::Words& words);
/*
     The map of disk as lines of text, each ending in '\n': a blank line, a
   heading, a row per cylinder, a legend and a count of the clusters in each
   state. With colour, each cell and legend sample is wrapped in ANSI SGR
   escapes (a colour per file, one per other state); without, the text
   holds no escape at all.
*/

std::string mapSvg(const d88::DiskMap& map, const std::string& imageName, int32_t disk,
                   const std::string& diskName, const d88::Words& words);
/*
     The same map as a standalone SVG 1.1 document in UTF-8: a title naming
   the image, the disk and the name in its header, a cell per cluster with a
   <title> (cluster, track, sectors, files, link byte, state) that a browser
   shows on hover, the colours of the text map, a legend and the counts.
   imageName is taken as bytes: what is not valid UTF-8 text (and every
   control byte) is written as \xNN; diskName is Shift_JIS, decoded as
   shownName (report.h) decodes it; the rest is escaped for XML.
*/

// ---- What both draw (map_look.cpp) ----

constexpr int32_t kCylinders = 39;      // cylinders 1-39 hold tracks 2-79
constexpr int32_t kClustersPerRow = 4;  // two tracks of two clusters

// How a file's cells and each other state look, on a terminal and in SVG.
struct Look {
    const char* sgr;   // ANSI SGR parameters
    const char* fill;  // SVG cell colour
    const char* ink;   // SVG text colour
};

const Look& lookOf(const d88::ClusterFacts& facts);

// What a cell shows: the owner in hex and the state's mark, three characters.
std::string cellText(const d88::ClusterFacts& facts);

// A number as two hex digits: "0A".
std::string hex2(int32_t value);

// The legend: a sample cell of each kind and what it means, in state order.
struct LegendEntry {
    d88::ClusterFacts sample;
    std::string meaning;
};

std::vector<LegendEntry> legend(const d88::Words& words);

}  // namespace info

#endif
