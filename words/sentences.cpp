// sentences.cpp -- the sentences that the files library's facts make: the
// layout verdict and its reason, chain ends, track flags, cluster states, a
// plan's lines, refusals and checks; see d88/words.h.

#include "d88/words.h"

#include <algorithm>
#include <utility>

namespace d88 {

namespace {

// Numbers as runs of consecutive ones, each a text: "10-11", "14".
std::vector<std::string> runsOf(const std::vector<int32_t>& numbers)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        out.push_back(j > i ? std::to_string(numbers[i]) + "-" + std::to_string(numbers[j])
                            : std::to_string(numbers[i]));
        i = j + 1;
    }
    return out;
}

// The first `count` of runs as a list, "10-11, 14", ending in ", ..." when
// there are more.
std::string listOf(const Words& words, const std::vector<std::string>& runs, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count && i < runs.size(); ++i)
        text = text.empty() ? runs[i] : words(Say::ListAnd, {text, runs[i]});
    return count < runs.size() ? words(Say::ListCut, {text}) : text;
}

// One clause of what is missing: the tracks not found (tracks true), or the
// sectors one track lacks, with its numbers as runs.
struct MissingClause {
    bool tracks = false;
    int32_t track = 0;
    size_t count = 0;  // tracks not found
    std::vector<std::string> runs;

    // The clause with the first `shown` of its runs.
    std::string text(const Words& words, size_t shown) const
    {
        const std::string list = listOf(words, runs, shown);
        return tracks ? words(Say::MissingTracks, {list, count}) : words(Say::MissingSectors, {track, list});
    }
};

// Clusters as d88insert lists them, in hex: "27 28".
std::string clusterList(const std::vector<int32_t>& clusters)
{
    std::string text;
    for (int32_t a : clusters) {
        text += text.empty() ? "" : " ";
        // The high digit comes first, then the low one: 39 is 0x27, so it gives "2" and "7". Only
        // the low eight bits are shown, so a cluster number above 255 would lose its upper part.
        text += "0123456789ABCDEF"[(a >> 4) & 0xF];
        text += "0123456789ABCDEF"[a & 0xF];
    }
    return text;
}

// A long list of what is missing is cut after about this many characters.
constexpr size_t kMaxReasonText = 120;

