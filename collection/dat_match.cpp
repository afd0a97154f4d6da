// dat_match.cpp -- see d88/dat.h: images matched against a DAT's roms by
// content, in every build (reading the DAT itself needs libxml2: dat.cpp).

#include "d88/dat.h"

namespace d88 {

namespace {

// The last part of a path: what follows its last '/' or '\'.
std::string lastPart(const std::string& path)
{
    // Both separators count, whichever system the path came from: "SET.zip//A\B.d88" gives
    // "B.d88". A path that ends in a separator gives "".
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string sha1Key(const Fingerprint& print)
{
    // The letter in front keeps the three kinds of digest apart in the one index, byDigest_.
    return "s" + hexOf(print.sha1.data(), print.sha1.size());
}

std::string md5Key(const Fingerprint& print)
{
    return "m" + hexOf(print.md5.data(), print.md5.size());
}

std::string crcKey(const Fingerprint& print)
{
    return "c" + hexOf(print.crc32);
}

}  // namespace

const char* name(DatVerdict verdict)
{
    switch (verdict) {
    case DatVerdict::Match: return "match";
    case DatVerdict::Bad: return "bad";
    case DatVerdict::Unknown: break;
    }
    return "unknown";
}

DatMatcher::DatMatcher(const Dat& dat) : dat_(dat), found_(dat.roms.size(), 0)
{
    // Each rom is filed under its strongest digest alone, SHA-1 before MD5 before CRC-32, so match
    // has to try all three keys. A rom with no digest is reachable by name only.
    for (size_t i = 0; i < dat.roms.size(); ++i) {
        const DatRom& rom = dat.roms[i];
        if (rom.hasSha1)
            byDigest_.emplace(sha1Key(rom.print), i);
        else if (rom.hasMd5)
            byDigest_.emplace(md5Key(rom.print), i);
        else if (rom.hasCrc)
            byDigest_.emplace(crcKey(rom.print), i);
        byName_.emplace(lastPart(rom.name), i);
    }
}

bool DatMatcher::same(const DatRom& rom, int64_t size, const Fingerprint& print) const
{
    // Every digest the rom gives must agree, and its size unless that is negative (not known). A
    // rom with no digest is never the same as anything.
    return (rom.hasCrc || rom.hasMd5 || rom.hasSha1) && (rom.size < 0 || rom.size == size) &&
           (!rom.hasCrc || rom.print.crc32 == print.crc32) && (!rom.hasMd5 || rom.print.md5 == print.md5) &&
           (!rom.hasSha1 || rom.print.sha1 == print.sha1);
}

DatMatch DatMatcher::match(const std::string& path, int64_t size, const Fingerprint& print)
{
    DatMatch out;
    // The count of roms, one past the last index, stands for "none found".
    size_t first = dat_.roms.size();
    for (const std::string& key : {sha1Key(print), md5Key(print), crcKey(print)}) {
        const auto range = byDigest_.equal_range(key);
        for (auto it = range.first; it != range.second; ++it) {
            if (!same(dat_.roms[it->second], size, print))
                continue;
            // Every rom with this content is marked, but the lowest index is returned: if SHA-1
            // finds rom 7 and CRC-32 rom 3, both are found and rom 3 is given. This write takes no
            // lock, so calls must not overlap.
            found_[it->second] = 1;
            first = it->second < first ? it->second : first;
        }
    }
    if (first < dat_.roms.size()) {
        out.verdict = DatVerdict::Match;
        out.rom = &dat_.roms[first];
        return out;
    }
    // Reached only when no content matched: a known name with other content is Bad. found_ stays
    // as it was, so that rom can still be listed as missing.
    const auto named = byName_.find(lastPart(path));
    if (named != byName_.end()) {
        out.verdict = DatVerdict::Bad;
        out.rom = &dat_.roms[named->second];
    }
    return out;
}

std::vector<const DatRom*> DatMatcher::missing() const
{
    std::vector<const DatRom*> out;
    // Meaningful once match has been called for every image; the pointers, in the DAT's order,
    // point into dat_.roms.
    for (size_t i = 0; i < dat_.roms.size(); ++i)
        if (found_[i] == 0)
            out.push_back(&dat_.roms[i]);
    return out;
}

}  // namespace d88
