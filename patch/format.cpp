// format.cpp -- the patch file (d88/patch.h): its body, written and read
// with every record checked, and the file around the deflated body.

#include "d88/patch.h"

#include "patch/deflate.h"

#include <cstring>

namespace d88 {

namespace {

constexpr size_t kMagicSize = sizeof kPatchMagic;
constexpr size_t kVersionAt = kMagicSize;    // 8
constexpr size_t kBodyLengthAt = kVersionAt + 1;  // 9
constexpr size_t kCrcSize = 4;
constexpr int32_t kLastTrack = 163;
constexpr uint64_t kMostSectorBytes = 65535;
// The least a sector record takes: a 1-byte track, its ID, a 1-byte length
// and the CRC-32.
constexpr size_t kLeastSectorRecord = 1 + 4 + 1 + 4;
// Deflate makes at most 258 bytes of 2 bits of its stream: no body is longer
// than this many times its deflated bytes.
constexpr uint64_t kMostInflation = 1032;

// Each byte is widened to uint32_t before its shift, so a top byte of 0x80 or more doesn't shift
// into the sign of an int. The bytes 01 02 00 00 give 513. p needs no alignment, but must have 4
// bytes.
uint32_t le32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void putLe32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// Reads a body from its start, each step checked against what is left.
class BodyReader {
public:
    BodyReader(const uint8_t* bytes, size_t count) : bytes_(bytes), count_(count) {}

    // A number above most has already been read past and stored when this returns false, so a
    // reader is not to be used again after a failure: the callers stop at the first one.
    bool number(uint64_t& value, uint64_t most)
    {
        return readBpsNumber(bytes_, count_, at_, value) && value <= most;
    }

    bool crc(uint32_t& value)
    {
        if (left() < kCrcSize) {
            return false;
        }
        value = le32(bytes_ + at_);
        at_ += kCrcSize;
        return true;
    }

    bool take(std::vector<uint8_t>& out, uint64_t count)
    {
        // Compared as 64 bits before the cast to size_t, so a huge count can't be narrowed into
        // one that seems to fit, and nothing is allocated for it.
        if (count > left()) {
            return false;
        }
        const auto n = static_cast<size_t>(count);
        out.assign(bytes_ + at_, bytes_ + at_ + n);
        at_ += n;
        return true;
    }

