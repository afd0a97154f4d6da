// map.h -- the map of a disk's clusters for people to look at: text for a
// terminal, with colour or without, and a standalone SVG picture. The facts
// come from mapClusters (d88/files.h); this file only draws them.
//
// Both show the 156 clusters by place on the disk: one row per cylinder 1 to
// 39, its two tracks side by side (head 0, then head 1), each track's two
// clusters (sectors 1-8, then 9-16). A cell shows the file number that owns
// the cluster (the lowest of those whose chains reach it) with a mark for its
// state, or a mark alone for a cluster no chain reaches, so the map reads
// the same without colour.

#ifndef D88_TOOL_MAP_H
#define D88_TOOL_MAP_H

#include "d88/files.h"

#include <cstdint>
#include <string>

const char* stateName(d88::ClusterState state);
/*
     The state's name as the JSON, the legends and the SVG titles give it:
   "unreadable", "broken", "shared", "end", "file", "free", "orphan".
*/

std::string mapText(const d88::DiskMap& map, int32_t disk, bool colour);
/*
     The map of disk as lines of text, each ending in '\n': a blank line, a
   heading, a row per cylinder, a legend and a count of the clusters in each
   state. With colour, each cell and legend sample is wrapped in ANSI SGR
   escapes (a colour per file, one per other state); without, the text
   holds no escape at all.
*/

std::string mapSvg(const d88::DiskMap& map, const std::string& imageName, int32_t disk,
                   const std::string& diskName);
/*
     The same map as a standalone SVG 1.1 document in UTF-8: a title naming
   the image, the disk and the name in its header, a cell per cluster with a
   <title> (cluster, track, sectors, files, link byte, state) that a browser
   shows on hover, the colours of the text map, a legend and the counts.
   imageName and diskName are taken as bytes: what is not valid UTF-8 text
   (and every control byte) is written as \xNN, and the rest is escaped for
   XML.
*/

#endif
