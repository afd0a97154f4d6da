// members.cpp -- see d88/collection.h: the rules of a collection's members
// and walks (names, refusals, depth, the sentences of problems), in every
// build: the archives read here and the zips the page reads ask them alike.

#include "d88/collection.h"
#include "d88/hash.h"

#include <cstring>

namespace d88 {

namespace {

uint32_t le16(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

uint32_t le32(const uint8_t* p)
{
    return le16(p) | le16(p + 2) << 16;
}

constexpr uint32_t kUtf8Flag = 0x0800;
constexpr uint32_t kUnicodePathField = 0x7075;  // Info-ZIP's: version (1), CRC-32 of the name stored, UTF-8 path

}  // namespace

bool unsafeMemberName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':'))
        return true;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            if (name.compare(start, i - start, "..") == 0)
                return true;
            start = i + 1;
        }
    }
    return false;
}

Problem memberRefusal(int64_t stored, int64_t size)
{
    if (size > kLargestInput)
        return Problem::TooLarge;
    if (size > kRatioFloor && size / (stored > 0 ? stored : 1) > kLargestRatio)
        return Problem::Ratio;
    return Problem::None;
}

std::string zipMemberName(uint32_t flags, const std::string& stored, const uint8_t* extra, size_t extraCount)
{
    if ((flags & kUtf8Flag) != 0)
        return stored;
    std::string name = cp932ToUtf8(stored);
    if (extra == nullptr)
        return name;
    const auto* storedBytes = reinterpret_cast<const uint8_t*>(stored.data());
    for (size_t e = 0; e + 4 <= extraCount;) {
        const uint32_t id = le16(extra + e), size = le16(extra + e + 2);
        if (e + 4 + size > extraCount)
            break;
        if (id == kUnicodePathField && size >= 5 && extra[e + 4] == 1 &&
            le32(extra + e + 5) == crc32(storedBytes, stored.size()))
            name.assign(reinterpret_cast<const char*>(extra + e + 9), size - 5);
        e += 4 + size;
    }
    return name;
}

bool walkTooDeep(int32_t level)
{
    return level > kDeepestWalk;
}

bool archiveKind(ImageKind kind)
{
    return kind == ImageKind::Zip || kind == ImageKind::Lha || kind == ImageKind::Cabinet ||
           kind == ImageKind::SevenZip || kind == ImageKind::Gzip;
}

std::string problemReason(const Result& result, const Words& words)
{
    switch (result.problem) {
    case Problem::None: return "";
    case Problem::CantOpen:
    case Problem::CantRead: return !result.detail.empty() ? result.detail : std::strerror(result.error);
    case Problem::NotAFile: return words(Say::NotAFile);
    case Problem::Loop: return words(Say::InputLoop);
    case Problem::TooDeep: return words(Say::InputTooDeep);
    case Problem::TooLarge: return words(Say::InputTooLarge);
    case Problem::NotImage: return words.notImageReason(result.look);
    case Problem::Archive: return words(Say::InputArchive, {result.detail});
    case Problem::NestedTooDeep: return words(Say::InputNestedTooDeep);
    case Problem::UnsafeName: return words(Say::InputUnsafeName);
    case Problem::Ratio: return words(Say::InputRatio, {kLargestRatio});
    }
    return "";
}

}  // namespace d88
