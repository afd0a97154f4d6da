// names.cpp -- the identifier of every kind the library gives, and the
// flags of a track; see d88/files.h.

#include "d88/files.h"

namespace d88 {

// Maps the library's enum values to fixed identifier strings and derives a track's flags from its
// summary. The enum type of the argument picks the overload, and each one returns a pointer to a
// string literal, which lives as long as the program and must not be freed. The switches over
// enums have no default case, so a compiler that checks them can report an enumerator left
// unlisted. A value outside the listed ones reaches the final return and gives a question mark,
// never null.
const char* name(LinkKind kind)
{
    switch (kind) {
    case LinkKind::Empty: return "empty_cluster";
    case LinkKind::EndMark: return "end_mark";
    // The text departs from the enumerator's name, which keeps it apart from the out_of_range that
    // NameFault::OutOfRange gives.
    case LinkKind::OutOfRange: return "invalid_link";
    case LinkKind::Loop: return "loop";
    case LinkKind::Next: return "next";
    }
    return "?";
}

const char* name(NameFault fault)
{
    switch (fault) {
    case NameFault::None: return "none";
    case NameFault::NotNumbered: return "not_numbered";
    case NameFault::OutOfRange: return "out_of_range";
    }
    return "?";
}

const char* name(ClusterState state)
{
    switch (state) {
    // CheckKind::Unreadable gives the same text, so an identifier is unambiguous only together
    // with its kind.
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

const char* name(SideRule rule)
{
    switch (rule) {
    case SideRule::TwoSided: return "two_sided";
    case SideRule::SingleSided: return "single_sided";
    case SideRule::Other: return "other";
    }
    return "?";
}

const char* name(TrackFlag flag)
{
    switch (flag) {
    case TrackFlag::ChMismatch: return "ch_mismatch";
    case TrackFlag::DuplicateIds: return "duplicate_ids";
    case TrackFlag::MixedSizeCodes: return "mixed_size_codes";
    case TrackFlag::CutShort: return "cut_short";
    }
    return "?";
}

const char* name(Fit fit)
{
    switch (fit) {
    case Fit::Fits: return "fits";
    case Fit::Partly: return "partly";
    case Fit::No: return "no";
    }
    return "?";
}

const char* name(GapKind kind)
{
    switch (kind) {
    case GapKind::None: return "none";
    case GapKind::NoDataTracks: return "no_data_tracks";
    case GapKind::SingleSided: return "single_sided";
    case GapKind::MixedSizes: return "mixed_sizes";
    case GapKind::SectorSize: return "sector_size";
    case GapKind::SectorCount: return "sector_count";
    case GapKind::Numbering: return "numbering";
    case GapKind::OtherSide: return "other_side";
    case GapKind::NothingWhole: return "nothing_whole";
    case GapKind::Missing: return "missing";
    }
    return "?";
}

const char* name(RefusalKind kind)
{
    switch (kind) {
    case RefusalKind::NoFile: return "no_file";
    case RefusalKind::NoEndMark: return "no_end_mark";
    case RefusalKind::ShortCluster: return "short_cluster";
    case RefusalKind::TooLarge: return "too_large";
    // planFile refuses with this kind when the length matches the chain's present form but bytes
    // past the last cluster aren't zeros.
    case RefusalKind::TailNotZero: return "past_cluster";
    case RefusalKind::NeedsClusters: return "needs_clusters";
    case RefusalKind::NotEnoughFree: return "not_enough_free";
    case RefusalKind::Conflict: return "conflict";
    }
    return "?";
}

const char* name(CheckKind kind)
{
    switch (kind) {
    case CheckKind::Ok: return "ok";
    case CheckKind::Unreadable: return "unreadable";
    case CheckKind::NotAsPlanned: return "not_as_planned";
    case CheckKind::OtherChanged: return "other_changed";
    case CheckKind::Unplaced: return "unplaced";
    }
    return "?";
}

// Takes a plain number, so the default case covers whatever isn't listed. The value is compared
// whole, with no bits masked off: 0x10 gives 2DD, 0x11 gives unknown.
const char* mediaName(int32_t mediaType)
{
    switch (mediaType) {
    case 0x00: return "2D";
    case 0x10: return "2DD";
    case 0x20: return "2HD";
    case 0x30: return "1D";
    case 0x40: return "1DD";
    default: return "unknown";
    }
}

// The tests are independent, so one track can carry several flags. They are appended in a fixed
// order, and a track with none gives an empty vector.
std::vector<TrackFlag> trackFlags(const TrackSummary& summary, int32_t track, bool singleSided)
{
    std::vector<TrackFlag> flags;
    const SideRule rule = sideRule(summary, track);
    // On a single-sided disk both the TwoSided and the SingleSided rule pass and only Other is
    // flagged; on any other disk SingleSided is flagged too.
    if (singleSided ? rule == SideRule::Other : rule != SideRule::TwoSided)
        flags.push_back(TrackFlag::ChMismatch);
    if (summary.duplicateIds)
        flags.push_back(TrackFlag::DuplicateIds);
    if (summary.mixedSizes)
        flags.push_back(TrackFlag::MixedSizeCodes);
    if (summary.cutShort)
        flags.push_back(TrackFlag::CutShort);
    return flags;
}

}  // namespace d88