// The characters of UTF-8 text (its bytes, for ASCII).
size_t characters(const std::string& text)
{
    size_t count = 0;
    for (char ch : text)
        count += (static_cast<unsigned char>(ch) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// The clause with as many of its runs as fit in kMaxReasonText characters,
// and at least one: never empty.
std::string shortened(const Words& words, const MissingClause& clause)
{
    std::string text = clause.text(words, 1);
    for (size_t shown = 2; shown < clause.runs.size(); ++shown) {
        std::string longer = clause.text(words, shown);
        if (characters(longer) > kMaxReasonText)
            break;
        text = std::move(longer);
    }
    return text;
}

}  // namespace

std::string Words::verdict(Fit fit) const
{
    switch (fit) {
    case Fit::Fits: return (*this)(Say::VerdictFits);
    case Fit::Partly: return (*this)(Say::VerdictPartly);
    case Fit::No: break;
    }
    return (*this)(Say::VerdictNo);
}

std::string Words::layoutReason(const LayoutGap& gap) const
{
    const Words& words = *this;
    switch (gap.kind) {
    case GapKind::None: return "";
    case GapKind::NoDataTracks: return words(Say::GapNoDataTracks);
    case GapKind::SingleSided: return words(Say::GapSingleSided);
    case GapKind::MixedSizes: return words(Say::GapMixedSizes);
    case GapKind::SectorSize: {
        // The size code is a byte of the image: 128 << N is bounded for any.
        const uint64_t bytes = uint64_t{128} << std::min(gap.sizeCode, 30);
        const std::string media = mediaName(gap.mediaType);
        return media == "unknown" ? words(Say::GapSectorSize, {gap.records, bytes})
                                  : words(Say::GapSectorSizeMedia, {gap.records, bytes, media});
    }
    case GapKind::SectorCount: return words(Say::GapSectorCount, {gap.records});
    case GapKind::Numbering: return words(Say::GapNumbering, {gap.lowestR, gap.highestR});
    case GapKind::OtherSide: return words(Say::GapOtherSide);
    case GapKind::NothingWhole: return words(Say::GapNothingWhole);
    case GapKind::Missing: break;
    }
    std::vector<MissingClause> clauses;
    if (!gap.absent.empty())
        clauses.push_back({true, 0, gap.absent.size(), runsOf(gap.absent)});
    for (const auto& [track, lacking] : gap.partial)
        clauses.push_back({false, track, 0, runsOf(lacking)});
    std::string reason;
    for (size_t i = 0; i < clauses.size(); ++i) {
        const std::string part = clauses[i].text(words, clauses[i].runs.size());
        if (characters(reason) + characters(part) > kMaxReasonText) {
            if (reason.empty()) {
                // The first clause alone is over the cut: it is cut inside,
                // between its runs, so that the reason is never empty.
                reason = shortened(words, clauses[i]);
                if (i + 1 == clauses.size())
                    break;
            }
            reason = words(Say::ReasonCut, {reason});
            break;
        }
        reason = reason.empty() ? part : words(Say::ReasonAnd, {reason, part});
    }
    return reason;
}

// An empty reason means there is nothing to explain, and the bare verdict is given.
std::string Words::layoutVerdict(const Layout& layout) const
{
    const std::string reason = layoutReason(layout.gap);
    return reason.empty() ? verdict(layout.fit) : (*this)(Say::VerdictWithReason, {verdict(layout.fit), reason});
}

std::string Words::notImageReason(const ImageLook& look) const
{
    const Words& words = *this;
    switch (look.kind) {
    case ImageKind::D88: return "";
    case ImageKind::Zip: return words(Say::NotImageZip);
    case ImageKind::Lha: return words(Say::NotImageLha);
    case ImageKind::Cabinet: return words(Say::NotImageCabinet);
    case ImageKind::SevenZip: return words(Say::NotImage7z);
    case ImageKind::Gzip: return words(Say::NotImageGzip);
    case ImageKind::Xz: return words(Say::NotImageXz);
    case ImageKind::Bzip2: return words(Say::NotImageBzip2);
    case ImageKind::Tar: return words(Say::NotImageTar);
    case ImageKind::Png: return words(Say::NotImagePng);
    case ImageKind::Jpeg: return words(Say::NotImageJpeg);
    case ImageKind::Text: return words(Say::NotImageText);
    case ImageKind::SizePastFile: return words(Say::NotImageSize, {look.sizeField, look.fileSize});
    case ImageKind::EmptyHeader: return words(Say::NotImageEmptyHeader);
    case ImageKind::TrackTable: break;
    }
    return words(Say::NotImageTrackTable);
}

std::string Words::notImage(const ImageLook& look) const
{
    return look.d88() ? "" : (*this)(Say::NotAnImage, {notImageReason(look)});
}

// Next isn't an end of a chain, so it leaves the switch for the empty string, unlike the last
// cases of the neighbouring functions, which have a sentence.
std::string Words::chainEnd(const ChainEnd& end) const
{
    switch (end.kind) {
    case LinkKind::EndMark: return (*this)(Say::EndMark, {end.link});
    case LinkKind::OutOfRange: return (*this)(Say::EndInvalidLink, {end.cluster, end.link});
    case LinkKind::Loop: return (*this)(Say::EndLoop, {end.cluster, end.link});
    case LinkKind::Empty: return (*this)(Say::EndEmptyCluster, {end.cluster});
    case LinkKind::Next: break;
    }
    return "";
}

std::string Words::trackFlag(TrackFlag flag) const
{
    switch (flag) {
    case TrackFlag::ChMismatch: return (*this)(Say::FlagChMismatch);
    case TrackFlag::DuplicateIds: return (*this)(Say::FlagDuplicateIds);
    case TrackFlag::MixedSizeCodes: return (*this)(Say::FlagMixedSizeCodes);
    case TrackFlag::CutShort: break;
    }
    return (*this)(Say::FlagCutShort);
}

std::string Words::state(ClusterState state) const
{
    switch (state) {
    case ClusterState::Unreadable: return (*this)(Say::StateUnreadable);
    case ClusterState::Broken: return (*this)(Say::StateBroken);
    case ClusterState::Shared: return (*this)(Say::StateShared);
    case ClusterState::End: return (*this)(Say::StateEnd);
    case ClusterState::File: return (*this)(Say::StateFile);
    case ClusterState::Free: return (*this)(Say::StateFree);
    case ClusterState::Orphan: break;
    }
    return (*this)(Say::StateOrphan);
}

// Lists every state in enumerator order, those with a count of zero included.
std::string Words::stateCounts(const DiskMap& map) const
{
    std::string line;
    for (int32_t s = 0; s < kClusterStates; ++s) {
        // The cast needs the enumerators to run from 0 without gaps and counts to be indexed in
        // the same order. A new state must also get a case in state(), or it would be worded as
        // Orphan.
        const std::string count = (*this)(Say::StateCount, {state(static_cast<ClusterState>(s)), map.counts[s]});
        line = line.empty() ? count : (*this)(Say::ListAnd, {line, count});
    }
    return line;
}

std::string Words::refusal(const Refusal& refusal) const
{
    const Words& words = *this;
    switch (refusal.kind) {
    case RefusalKind::NoFile: return words(Say::RefusedNoFile);
    case RefusalKind::ShortCluster:
        if (refusal.end.kind == LinkKind::EndMark)
            return words(Say::RefusedShortCluster, {refusal.cluster});
        return words(Say::RefusedShortClusterNoEnd, {refusal.cluster, chainEnd(refusal.end)});
    case RefusalKind::NoEndMark:
        switch (refusal.end.kind) {
        case LinkKind::Empty: return words(Say::RefusedEmptyCluster, {refusal.end.cluster});
        case LinkKind::OutOfRange: return words(Say::RefusedInvalidLink, {refusal.end.cluster, refusal.end.link});
        default: return words(Say::RefusedLoop, {refusal.end.cluster, refusal.end.link});
        }
    case RefusalKind::TooLarge: return words(Say::RefusedTooLarge);
    case RefusalKind::TailNotZero: return words(Say::RefusedPastCluster, {refusal.endMark});
    case RefusalKind::NeedsClusters: return words(Say::RefusedNeedsClusters, {refusal.needed, refusal.held});
    case RefusalKind::NotEnoughFree:
        return words(Say::RefusedNotEnoughFree, {refusal.needed, refusal.held, refusal.free});
    case RefusalKind::Conflict: break;
    }
    return words(Say::RefusedConflict, {refusal.number, refusal.other, refusal.cluster});
}

std::string Words::checkFailure(const InsertCheck& check) const
{
    switch (check.kind) {
    case CheckKind::Ok: return "";
    case CheckKind::Unreadable: return (*this)(Say::CheckUnreadable);
    case CheckKind::NotAsPlanned: return (*this)(Say::CheckNotAsPlanned, {check.number});
    case CheckKind::OtherChanged: return (*this)(Say::CheckOtherChanged, {check.number});
    case CheckKind::Unplaced: break;
    }
    return (*this)(Say::CheckUnplaced, {check.number});
}

std::string Words::takenAs(const std::string& shown, const EditedName& edited) const
{
    return edited.taken() && edited.renamed ? (*this)(Say::TakenAs, {shown, edited.number}) : "";
}

std::string Words::leftOut(const std::string& shown, const std::string& name, NameFault fault) const
{
    switch (fault) {
    case NameFault::None: return "";
    case NameFault::NotNumbered: return (*this)(Say::LeftOut, {shown, (*this)(Say::LeftOutNotNumbered)});
    case NameFault::OutOfRange: break;
    }
    // The three digits the name begins with, as it spells them.
    return (*this)(Say::LeftOut, {shown, (*this)(Say::LeftOutOutOfRange, {name.substr(0, 3)})});
}

// Lines about single files are gathered as pairs of number and text, sorted, and only then worded
// with their heading. Changes to other files and conflicts follow, outside the sort.
std::vector<Words::Line> Words::planLines(const InsertPlan& plan, const std::vector<UnreadFile>& unread) const
{
    const Words& words = *this;
    std::vector<std::pair<int32_t, std::string>> byNumber;
    for (const FilePlan& file : plan.files) {
        // Made unsigned so that it compares with stored.size() without mixing signs.
        const auto length = static_cast<uint64_t>(file.length);
        std::string text = words(Say::PlannedInto, {length, file.clusters.size()});
        // Stored data longer than the file counts as padding: a length of 1000 stored as 1024
        // bytes gives 24. The test also keeps the unsigned subtraction from wrapping round.
        if (file.stored.size() > length)
            text = words(Say::PlannedPadded, {text, file.stored.size() - length});
        // Each of these steps wraps the text so far as the first argument of the next sentence, so
        // their order is the order in which padding, taken and dropped clusters are told.
        if (!file.allocated.empty())
            text = words(Say::PlannedTook, {text, clusterList(file.allocated)});
        if (!file.dropped.empty())
            text = words(Say::PlannedDropped, {text, clusterList(file.dropped), file.dropped.size()});
        byNumber.emplace_back(file.number, text);
        // The warning is a second entry under the same number, placed straight after the file's
        // own line.
        if (file.garbled)
            byNumber.emplace_back(file.number, words(Say::WarningUtf8));
    }
    // Conflicts are held back for the end, since they concern two files and have no single place
    // in the order.
    for (const Refusal& refused : plan.refusals)
        if (refused.kind != RefusalKind::Conflict)
            byNumber.emplace_back(refused.number, words(Say::Refused, {refusal(refused)}));
    for (const UnreadFile& file : unread)
        byNumber.emplace_back(file.number, words(Say::Refused, {words(Say::CantRead, {file.path, file.reason})}));
    // The sort must be stable and looks at the number alone: entries with equal numbers keep the
    // order they were added in, so a warning stays behind the line it belongs to.
    std::stable_sort(byNumber.begin(), byNumber.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<Line> lines;
    for (const auto& [number, text] : byNumber)
        lines.push_back({words(Say::FileLine, {number, text}), false});
    // With even one unread file, the changes to other files aren't listed. patchLines passes no
    // unread list, so it relies on the parameter's default.
    if (unread.empty())
        for (const SharedChange& change : plan.shared)
            lines.push_back({words(Say::ChangesToo, {change.number, change.cluster, change.by}), false});
    // Conflicts come last, with the flag true and no file heading.
    for (const Refusal& refused : plan.refusals)
        if (refused.kind == RefusalKind::Conflict)
            lines.push_back({words(Say::Refused, {refusal(refused)}), true});
    return lines;
}

}  // namespace d88
