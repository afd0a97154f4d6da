// patch_sentences.cpp -- the sentences that the patch library's facts make:
// why a patch file, a BPS or an IPS patch can't be used, why no patch is
// made and what one holds, why a disk doesn't take a patch and the lines of
// its plan; see d88/words.h.

#include "d88/patch.h"
#include "d88/words.h"

namespace d88 {

// Turns fault codes and result records into text by choosing a Say entry and passing its arguments
// to the Words call operator. The fault functions give an empty string for None, and their
// switches have no default: the last enumerator breaks out to the return after the switch. Short
// sentences become arguments of longer ones, so bpsFault feeds mismatch and mismatch feeds
// patchLines. In the functions that build lines, a text headed by a file or a sector carries false
// and the others carry true.
std::string Words::patchFault(const PatchRead& read) const
{
    const Words& words = *this;
    switch (read.fault) {
    case PatchFault::None: return "";
    case PatchFault::NotPatch: return words(Say::PatchNotPatch);
    case PatchFault::Version: return words(Say::PatchVersion, {read.version});
    case PatchFault::Cut: return words(Say::PatchCut);
    case PatchFault::PatchCrc: return words(Say::PatchDamaged);
    case PatchFault::TooLarge: return words(Say::PatchTooLarge, {kMostPatchBody});
    case PatchFault::Body: return words(Say::PatchBody);
    case PatchFault::NoDeflate: break;
    }
    return words(Say::PatchNoDeflate);
}

std::string Words::bpsFault(BpsFault fault) const
{
    const Words& words = *this;
    switch (fault) {
    case BpsFault::None: return "";
    case BpsFault::NotBps: return words(Say::BpsNotBps);
    case BpsFault::Cut: return words(Say::BpsCut);
    case BpsFault::PatchCrc: return words(Say::BpsDamaged);
    case BpsFault::SourceLength: return words(Say::BpsSourceLength);
    case BpsFault::SourceCrc: return words(Say::BpsSourceCrc);
    case BpsFault::TooLarge: return words(Say::BpsTooLarge);
    case BpsFault::BadAction: return words(Say::BpsBadAction);
    case BpsFault::TargetCrc: break;
    }
    return words(Say::BpsTargetCrc);
}

std::string Words::ipsFault(IpsFault fault) const
{
    switch (fault) {
    case IpsFault::None: return "";
    case IpsFault::NotIps: return (*this)(Say::IpsNotIps);
    case IpsFault::Cut: return (*this)(Say::IpsCut);
    case IpsFault::TooLarge: break;
    }
    return (*this)(Say::IpsTooLarge);
}

std::string Words::sectorLine(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n, const std::string& text) const
{
    return (*this)(Say::SectorLine, {track, c, h, r, n, text});
}

// The kind decides which other members are read: number for the file kinds, track for Layout, and
// the nested refusal for Refused.
std::string Words::createFault(const CreateFault& fault) const
{
    const Words& words = *this;
    switch (fault.kind) {
    case CreateFaultKind::None: return "";
    case CreateFaultKind::NoOriginal: return words(Say::CreateNoOriginal);
    case CreateFaultKind::NoEdited: return words(Say::CreateNoEdited);
    case CreateFaultKind::NoChange: return words(Say::CreateNoChange);
    case CreateFaultKind::FileGone: return words(Say::FileLine, {fault.number, words(Say::CreateFileGone)});
    case CreateFaultKind::NewFile: return words(Say::FileLine, {fault.number, words(Say::CreateNewFile)});
    case CreateFaultKind::Layout: return words(Say::CreateLayout, {fault.track});
    case CreateFaultKind::Refused: {
        // The file number comes from the refusal here, not from fault.number. A conflict gets no
        // file heading, since refusal() already passes both file numbers into its sentence.
        const std::string text = words(Say::Refused, {refusal(fault.refusal)});
        return fault.refusal.kind == RefusalKind::Conflict ? text
                                                            : words(Say::FileLine, {fault.refusal.number, text});
    }
    case CreateFaultKind::NotSame: break;
    }
    return words(Say::FileLine, {fault.number, words(Say::CreateNotSame)});
}

// Lists files first, then sectors, then what was left out. The result is empty when no patch was
// made.
std::vector<Words::Line> Words::madeLines(const PatchMade& made) const
{
    const Words& words = *this;
    std::vector<Line> lines;
    if (!made.made())
        return lines;
    for (const FileChange& file : made.patch.files) {
        // A file that keeps its length is worded with one length: 512 to 512 gives MadeFileSame
        // with 512, while 512 to 600 gives MadeFile with both. The last argument is the size of
        // the BPS data, not of the file.
        const std::string text =
            file.sourceLength == file.targetLength
                ? words(Say::MadeFileSame, {file.sourceLength, file.bps.size()})
                : words(Say::MadeFile, {file.sourceLength, file.targetLength, file.bps.size()});
        lines.push_back({words(Say::FileLine, {file.number, text}), false});
    }
    for (const SectorChange& s : made.patch.sectors)
        lines.push_back({sectorLine(s.track, s.c, s.h, s.r, s.n, words(Say::MadeSector, {s.bytes.size()})), false});
    // A zero count adds no line, so the caller sees this one only when something was left out.
    if (made.leftOut > 0)
        lines.push_back({words(Say::MadeLeftOut, {made.leftOut}), true});
    return lines;
}

// The kind picks one of two headings, file or sector, and both wrap the text in the same Refused
// sentence. That is why the CRC and already-patched texts can serve both.
std::string Words::mismatch(const Mismatch& m) const
{
    const Words& words = *this;
    // Refused as d88insert refuses a file: "003: refused: ...".
    const auto file = [&](const std::string& text) {
        return words(Say::FileLine, {m.number, words(Say::Refused, {text})});
    };
    const auto sector = [&](const std::string& text) {
        return sectorLine(m.track, m.c, m.h, m.r, m.n, words(Say::Refused, {text}));
    };
    switch (m.kind) {
    case MismatchKind::None: return "";
    case MismatchKind::NoFile: return file(words(Say::MismatchNoFile));
    case MismatchKind::Length: return file(words(Say::MismatchLength, {m.found, m.expected}));
    case MismatchKind::Crc: return file(words(Say::MismatchCrc, {m.foundCrc, m.expectedCrc}));
    case MismatchKind::Patched: return file(words(Say::MismatchPatched));
    // The reason inside comes from bpsFault, so m.bps has to hold a real fault: None would leave
    // the reason empty.
    case MismatchKind::BadBps: return file(words(Say::MismatchBadBps, {bpsFault(m.bps)}));
    case MismatchKind::NoSector: return sector(words(Say::MismatchNoSector));
    case MismatchKind::SectorLength: return sector(words(Say::MismatchSectorLength, {m.found, m.expected}));
    case MismatchKind::SectorCrc: return sector(words(Say::MismatchCrc, {m.foundCrc, m.expectedCrc}));
    case MismatchKind::SectorPatched: return sector(words(Say::MismatchPatched));
    case MismatchKind::SectorInFile: break;
    }
    // The heading names the sector by its track and ID, so m.number is free to be an argument
    // here, next to the cluster, instead of a file heading.
    return sector(words(Say::MismatchSectorInFile, {m.cluster, m.number}));
}

// A negative plan.disk means that no disk was chosen, and then only the reason is listed.
// Otherwise the lines of the file plan come first and the sector records after them.
std::vector<Words::Line> Words::patchLines(const PatchPlan& plan) const
{
    const Words& words = *this;
    std::vector<Line> lines;
    // Disk numbers are mentioned only when there is more than one disk to tell apart.
    const bool several = plan.disks > 1;
    if (plan.disk < 0) {
        // This is tested before the mismatch and returns, so an already patched disk isn't also
        // reported as refusing the patch.
        if (plan.already != 0) {
            lines.push_back({several ? words(Say::DiskAlreadyPatched, {plan.closest}) : words(Say::AlreadyPatched), true});
            return lines;
        }
        // closest can be negative, and then the mismatch stands without a line that names a disk.
        if (several && plan.closest >= 0)
            lines.push_back({words(Say::DiskRefuses, {plan.closest}), true});
        if (plan.mismatch.kind != MismatchKind::None)
            lines.push_back({mismatch(plan.mismatch), false});
        return lines;
    }
    if (several)
        lines.push_back({words(Say::DiskTakes, {plan.disk}), true});
    // planLines returns a fresh vector that lives until the loop ends, so its texts can be moved
    // out instead of copied.
    for (Line& line : planLines(plan.plan))
        lines.push_back(std::move(line));
    // Sector records are listed only when the file plan goes through; otherwise the lines from
    // planLines stand alone.
    if (plan.plan.goes())
        for (const SectorChange& s : plan.records)
            lines.push_back(
                {sectorLine(s.track, s.c, s.h, s.r, s.n, words(Say::MadeSector, {s.bytes.size()})), false});
    return lines;
}

std::string Words::patchCheckFailure(const PatchCheck& check) const
{
    if (!check.files.ok())
        return checkFailure(check.files);
    if (check.sectorsOk)
        return "";
    const Mismatch& m = check.sector;
    return sectorLine(m.track, m.c, m.h, m.r, m.n, (*this)(Say::CheckSectorNotAsWritten));
}

}  // namespace d88
