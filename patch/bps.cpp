// bps.cpp -- BPS patches (d88/patch.h): their numbers, applying one with
// every length and offset checked, and making one with a greedy matcher.
//
// A BPS patch: "BPS1"; the source length, the target length and the length
// of its metadata, as numbers, then the metadata; actions up to 12 bytes
// before its end; then the CRC-32 of the source, of the target and of every
// byte of the patch before this last one, each 4 bytes little-endian.
//
// An action is a number: its low 2 bits the kind, the rest plus one the
// length. SourceRead copies the source's bytes at the position the target
// has reached; TargetRead carries its bytes in the patch; SourceCopy and
// TargetCopy are followed by an offset (a number: its magnitude shifted left
// by one, the low bit set when it is negative) from where the last copy of
// the same kind ended. A TargetCopy may read bytes it writes itself: a run.

#include "d88/patch.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace d88 {

namespace {

constexpr uint8_t kBpsMagic[4] = {'B', 'P', 'S', '1'};
constexpr size_t kBpsMagicSize = sizeof kBpsMagic;
constexpr size_t kBpsFooterSize = 12;                    // three CRC-32s
constexpr size_t kLeastBps = kBpsMagicSize + 3 + kBpsFooterSize;  // three 1-byte numbers
constexpr int kMostNumberBytes = 9;

enum : uint64_t { kSourceRead = 0, kTargetRead = 1, kSourceCopy = 2, kTargetCopy = 3 };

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

size_t numberSize(uint64_t value)
{
    size_t n = 1;
    for (value >>= 7; value != 0; value >>= 7) {
        --value;
        ++n;
    }
    return n;
}

}  // namespace

// ---- Numbers ----

void bpsNumber(std::vector<uint8_t>& out, uint64_t value)
{
    for (;;) {
        const auto low = static_cast<uint8_t>(value & 0x7Fu);
        value >>= 7;
        if (value == 0) {
            out.push_back(static_cast<uint8_t>(0x80u | low));
            return;
        }
        out.push_back(low);
        --value;
    }
}

bool readBpsNumber(const uint8_t* bytes, size_t count, size_t& at, uint64_t& value)
{
    uint64_t v = 0;
    uint64_t shift = 1;
    size_t i = at;
    for (int n = 0; n < kMostNumberBytes; ++n) {
        if (i >= count) {
            return false;
        }
        const uint8_t b = bytes[i++];
        const uint64_t term = (b & 0x7Fu) * shift;  // below 2^63: shift is at most 2^56
        if (v > kMostBpsNumber - term) {
            return false;
        }
        v += term;
        if ((b & 0x80u) != 0) {
            at = i;
            value = v;
            return true;
        }
        shift <<= 7;
        if (v > kMostBpsNumber - shift) {
            return false;
        }
        v += shift;
    }
    return false;
}

// ---- Reading and applying ----

const char* name(BpsFault fault)
{
    switch (fault) {
    case BpsFault::None: return "none";
    case BpsFault::NotBps: return "not_bps";
    case BpsFault::Cut: return "cut";
    case BpsFault::PatchCrc: return "patch_crc";
    case BpsFault::SourceLength: return "source_length";
    case BpsFault::SourceCrc: return "source_crc";
    case BpsFault::TooLarge: return "too_large";
    case BpsFault::BadAction: return "bad_action";
    case BpsFault::TargetCrc: return "target_crc";
    }
    return "?";
}

BpsInfo readBpsInfo(const uint8_t* patch, size_t patchCount)
{
    BpsInfo info;
    if (patchCount < kBpsMagicSize || std::memcmp(patch, kBpsMagic, kBpsMagicSize) != 0) {
        info.fault = BpsFault::NotBps;
        return info;
    }
    if (patchCount < kLeastBps) {
        info.fault = BpsFault::Cut;
        return info;
    }
    if (crc32(patch, patchCount - 4) != le32(patch + patchCount - 4)) {
        info.fault = BpsFault::PatchCrc;
        return info;
    }
    const size_t end = patchCount - kBpsFooterSize;
    size_t at = kBpsMagicSize;
    uint64_t metadata = 0;
    if (!readBpsNumber(patch, end, at, info.sourceLength) || !readBpsNumber(patch, end, at, info.targetLength) ||
        !readBpsNumber(patch, end, at, metadata) || metadata > end - at) {
        info.fault = BpsFault::Cut;
        return info;
    }
    info.actions = at + static_cast<size_t>(metadata);
    info.sourceCrc = le32(patch + end);
    info.targetCrc = le32(patch + end + 4);
    return info;
}

