// ips.cpp -- whole-image patches: which kind a patch is, and applying an IPS
// patch (d88/patch.h).
//
// An IPS patch: "PATCH"; records up to the 3 bytes "EOF" at a record's start
// (so no record starts at offset 0x454F46); after them, optionally, a 3-byte
// length to cut the target to. A record: a 3-byte offset and a 2-byte size,
// then that many bytes to write at the offset; a size of 0 is a run instead:
// a 2-byte count and the 1 byte written that many times. Every number is big-
// endian. A record that writes past the end of the target grows it, with
// zeros where nothing is written.

#include "d88/patch.h"

#include <cstring>
#include <limits>

namespace d88 {

namespace {

constexpr uint8_t kIpsMagic[5] = {'P', 'A', 'T', 'C', 'H'};
constexpr uint8_t kIpsEnd[3] = {'E', 'O', 'F'};
constexpr uint8_t kBpsMagic[4] = {'B', 'P', 'S', '1'};

uint32_t be24(const uint8_t* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | uint32_t{p[2]}; }
uint32_t be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | uint32_t{p[1]}; }

// One pass over the records after "PATCH": with target null it only checks
// them and finds how long the target grows (grown) and how long it ends
// (length, after the cut); otherwise it writes them into target, grown long.
IpsFault walk(const uint8_t* patch, size_t count, size_t sourceCount, uint64_t largestTarget, uint64_t& grown,
              uint64_t& length, uint8_t* target)
{
    uint64_t made = sourceCount;
    size_t at = sizeof kIpsMagic;
    for (;;) {
        if (count - at < 3) {
            return IpsFault::Cut;
        }
        if (std::memcmp(patch + at, kIpsEnd, sizeof kIpsEnd) == 0) {
            at += 3;
            break;
        }
        if (count - at < 5) {
            return IpsFault::Cut;
        }
        const uint32_t offset = be24(patch + at);
        uint32_t size = be16(patch + at + 3);
        at += 5;
        const bool run = size == 0;
        if (run) {
            if (count - at < 3) {
                return IpsFault::Cut;
            }
            size = be16(patch + at);
        } else if (count - at < size) {
            return IpsFault::Cut;
        }
        const uint64_t end = uint64_t{offset} + size;
        if (end > largestTarget) {
            return IpsFault::TooLarge;
        }
        made = end > made ? end : made;
        if (target != nullptr) {
            if (run) {
                std::memset(target + offset, patch[at + 2], size);
            } else {
                std::memcpy(target + offset, patch + at, size);
            }
        }
        at += run ? 3 : size;
    }
    grown = made;
    if (count - at == 3) {
        const uint32_t cut = be24(patch + at);
        made = cut < made ? cut : made;
    } else if (count != at) {
        return IpsFault::Cut;
    }
    if (made > largestTarget) {
        return IpsFault::TooLarge;
    }
    length = made;
    return IpsFault::None;
}

}  // namespace

ImagePatchKind imagePatchKind(const uint8_t* bytes, size_t count)
{
    ImagePatchKind kind = ImagePatchKind::None;
    bool reads = false;
    if (count >= sizeof kIpsMagic && std::memcmp(bytes, kIpsMagic, sizeof kIpsMagic) == 0) {
        kind = ImagePatchKind::Ips;
        uint64_t grown = 0, length = 0;
        reads = walk(bytes, count, 0, std::numeric_limits<uint64_t>::max(), grown, length, nullptr) ==
                IpsFault::None;
    } else if (count >= sizeof kBpsMagic && std::memcmp(bytes, kBpsMagic, sizeof kBpsMagic) == 0) {
        kind = ImagePatchKind::Bps;
        reads = readBpsInfo(bytes, count).fault == BpsFault::None;
    }
    // A disk may be named "PATCH..." or "BPS1...": bytes that don't read as
    // the patch they start like, and whose header is a D88 disk's, are an image.
    if (kind != ImagePatchKind::None && !reads && count >= static_cast<size_t>(kDiskHeaderSize) &&
        lookOf(bytes, count, static_cast<int64_t>(count)).d88()) {
        return ImagePatchKind::None;
    }
    return kind;
}

const char* name(IpsFault fault)
{
    switch (fault) {
    case IpsFault::None: return "none";
    case IpsFault::NotIps: return "not_ips";
    case IpsFault::Cut: return "cut";
    case IpsFault::TooLarge: return "too_large";
    }
    return "?";
}

IpsResult applyIps(const uint8_t* patch, size_t patchCount, const uint8_t* source, size_t sourceCount,
                   uint64_t largestTarget)
{
    IpsResult result;
    if (patchCount < sizeof kIpsMagic || std::memcmp(patch, kIpsMagic, sizeof kIpsMagic) != 0) {
        result.fault = IpsFault::NotIps;
        return result;
    }
    // The whole patch is checked, and the target's length known, before
    // anything is allocated; then the records are written.
    uint64_t grown = 0;
    uint64_t length = 0;
    result.fault = walk(patch, patchCount, sourceCount, largestTarget, grown, length, nullptr);
    if (result.fault != IpsFault::None) {
        return result;
    }
    std::vector<uint8_t> target(static_cast<size_t>(grown), 0);  // a cut comes after every record
    if (sourceCount > 0) {
        std::memcpy(target.data(), source, sourceCount);
    }
    walk(patch, patchCount, sourceCount, largestTarget, grown, length, target.data());
    target.resize(static_cast<size_t>(length));
    result.target = std::move(target);
    return result;
}

}  // namespace d88