    // at_ never passes count_, since every step is checked before it moves, so this can't wrap.
    size_t left() const { return count_ - at_; }

private:
    const uint8_t* bytes_;
    size_t count_;
    size_t at_ = 0;
};

// Reads one file record, the || chain taking its fields in the order patchBody writes them. after
// is the number of the record before, or 0 for the first, so one test refuses a file number of 0,
// a repeat and a descending one. On false, file may be partly filled and the caller drops it.
bool readFile(BodyReader& in, int32_t after, FileChange& file)
{
    uint64_t number = 0, sourceLength = 0, targetLength = 0, bpsLength = 0;
    // in.left() is taken before the BPS length itself is read, so that bound is a little loose;
    // take() then checks the length against what really remains.
    if (!in.number(number, kLastFileNumber) || number <= static_cast<uint64_t>(after) ||
        !in.number(sourceLength, kMostFileBytes) || !in.crc(file.sourceCrc) ||
        !in.number(targetLength, kMostFileBytes) || !in.crc(file.targetCrc) || !in.number(bpsLength, in.left()) ||
        !in.take(file.bps, bpsLength)) {
        return false;
    }
    file.number = static_cast<int32_t>(number);
    file.sourceLength = static_cast<int64_t>(sourceLength);
    file.targetLength = static_cast<int64_t>(targetLength);
    // The record and the BPS patch inside it both state the lengths and CRCs. They must agree, so
    // later code can rely on either.
    const BpsInfo bps = readBpsInfo(file.bps.data(), file.bps.size());
    return bps.fault == BpsFault::None && bps.sourceLength == sourceLength && bps.targetLength == targetLength &&
           bps.sourceCrc == file.sourceCrc && bps.targetCrc == file.targetCrc;
}

// Reads one sector record. Unlike a file number, a track may equal the one before it, since a
// track holds many sectors; only going back is refused. The old data's CRC lies between the length
// and the new bytes, so the order of these reads matters.
bool readSector(BodyReader& in, int32_t after, SectorChange& sector)
{
    uint64_t track = 0, length = 0;
    std::vector<uint8_t> id;
    if (!in.number(track, kLastTrack) || track < static_cast<uint64_t>(after) || !in.take(id, 4) ||
        !in.number(length, kMostSectorBytes) || !in.crc(sector.oldCrc) || !in.take(sector.bytes, length)) {
        return false;
    }
    sector.track = static_cast<int32_t>(track);
    sector.c = id[0];
    sector.h = id[1];
    sector.r = id[2];
    sector.n = id[3];
    return true;
}

}  // namespace

bool FileChange::operator==(const FileChange& o) const
{
    return number == o.number && sourceLength == o.sourceLength && sourceCrc == o.sourceCrc &&
           targetLength == o.targetLength && targetCrc == o.targetCrc && bps == o.bps;
}

bool SectorChange::operator==(const SectorChange& o) const
{
    return track == o.track && c == o.c && h == o.h && r == o.r && n == o.n && oldCrc == o.oldCrc &&
           bytes == o.bytes;
}

bool patchesDeflate()
{
    return deflate::available();
}

const char* name(PatchFault fault)
{
    switch (fault) {
    case PatchFault::None: return "none";
    case PatchFault::NotPatch: return "not_patch";
    case PatchFault::Version: return "version";
    case PatchFault::Cut: return "cut";
    case PatchFault::PatchCrc: return "patch_crc";
    case PatchFault::TooLarge: return "too_large";
    case PatchFault::Body: return "body";
    case PatchFault::NoDeflate: return "no_deflate";
    }
    return "?";
}

// Writes the records in the order given and checks nothing: files must already ascend by number
// and sectors by track, with values in range, or readPatchBody will refuse the result.
std::vector<uint8_t> patchBody(const FilesPatch& patch)
{
    std::vector<uint8_t> out;
    bpsNumber(out, patch.files.size());
    for (const FileChange& f : patch.files) {
        bpsNumber(out, static_cast<uint64_t>(f.number));
        bpsNumber(out, static_cast<uint64_t>(f.sourceLength));
        putLe32(out, f.sourceCrc);
        bpsNumber(out, static_cast<uint64_t>(f.targetLength));
        putLe32(out, f.targetCrc);
        bpsNumber(out, f.bps.size());
        out.insert(out.end(), f.bps.begin(), f.bps.end());
    }
    bpsNumber(out, patch.sectors.size());
    for (const SectorChange& s : patch.sectors) {
        bpsNumber(out, static_cast<uint64_t>(s.track));
        for (int32_t v : {s.c, s.h, s.r, s.n}) {
            // Each ID value takes one byte, so only 0 to 255 comes back as it was.
            out.push_back(static_cast<uint8_t>(v));
        }
        bpsNumber(out, s.bytes.size());
        putLe32(out, s.oldCrc);
        out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    }
    return out;
}

std::vector<uint8_t> writePatch(const FilesPatch& patch)
{
    if (!deflate::available()) {
        return {};
    }
    const std::vector<uint8_t> body = patchBody(patch);
    // The same limit as the reader's, which also keeps the 4-byte length below exact.
    if (body.size() > kMostPatchBody) {
        return {};
    }
    const std::vector<uint8_t> deflated = deflate::compress(body.data(), body.size());
    if (deflated.empty()) {
        return {};
    }
    std::vector<uint8_t> out(kPatchMagic, kPatchMagic + kMagicSize);
    out.push_back(static_cast<uint8_t>(kPatchVersion));
    putLe32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), deflated.begin(), deflated.end());
    // The CRC is worked out as an argument, before putLe32 appends to out, so it covers the header
    // and the deflated body but not itself.
    putLe32(out, crc32(out.data(), out.size()));
    return out;
}

