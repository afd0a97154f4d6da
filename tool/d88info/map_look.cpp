// map_look.cpp -- what the text map and the picture both draw: the look of a
// cell, its text, the legend; see map.h.

#include "d88info/map.h"

#include <cstdio>

using namespace d88;

namespace info {

namespace {

// Settles how a cluster's cell looks and reads, for the text map and the picture alike. lookOf
// chooses the colours and cellText the three characters, both from the same facts. A cluster in
// state File or End is coloured by its owner's number, while other states have one fixed look
// each. legend supplies made-up facts instead of finished cells, so its samples pass through the
// same two functions as the real clusters and follow them when they change.
constexpr Look kFileLooks[] = {
    {"32", "#4e9a06", "#ffffff"}, {"34", "#3465a4", "#ffffff"}, {"35", "#75507b", "#ffffff"},
    {"36", "#06989a", "#ffffff"}, {"92", "#8ae234", "#000000"}, {"94", "#729fcf", "#000000"},
    {"95", "#ad7fa8", "#000000"}, {"96", "#34e2e2", "#000000"},
};
constexpr int32_t kFileLookCount = sizeof kFileLooks / sizeof kFileLooks[0];

// File numbers count from 1: file 1 takes entry 0 and file 9 wraps round to it again. A 0 would
// give the index -1, since the remainder is signed.
const Look& fileLook(int32_t file)
{
    return kFileLooks[(file - 1) % kFileLookCount];
}

// The look of a state that is not drawn in its file's colour.
const Look& stateLook(ClusterState state)
{
    // Static, because the function returns references to them.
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
    // lookOf handles File and End itself, so from there only Free arrives here.
    default: return free;
    }
}

}  // namespace

// files must not be empty for File and End, as front() is read unchecked.
const Look& lookOf(const ClusterFacts& facts)
{
    if (facts.state == ClusterState::File || facts.state == ClusterState::End)
        return fileLook(facts.files.front());
    return stateLook(facts.state);
}

std::string cellText(const ClusterFacts& facts)
{
    if (facts.files.empty()) {
        switch (facts.state) {
        case ClusterState::Unreadable: return " ? ";
        case ClusterState::Orphan: return " o ";
        default: return " . ";
        }
    }
    char mark = ' ';
    switch (facts.state) {
    case ClusterState::Unreadable: mark = '?'; break;
    case ClusterState::Broken: mark = '!'; break;
    case ClusterState::Shared: mark = '*'; break;
    case ClusterState::End: mark = ']'; break;
    default: break;
    }
    // Always three characters, which keeps the columns aligned: file 10 in a shared cluster gives
    // "0A*", in a plain one "0A " with a blank mark.
    return hex2(facts.files.front()) + mark;
}

std::string hex2(int32_t value)
{
    char text[4];
    // The mask keeps the result at two digits, dropping higher bits; the last cluster, 156, still
    // fits as "9C".
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value & 0xFF));
    return text;
}

std::vector<LegendEntry> legend(const Words& words)
{
    constexpr int32_t kSampleFile = 5;
    const auto sample = [](ClusterState state, bool owned) {
        ClusterFacts facts;
        facts.state = state;
        if (owned)
            facts.files = {kSampleFile};
        return facts;
    };
    // Unreadable has two entries because cellText draws it in two ways: "05?" when a chain reaches
    // the cluster, " ? " when none does.
    return {
        {sample(ClusterState::File, true), words(Say::LegendFile, {kSampleFile})},
        {sample(ClusterState::End, true), words(Say::LegendEnd)},
        {sample(ClusterState::Shared, true), words(Say::LegendShared)},
        {sample(ClusterState::Broken, true), words(Say::LegendBroken)},
        {sample(ClusterState::Unreadable, true), words(Say::LegendUnreadable)},
        {sample(ClusterState::Unreadable, false), words(Say::LegendUnreadableFree)},
        {sample(ClusterState::Free, false), words(Say::LegendFree)},
        {sample(ClusterState::Orphan, false), words(Say::LegendOrphan)},
    };
}

}  // namespace info