BpsResult applyBps(const uint8_t* patch, size_t patchCount, const uint8_t* source, size_t sourceCount,
                   uint64_t largestTarget)
{
    BpsResult result;
    const BpsInfo info = readBpsInfo(patch, patchCount);
    if (info.fault != BpsFault::None) {
        result.fault = info.fault;
        return result;
    }
    if (info.sourceLength != sourceCount) {
        result.fault = BpsFault::SourceLength;
        return result;
    }
    if (crc32(source, sourceCount) != info.sourceCrc) {
        result.fault = BpsFault::SourceCrc;
        return result;
    }
    if (info.targetLength > largestTarget || info.targetLength > std::numeric_limits<size_t>::max() / 2) {
        result.fault = BpsFault::TooLarge;
        return result;
    }

    const auto targetCount = static_cast<size_t>(info.targetLength);
    std::vector<uint8_t> target(targetCount);
    const size_t end = patchCount - kBpsFooterSize;
    size_t at = info.actions;
    size_t made = 0;  // bytes of target written
    size_t sourceAt = 0;
    size_t targetAt = 0;
    auto fail = [&result](BpsFault fault) {
        result.fault = fault;
        return result;
    };
    while (at < end) {
        uint64_t action = 0;
        if (!readBpsNumber(patch, end, at, action)) {
            return fail(BpsFault::Cut);
        }
        const uint64_t kind = action & 3u;
        const uint64_t length = (action >> 2) + 1;
        if (length > targetCount - made) {
            return fail(BpsFault::BadAction);
        }
        const auto n = static_cast<size_t>(length);
        if (kind == kSourceRead) {
            if (made > sourceCount || n > sourceCount - made) {
                return fail(BpsFault::BadAction);
            }
            std::memcpy(target.data() + made, source + made, n);
        } else if (kind == kTargetRead) {
            if (n > end - at) {
                return fail(BpsFault::Cut);
            }
            std::memcpy(target.data() + made, patch + at, n);
            at += n;
        } else {
            uint64_t offset = 0;
            if (!readBpsNumber(patch, end, at, offset)) {
                return fail(BpsFault::Cut);
            }
            const uint64_t magnitude = offset >> 1;
            const bool back = (offset & 1u) != 0;
            size_t& from = kind == kSourceCopy ? sourceAt : targetAt;
            const size_t limit = kind == kSourceCopy ? sourceCount : made;
            if (back ? magnitude > from : magnitude > limit - std::min(from, limit)) {
                return fail(BpsFault::BadAction);
            }
            from = back ? from - static_cast<size_t>(magnitude) : from + static_cast<size_t>(magnitude);
            if (kind == kSourceCopy) {
                if (from > sourceCount || n > sourceCount - from) {
                    return fail(BpsFault::BadAction);
                }
                std::memcpy(target.data() + made, source + from, n);
            } else {
                if (from >= made) {
                    return fail(BpsFault::BadAction);
                }
                for (size_t k = 0; k < n; ++k) {  // byte by byte: it may read what it writes
                    target[made + k] = target[from + k];
                }
            }
            from += n;
        }
        made += n;
    }
    if (made != targetCount) {
        return fail(BpsFault::Cut);
    }
    if (crc32(target.data(), targetCount) != info.targetCrc) {
        return fail(BpsFault::TargetCrc);
    }
    result.target = std::move(target);
    return result;
}

// ---- Making ----

namespace {

// Where each window of kWindow bytes starts, chained most recent first.
constexpr size_t kWindow = 4;
constexpr int kMostCandidates = 32;  // links followed from a window's head
constexpr size_t kLongEnough = 512;  // a match this long ends the search
constexpr uint32_t kNoPosition = std::numeric_limits<uint32_t>::max();

class WindowChains {
public:
    WindowChains(const uint8_t* bytes, size_t count) : bytes_(bytes)
    {
        bits_ = 10;
        while (bits_ < 20 && (size_t{1} << bits_) < count) {
            ++bits_;
        }
        head_.assign(size_t{1} << bits_, kNoPosition);
        next_.assign(count, kNoPosition);
    }

    uint32_t hash(const uint8_t* p) const
    {
        const uint32_t v = le32(p);
        return (v * 2654435761u) >> (32 - bits_);
    }

    // Chains the window at position, which has kWindow bytes behind it.
    void add(size_t position)
    {
        const uint32_t h = hash(bytes_ + position);
        next_[position] = head_[h];
        head_[h] = static_cast<uint32_t>(position);
    }

    uint32_t first(const uint8_t* window) const { return head_[hash(window)]; }
    uint32_t after(uint32_t position) const { return next_[position]; }

private:
    const uint8_t* bytes_;
    int bits_;
    std::vector<uint32_t> head_;
    std::vector<uint32_t> next_;
};

size_t commonLength(const uint8_t* a, const uint8_t* b, size_t most)
{
    size_t n = 0;
    while (n < most && a[n] == b[n]) {
        ++n;
    }
    return n;
}

uint64_t offsetNumber(size_t from, size_t to)
{
    return to >= from ? uint64_t{to - from} << 1 : (uint64_t{from - to} << 1) | 1u;
}

struct Match {
    uint64_t kind = kTargetRead;
    size_t start = 0;
    size_t length = 0;
    int64_t gain = 0;  // bytes saved against carrying them in the patch
};

// The greedy matcher: at each position of the target, the action that
// saves the most bytes against carrying them: a SourceRead as long as the
// source agrees there, or a copy from where the window of the next kWindow
// bytes recurs, in the source or in the target made so far (the last
// kMostCandidates places of its chain, ended early by a match kLongEnough);
// each weighed by its length less the bytes of its action and offset. A
// SourceRead wins where it is as long. Where nothing saves 2 bytes or more
// (what a TargetRead split in two costs), the byte is carried. Time: each
// position looks at a bounded number of places, and no comparison runs much
// further than the match then taken (a few bytes of offset apart at most),
// so the time is about linear in the target.
class Maker {
public:
    Maker(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target)
        : source_(source), target_(target),
          matching_(source.size() < kNoPosition && target.size() < kNoPosition),  // positions fit the chains
          sourceWindows_(source.data(), matching_ ? source.size() : 0),
          targetWindows_(target.data(), matching_ ? target.size() : 0)
    {
        if (matching_ && source.size() >= kWindow) {
            for (size_t i = 0; i + kWindow <= source.size(); ++i) {
                sourceWindows_.add(i);
            }
        }
    }