PatchRead readPatch(const uint8_t* bytes, size_t count)
{
    PatchRead read;
    // A file shorter than the magic is compared only as far as it goes: "D88P" passes here and is
    // then Cut, while "D88X" is NotPatch.
    const size_t magic = count < kMagicSize ? count : kMagicSize;
    if (count == 0 || std::memcmp(bytes, kPatchMagic, magic) != 0) {
        read.fault = PatchFault::NotPatch;
        return read;
    }
    // From here on there are at least 13 + 4 = 17 bytes, which the fixed offsets and the
    // subtractions of kCrcSize below rely on.
    if (count < static_cast<size_t>(kPatchHeaderSize) + kCrcSize) {
        read.fault = PatchFault::Cut;
        return read;
    }
    read.version = bytes[kVersionAt];
    if (read.version == 0) {  // no version this library ever wrote
        read.fault = PatchFault::NotPatch;
        return read;
    }
    // Tested before the CRC, so a later version is reported as such even if its last 4 bytes are
    // no CRC of this kind.
    if (read.version > kPatchVersion) {
        read.fault = PatchFault::Version;
        return read;
    }
    if (crc32(bytes, count - kCrcSize) != le32(bytes + count - kCrcSize)) {
        read.fault = PatchFault::PatchCrc;
        return read;
    }
    const uint32_t bodyLength = le32(bytes + kBodyLengthAt);
    if (bodyLength > kMostPatchBody) {
        read.fault = PatchFault::TooLarge;
        return read;
    }
    if (!deflate::available()) {
        read.fault = PatchFault::NoDeflate;
        return read;
    }
    const uint8_t* deflated = bytes + kPatchHeaderSize;
    const size_t deflatedCount = count - static_cast<size_t>(kPatchHeaderSize) - kCrcSize;
    // For example, 2 deflated bytes allow a body of at most 2,064 bytes. The product is made in 64
    // bits, as kMostInflation is.
    if (bodyLength > deflatedCount * kMostInflation) {  // before allocating for it
        read.fault = PatchFault::Body;
        return read;
    }
    std::vector<uint8_t> body(bodyLength);
    if (!deflate::expand(deflated, deflatedCount, body.data(), body.size())) {
        read.fault = PatchFault::Body;
        return read;
    }
    const int32_t version = read.version;
    // This replaces the whole of read, so the version from the header is kept aside and put back.
    read = readPatchBody(body.data(), body.size());
    read.version = version;
    return read;
}

PatchRead readPatchBody(const uint8_t* body, size_t count)
{
    PatchRead read;
    read.version = kPatchVersion;
    BodyReader in(body, count);
    FilesPatch patch;
    uint64_t files = 0;
    // File numbers are distinct and run from 1 to kLastFileNumber, so there can't be more files
    // than that.
    bool good = in.number(files, kLastFileNumber);
    for (uint64_t i = 0; good && i < files; ++i) {
        FileChange file;
        good = readFile(in, patch.files.empty() ? 0 : patch.files.back().number, file);
        if (good) {
            patch.files.push_back(std::move(file));
        }
    }
    uint64_t sectors = 0;
    // Each record takes at least 10 bytes, so with 95 left a count above 9 is refused before the
    // loop starts.
    good = good && in.number(sectors, in.left() / kLeastSectorRecord);
    for (uint64_t i = 0; good && i < sectors; ++i) {
        SectorChange sector;
        good = readSector(in, patch.sectors.empty() ? 0 : patch.sectors.back().track, sector);
        if (good) {
            patch.sectors.push_back(std::move(sector));
        }
    }
    // The records gather in a local patch that is moved into read only after this test, so a fault
    // in a late record still leaves read.patch empty.
    if (!good || in.left() != 0) {
        read.fault = PatchFault::Body;
        return read;
    }
    read.patch = std::move(patch);
    return read;
}

}  // namespace d88