    std::vector<uint8_t> make()
    {
        out_.insert(out_.end(), kBpsMagic, kBpsMagic + kBpsMagicSize);
        bpsNumber(out_, source_.size());
        bpsNumber(out_, target_.size());
        bpsNumber(out_, 0);  // no metadata
        size_t at = 0;
        size_t literal = 0;  // where the bytes not yet written as a TargetRead start
        while (at < target_.size()) {
            const Match m = best(at);
            if (m.length == 0) {
                ++at;
                continue;
            }
            targetRead(literal, at);
            write(m);
            at += m.length;
            literal = at;
        }
        targetRead(literal, at);
        putLe32(out_, crc32(source_.data(), source_.size()));
        putLe32(out_, crc32(target_.data(), target_.size()));
        putLe32(out_, crc32(out_.data(), out_.size()));
        return std::move(out_);
    }

private:
    // The match worth taking at target position at; a length of 0 for none.
    Match best(size_t at)
    {
        const size_t left = target_.size() - at;
        Match m;
        if (at < source_.size()) {
            const size_t n = commonLength(source_.data() + at, target_.data() + at, std::min(left, source_.size() - at));
            m = Match{kSourceRead, at, n, static_cast<int64_t>(n) - static_cast<int64_t>(numberSize(uint64_t{n} << 2))};
        }
        if (!matching_ || m.length >= kLongEnough || left < kWindow) {
            return worth(m);
        }
        const uint8_t* window = target_.data() + at;
        // The source's windows, then the target's written so far.
        int looked = 0;
        for (uint32_t p = sourceWindows_.first(window); p != kNoPosition && looked < kMostCandidates;
             p = sourceWindows_.after(p), ++looked) {
            consider(m, kSourceCopy, p, sourceAt_, commonLength(source_.data() + p, window, std::min(left, source_.size() - p)));
            if (m.length >= kLongEnough) {
                return worth(m);
            }
        }
        while (targetHashed_ < at && targetHashed_ + kWindow <= target_.size()) {
            targetWindows_.add(targetHashed_++);
        }
        looked = 0;
        for (uint32_t p = targetWindows_.first(window); p != kNoPosition && looked < kMostCandidates;
             p = targetWindows_.after(p), ++looked) {
            consider(m, kTargetCopy, p, targetAt_, commonLength(target_.data() + p, window, left));
            if (m.length >= kLongEnough) {
                break;
            }
        }
        return worth(m);
    }

    static void consider(Match& m, uint64_t kind, size_t start, size_t from, size_t length)
    {
        if (length < kWindow) {
            return;
        }
        const int64_t gain = static_cast<int64_t>(length) -
                             static_cast<int64_t>(numberSize((length - 1) << 2) + numberSize(offsetNumber(from, start)));
        if (gain > m.gain) {
            m = Match{kind, start, length, gain};
        }
    }

    // A match saves bytes only past the TargetRead it may split in two.
    static Match worth(const Match& m) { return m.gain >= 2 ? m : Match{}; }

    void targetRead(size_t from, size_t to)
    {
        if (to > from) {
            bpsNumber(out_, (uint64_t{to - from - 1} << 2) | kTargetRead);
            out_.insert(out_.end(), target_.begin() + static_cast<std::ptrdiff_t>(from),
                        target_.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }

    void write(const Match& m)
    {
        bpsNumber(out_, (uint64_t{m.length - 1} << 2) | m.kind);
        if (m.kind == kSourceCopy || m.kind == kTargetCopy) {
            size_t& from = m.kind == kSourceCopy ? sourceAt_ : targetAt_;
            bpsNumber(out_, offsetNumber(from, m.start));
            from = m.start + m.length;
        }
    }

    const std::vector<uint8_t>& source_;
    const std::vector<uint8_t>& target_;
    bool matching_;
    WindowChains sourceWindows_;
    WindowChains targetWindows_;
    size_t targetHashed_ = 0;
    size_t sourceAt_ = 0;
    size_t targetAt_ = 0;
    std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> makeBps(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target)
{
    return Maker(source, target).make();
}

}  // namespace d88
