// Tests of the patch library's bytes: the CRC-32, BPS numbers, making and
// applying BPS patches (round trips over a table of edits, every fault from
// a patch built by hand), IPS patches, and the patch file (its header by
// value, round trips, every fault from a crafted file or body).

#include "d88/patch.h"
#include "image_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace {

// Takes the characters as bytes, with no terminator. A literal would end at its first zero byte,
// so the patches below add zeros as Bytes{0, ...} instead.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The encoder's form of one number by itself. bpsNumber() appends, which is why the patches built
// by hand below can call it on a buffer already begun.
Bytes number(uint64_t v)
{
    Bytes out;
    d88::bpsNumber(out, v);
    return out;
}

// Appends the lowest byte first, the order of the CRCs and lengths in these formats: 0x11223344
// becomes 44 33 22 11.
void put32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// Puts the value together byte by byte, so neither the alignment of p nor the machine's byte order
// matters. The caller must have four bytes at p.
uint32_t le32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint32_t crcOf(const Bytes& b) { return d88::crc32(b.data(), b.size()); }

// The standard fixes the sequence of mt19937 for a seed, so the same seed gives the same bytes on
// every platform and a failure can be repeated. Each byte is the top eight bits of one 32-bit
// draw.
Bytes randomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes out(count);
    for (uint8_t& b : out) {
        b = static_cast<uint8_t>(random() >> 24);
    }
    return out;
}

// Lines of text as a Japanese script file holds them: Shift_JIS pairs (a
// lead byte of 0x82, 0x83 or 0x88 to 0x9F and a trail of 0x40 to 0xFC, never
// 0x7F) among a few ASCII words, each line ended by CR LF.
Bytes japaneseLine(std::mt19937& random, size_t length)
{
    // Repeated entries are weights: 0x82 is drawn three times in twelve and 0x83 twice, so pairs
    // recur as they do in running text and the patch and deflate have something to find.
    static const uint8_t kLeads[] = {0x82, 0x82, 0x82, 0x83, 0x83, 0x88, 0x8B, 0x8E, 0x90, 0x93, 0x96, 0x9F};
    Bytes line;
    // Leaves room for CR LF. A pair may overshoot by one, so for a length above 2 the finished
    // line has `length` bytes or one more.
    while (line.size() + 2 < length) {
        if (random() % 8 == 0) {
            line.push_back(static_cast<uint8_t>('A' + random() % 26));
            continue;
        }
        // The remainder is 0 to 0xBC, so the trail is 0x40 to 0xFC; the next line then moves the
        // one value that is not allowed, 0x7F, to 0x80.
        uint8_t trail = static_cast<uint8_t>(0x40 + random() % (0xFD - 0x40));
        trail = trail == 0x7F ? 0x80 : trail;
        line.push_back(kLeads[random() % sizeof kLeads]);
        line.push_back(trail);
    }
    line.push_back('\r');
    line.push_back('\n');
    return line;
}

// A script of about `length` bytes, and its translation: every other line
// rewritten longer, the rest kept, so the text grows to about `grown`.
struct Translation {
    Bytes source, target;
};

Translation translation(size_t length, size_t grown, uint32_t seed)
{
    std::mt19937 random(seed);
    Translation t;
    // Half of the lines are kept as they are, so the other half must take twice the growth. For
    // 2300 to 3000 this is 1 + 1400 / 2300, about 1.61: a line of 40 bytes is rewritten with 64,
    // and the average of 1 and 1.61 gives the 1.30 wanted overall.
    const double longer = 1.0 + 2.0 * (static_cast<double>(grown) - static_cast<double>(length)) /
                                    static_cast<double>(length);
    int line = 0;
    // Stops at the first line that reaches `length`, so the source may be longer than asked by
    // part of a line. Both sizes are approximate, and tests may not count on exact ones.
    while (t.source.size() < length) {
        const size_t size = 20 + random() % 40;
        Bytes kept = japaneseLine(random, size);
        t.source.insert(t.source.end(), kept.begin(), kept.end());
        if (line++ % 2 == 0) {
            t.target.insert(t.target.end(), kept.begin(), kept.end());
        } else {
            // Drawn afresh and not made from `kept`, so a rewritten line shares no more with its
            // source than chance gives.
            Bytes rewritten = japaneseLine(random, static_cast<size_t>(static_cast<double>(size) * longer));
            t.target.insert(t.target.end(), rewritten.begin(), rewritten.end());
        }
    }
    return t;
}

// ---- BPS numbers ----

TEST(BpsNumber, KnownForms)
{
    // Seven bits a byte, lowest first, with 0x80 set on the last byte. Each further byte also adds
    // one to what it carries, so longer forms start where shorter ones end: 00 80 is 0 + (0 + 1) *
    // 128 = 128, and 7F FF is 127 + (127 + 1) * 128 = 16511. The rows stand on both sides of each
    // such step.
    const struct {
        uint64_t value;
        Bytes form;
    } cases[] = {
        {0, {0x80}},
        {1, {0x81}},
        {127, {0xFF}},
        {128, {0x00, 0x80}},
        {129, {0x01, 0x80}},
        {255, {0x7F, 0x80}},
        {16511, {0x7F, 0xFF}},
        {16512, {0x00, 0x00, 0x80}},
        {2113663, {0x7F, 0x7F, 0xFF}},
        {2113664, {0x00, 0x00, 0x00, 0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(number(c.value), c.form);
        // readBpsNumber() starts at this position and moves it past the number it read, so callers
        // can read one number after another.
        size_t at = 0;
        uint64_t read = 0;
        ASSERT_TRUE(d88::readBpsNumber(c.form.data(), c.form.size(), at, read));
        EXPECT_EQ(read, c.value);
        EXPECT_EQ(at, c.form.size());
    }
}

TEST(BpsNumber, EveryFormOfOneOrTwoBytesIsTheOnlyFormOfItsValue)
{
    uint64_t expected = 0;  // the forms, in this order, are 0, 1, 2, ... without a gap
    for (int length = 1; length <= 2; ++length) {
        // One byte has no high part, so this loop runs once for length 1. With the high part
        // outside and the low inside, the values come in ascending order: 128 of one byte, then
        // 128 * 128 of two, which makes 0 to 16511.
        for (int high = 0; high < (length == 1 ? 1 : 128); ++high) {
            for (int low = 0; low < 128; ++low) {
                const Bytes form = length == 1 ? Bytes{static_cast<uint8_t>(0x80 | low)}
                                               : Bytes{static_cast<uint8_t>(low), static_cast<uint8_t>(0x80 | high)};
                size_t at = 0;
                uint64_t value = 0;
                ASSERT_TRUE(d88::readBpsNumber(form.data(), form.size(), at, value));
                ASSERT_EQ(value, expected);
                // With the read above, this proves both directions: no two forms share a value,
                // and the encoder picks the form that was read.
                ASSERT_EQ(number(value), form);
                ++expected;
            }
        }
    }
}

TEST(BpsNumber, RefusesCutOverlongAndTooLarge)
{
    const Bytes most = number(d88::kMostBpsNumber);
    Bytes past = most;
    // The first byte carries the lowest seven bits, so adding one there adds one to the value.
    // This holds as long as that byte is not already 0x7F, when the sum would set the mark of the
    // last byte.
    past[0] = static_cast<uint8_t>(past[0] + 1);  // kMostBpsNumber + 1
    const struct {
        const char* what;
        Bytes form;
        bool reads;
    } cases[] = {
        {"nothing", {}, false},
        {"no last byte", {0x00, 0x7F}, false},
        {"the largest", most, true},
        {"one past the largest", past, false},
        {"no last byte in nine", Bytes(9, 0x00), false},
        {"ten bytes", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}, false},
        {"nine bytes past 2^63", {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        size_t at = 0;
        // Not zero, so that a failed read which cleared the value would be noticed. A refusal must
        // leave both the position and the value as they were.
        uint64_t value = 7;
        EXPECT_EQ(d88::readBpsNumber(c.form.data(), c.form.size(), at, value), c.reads);
        if (!c.reads) {
            EXPECT_EQ(at, 0u);
            EXPECT_EQ(value, 7u);
        }
    }
    // Ties the limit to nine bytes, which the rows of nine and ten bytes above rely on.
    EXPECT_EQ(most.size(), 9u);
}

// ---- BPS: round trips ----

struct Edit {
    const char* what;
    Bytes source, target;
};

// The shared table of source and target pairs. PatchesAreSmallWhereLittleChanged picks its bounds
// by the text in `what`, so a case that is renamed here loses its bound there without any test
// failing.
std::vector<Edit> edits()
{
    const Bytes random = randomBytes(5000, 24);
    std::vector<Edit> cases;
    cases.push_back({"both empty", {}, {}});
    cases.push_back({"empty source", {}, text("a new file of its own, a new file of its own")});
    cases.push_back({"empty target", random, {}});
    cases.push_back({"identical", random, random});
    Bytes one = random;
    one[2500] ^= 0x55;
    cases.push_back({"one byte changed", random, one});
    Bytes inserted = random;
    // The 290 bytes come from `random`, not from `inserted`, as a vector must not be given a range
    // of its own to insert. They also stand in the source, so a patch can copy them and need not
    // carry them.
    inserted.insert(inserted.begin() + 1000, random.begin() + 10, random.begin() + 300);
    cases.push_back({"a run of bytes inserted", random, inserted});
    Bytes deleted = random;
    deleted.erase(deleted.begin() + 1000, deleted.begin() + 1700);
    cases.push_back({"a run of bytes deleted", random, deleted});
    // The last 2000 bytes followed by the first 3000: everything is in the source, but a patch
    // must go forward and then back to reach it.
    Bytes moved(random.begin() + 3000, random.end());
    moved.insert(moved.end(), random.begin(), random.begin() + 3000);
    cases.push_back({"a block moved", random, moved});
    Bytes run = random;
    // 4000 equal bytes that the source does not hold, which a patch can make by copying from the
    // target it is writing.
    std::fill(run.begin() + 100, run.begin() + 4100, uint8_t{0xE5});
    cases.push_back({"a run", random, run});
    // Unrelated to the source, so the patch has to carry nearly the whole target.
    cases.push_back({"random bytes", random, randomBytes(5000, 88)});
    cases.push_back({"shorter than a window", text("ab"), text("abc")});
    Translation t = translation(2300, 3000, 1);
    cases.push_back({"a script translated", t.source, t.target});
    return cases;
}

TEST(Bps, RoundTrips)
{
    for (const Edit& e : edits()) {
        SCOPED_TRACE(e.what);
        // The limit given below is the target's exact length, so each case also shows that a
        // target as long as the limit is accepted.
        const Bytes patch = d88::makeBps(e.source, e.target);
        const d88::BpsResult r = d88::applyBps(patch.data(), patch.size(), e.source.data(), e.source.size(),
                                               e.target.size());
        ASSERT_EQ(r.fault, d88::BpsFault::None) << d88::name(r.fault);
        EXPECT_EQ(r.target, e.target);
        // Reads lengths and CRCs without the source at hand, and must agree with what was given to
        // makeBps().
        const d88::BpsInfo info = d88::readBpsInfo(patch.data(), patch.size());
        EXPECT_EQ(info.fault, d88::BpsFault::None);
        EXPECT_EQ(info.sourceLength, e.source.size());
        EXPECT_EQ(info.targetLength, e.target.size());
        EXPECT_EQ(info.sourceCrc, crcOf(e.source));
        EXPECT_EQ(info.targetCrc, crcOf(e.target));
        EXPECT_EQ(d88::makeBps(e.source, e.target), patch);  // deterministic
    }
}

TEST(Bps, PatchesAreSmallWhereLittleChanged)
{
    // Bound: what the change's new bytes take, plus a few bytes a change.
    for (const Edit& e : edits()) {
        const Bytes patch = d88::makeBps(e.source, e.target);
        const std::string what = e.what;
        SCOPED_TRACE(what + ": " + std::to_string(patch.size()) + " bytes");
        // What a patch takes before any action: four bytes of magic, three CRCs of four, and three
        // header numbers allowed three bytes each, 25 in all. A length of 5000 takes two of the
        // three.
        const size_t overhead = 4 + 3 * 4 + 3 * 3;
        // Cases that no branch names, such as "random bytes" and "both empty", get no bound here;
        // RoundTrips still covers them.
        if (what == "identical" || what == "a run of bytes deleted" || what == "empty target") {
            EXPECT_LE(patch.size(), overhead + 10);
        } else if (what == "one byte changed") {
            EXPECT_LE(patch.size(), overhead + 10);
        } else if (what == "a run of bytes inserted" || what == "a block moved") {
            EXPECT_LE(patch.size(), overhead + 20);  // copies, not the bytes themselves
        } else if (what == "a run") {
            EXPECT_LE(patch.size(), overhead + 20);
        } else if (what == "a script translated") {
            // The kept lines are not carried: well under the target's bytes.
            EXPECT_LT(patch.size(), e.target.size() * 3 / 4);
            // Guards the bound above: if translation() stopped growing its text, the comparison
            // with the target's size would mean less.
            EXPECT_GT(e.target.size(), 2800u);
        }
    }
}

TEST(Bps, WholeImagesOfMegabytes)
{
    // A 2 MB image whose text moved a little and a save file changed.
    Bytes source = randomBytes(2 << 20, 5);
    std::fill(source.begin() + (1 << 20), source.begin() + (1 << 20) + 200000, uint8_t{0xE5});
    Bytes target = source;
    const Translation t = translation(2300, 3000, 2);
    // Written over the image in place, so this step changes bytes but no positions.
    std::copy(t.target.begin(), t.target.end(), target.begin() + 4096);
    // Taking out 100 bytes shifts everything after them, so from here on the patch has to find the
    // source at another offset than the target's.
    target.erase(target.begin() + 600000, target.begin() + 600100);
    // 286 single bytes changed, each with six unchanged ones before the next: the costly case of
    // many short matches.
    for (size_t i = 1500000; i < 1502000; i += 7) {
        target[i] ^= 0xFF;
    }
    const Bytes patch = d88::makeBps(source, target);
    const d88::BpsResult r = d88::applyBps(patch.data(), patch.size(), source.data(), source.size(), target.size());
    ASSERT_EQ(r.fault, d88::BpsFault::None);
    EXPECT_TRUE(r.target == target);
    // The new text in full, about four bytes for each scattered change (2000 / 7 * 4 is 1140 in
    // whole numbers), and 200 for the rest. The shifted megabytes and the long run must cost next
    // to nothing.
    EXPECT_LT(patch.size(), t.target.size() + 2000 / 7 * 4 + 200);
}

// ---- BPS: faults ----

// A BPS patch put together by hand: its header, actions as given, and the
// footer with the CRCs given (the patch's own always right).
Bytes bps(uint64_t sourceLength, uint64_t targetLength, const Bytes& actions, uint32_t sourceCrc,
          uint32_t targetCrc)
{
    // Magic, source length, target length and a metadata length of 0. Neither the lengths nor the
    // CRCs are checked against the actions, so a case can state false ones.
    Bytes out = text("BPS1");
    d88::bpsNumber(out, sourceLength);
    d88::bpsNumber(out, targetLength);
    d88::bpsNumber(out, 0);
    out.insert(out.end(), actions.begin(), actions.end());
    put32(out, sourceCrc);
    put32(out, targetCrc);
    // The sum is taken before put32() appends, so it covers everything so far, the two other CRCs
    // included. Being right, it lets applyBps() get past it to the fault that a case is about.
    put32(out, crcOf(out));
    return out;
}

// The number holds the length less one above two bits of kind, so a source read of 4 is 3 << 2 | 0
// = 12, the byte 0x8C. The length must be at least 1, as 0 would wrap. `more` is what follows: the
// bytes of a target read, or the offset of a copy.
Bytes action(uint64_t kind, uint64_t length, const Bytes& more = {})
{
    Bytes out = number((length - 1) << 2 | kind);
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

// Takes its left side by value, so chains of + build a new patch and leave the pieces they start
// from unchanged.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Bps, EveryFault)
{
    const Bytes source = text("0123456789");
    const uint32_t s = crcOf(source);
    const Bytes good = d88::makeBps(source, text("0123ab6789"));
    Bytes flipped = good;
    // Any byte ahead of the footer would do: the patch's own CRC is judged before the fields it
    // covers, so the answer is PatchCrc whatever the byte means.
    flipped[6] ^= 1;
    Bytes later = good;
    later[3] = '2';
    // The CRC of the target that most hand-built patches below state: the first four bytes of the
    // source.
    const uint32_t t4 = crcOf(text("0123"));
    // Source length 10, target length 4, and a metadata length of 5 with one byte ahead of the
    // footer; the other four would have to come from the CRCs.
    Bytes metadataPastTheEnd = text("BPS1") + Bytes{0x8A, 0x84, 0x85, 'x'};
    put32(metadataPastTheEnd, s);
    put32(metadataPastTheEnd, t4);
    put32(metadataPastTheEnd, crcOf(metadataPastTheEnd));
    // 0x04 lacks the mark of a last byte, so the target length would run on into the CRCs that
    // follow.
    Bytes headerIntoTheFooter = text("BPS1") + Bytes{0x8A, 0x04};
    put32(headerIntoTheFooter, s);
    put32(headerIntoTheFooter, t4);
    put32(headerIntoTheFooter, crcOf(headerIntoTheFooter));
    // The order is the format's: the values 0 to 3 are the low two bits of an action.
    enum { kSourceRead, kTargetRead, kSourceCopy, kTargetCopy };
    // A copy's offset is relative, with its sign in the lowest bit: number(3) is -1, before the
    // start, and number(8 << 1) is +8, from where four bytes pass the end of ten. In the last row
    // +2 copies "23" and leaves the position at 4, then -4 goes back to 0 for "01". A target copy
    // may overlap what it writes: one "0" and a copy of 3 from offset 0 give "0000".
    const struct {
        const char* what;
        Bytes patch;
        Bytes source;
        // The longest target the caller accepts. The row of 2^62 bytes needs it: the length must
        // be refused before memory is asked for.
        uint64_t largest;
        // Rows with a target CRC of 0 expect a fault that is met before the target is compared, so
        // that value plays no part.
        d88::BpsFault fault;
    } cases[] = {
        {"empty", {}, source, 100, d88::BpsFault::NotBps},
        {"another format", later, source, 100, d88::BpsFault::NotBps},
        {"shorter than any patch", text("BPS1") + Bytes{0x80, 0x80}, source, 100, d88::BpsFault::Cut},
        {"a byte flipped", flipped, source, 100, d88::BpsFault::PatchCrc},
        {"truncated", Bytes(good.begin(), good.end() - 1), source, 100, d88::BpsFault::PatchCrc},
        {"an action's number that never ends", bps(10, 4, Bytes(9, 0x00), s, t4), source, 100, d88::BpsFault::Cut},
        {"metadata past the actions", metadataPastTheEnd, source, 100, d88::BpsFault::Cut},
        {"a header number into the footer", headerIntoTheFooter, source, 100, d88::BpsFault::Cut},
        {"source of another length", good, text("01234567890"), 100, d88::BpsFault::SourceLength},
        {"source of other bytes", good, text("0123456788"), 100, d88::BpsFault::SourceCrc},
        {"a target past the limit", good, source, 9, d88::BpsFault::TooLarge},
        {"a target of 2^62 bytes", bps(10, uint64_t{1} << 62, action(kSourceRead, 1), s, 0), source, 1 << 20,
         d88::BpsFault::TooLarge},
        {"an action past the target", bps(10, 4, action(kSourceRead, 5), s, t4), source, 100,
         d88::BpsFault::BadAction},
        {"a source read past the source", bps(10, 12, action(kSourceRead, 12), s, 0), source, 100,
         d88::BpsFault::BadAction},
        {"a source copy before the source", bps(10, 4, action(kSourceCopy, 4, number(3)), s, t4), source, 100,
         d88::BpsFault::BadAction},
        {"a source copy past the source", bps(10, 4, action(kSourceCopy, 4, number(8 << 1)), s, t4), source, 100,
         d88::BpsFault::BadAction},
        {"a target copy of nothing written", bps(10, 4, action(kTargetCopy, 4, number(0)), s, t4), source, 100,
         d88::BpsFault::BadAction},
        {"a target copy ahead of what is written",
         bps(10, 4, action(kTargetRead, 1, text("0")) + action(kTargetCopy, 3, number(2)), s, t4), source, 100,
         d88::BpsFault::BadAction},
        {"a target read cut short", bps(10, 4, action(kTargetRead, 4, text("012")), s, t4), source, 100,
         d88::BpsFault::Cut},
        {"an offset cut short", bps(10, 4, action(kSourceCopy, 4) + Bytes{0x00}, s, t4), source, 100,
         d88::BpsFault::Cut},
        {"too few actions", bps(10, 4, action(kSourceRead, 3), s, t4), source, 100, d88::BpsFault::Cut},
        {"the wrong target", bps(10, 4, action(kSourceRead, 4), s, t4 ^ 1), source, 100, d88::BpsFault::TargetCrc},
        {"a run copied from the target",
         bps(10, 4, action(kTargetRead, 1, text("0")) + action(kTargetCopy, 3, number(0)), s, crcOf(text("0000"))),
         source, 100, d88::BpsFault::None},
        {"copies from both, back and forth",
         bps(10, 4, action(kSourceCopy, 2, number(2 << 1)) + action(kSourceCopy, 2, number(4 << 1 | 1)), s,
             crcOf(text("2301"))),
         source, 100, d88::BpsFault::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const d88::BpsResult r = d88::applyBps(c.patch.data(), c.patch.size(), c.source.data(), c.source.size(),
                                               c.largest);
        // Compared by name so that a failure prints the words and not two numbers.
        EXPECT_STREQ(d88::name(r.fault), d88::name(c.fault));
        if (r.fault != d88::BpsFault::None) {
            // A fault part of the way through must not hand out the bytes made so far.
            EXPECT_TRUE(r.target.empty());
        }
    }
}

TEST(Bps, MetadataIsSkipped)
{
    Bytes patch = text("BPS1");
    d88::bpsNumber(patch, 3);
    d88::bpsNumber(patch, 2);
    d88::bpsNumber(patch, 5);
    // Five bytes of metadata, matching the 5 in the header, then a target read of two. If they
    // were not skipped, "<" would be taken for the start of an action.
    patch = patch + text("<xml>") + action(1, 2, text("hi"));
    put32(patch, crcOf(text("abc")));
    put32(patch, crcOf(text("hi")));
    put32(patch, crcOf(patch));
    const Bytes source = text("abc");
    const d88::BpsResult r = d88::applyBps(patch.data(), patch.size(), source.data(), source.size(), 2);
    ASSERT_EQ(r.fault, d88::BpsFault::None);
    EXPECT_EQ(r.target, text("hi"));
}

TEST(Bps, EveryFaultHasItsName)
{
    // The names the tools' JSON and the page give: one per fault, in order.
    const std::vector<std::string> bps = {"none",         "not_bps",    "cut",        "patch_crc", "source_length",
                                          "source_crc",   "too_large",  "bad_action", "target_crc"};
    // Goes by position, so moving an enumerator or putting one in the middle fails here. A fault
    // added after the last one has to be added to its list by hand, as the loops run over the
    // lists.
    for (size_t i = 0; i < bps.size(); ++i) {
        EXPECT_EQ(d88::name(static_cast<d88::BpsFault>(i)), bps[i]);
    }
    const std::vector<std::string> ips = {"none", "not_ips", "cut", "too_large"};
    for (size_t i = 0; i < ips.size(); ++i) {
        EXPECT_EQ(d88::name(static_cast<d88::IpsFault>(i)), ips[i]);
    }
    const std::vector<std::string> file = {"none",      "not_patch", "version", "cut",
                                           "patch_crc", "too_large", "body",    "no_deflate"};
    for (size_t i = 0; i < file.size(); ++i) {
        EXPECT_EQ(d88::name(static_cast<d88::PatchFault>(i)), file[i]);
    }
}

// ---- IPS ----

Bytes ipsRecord(uint32_t offset, const Bytes& bytes)
{
    // A 24-bit offset and a 16-bit size, both highest byte first, the opposite of BPS. `bytes`
    // must not be empty: a size of 0 marks a run, the form ipsRun() makes.
    Bytes out = {static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset),
                 static_cast<uint8_t>(bytes.size() >> 8), static_cast<uint8_t>(bytes.size())};
    return out + bytes;
}

Bytes ipsRun(uint32_t offset, uint16_t count, uint8_t value)
{
    // The two zeros stand where a record has its size and say that a 16-bit count and one value
    // follow. ipsRun(2, 5, '.') writes five dots from offset 2.
    return Bytes{static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset),
                 0, 0, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count), value};
}

TEST(Ips, ImagePatchKind)
{
    // The whole magic is needed: one byte less of either is no patch, and the project's own patch
    // file is not an image patch.
    const struct {
        Bytes bytes;
        d88::ImagePatchKind kind;
    } cases[] = {
        {text("PATCHEOF"), d88::ImagePatchKind::Ips},
        {text("BPS1"), d88::ImagePatchKind::Bps},
        {text("PATC"), d88::ImagePatchKind::None},
        {text("BPS"), d88::ImagePatchKind::None},
        {text("D88PATCH"), d88::ImagePatchKind::None},
        {{}, d88::ImagePatchKind::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d88::imagePatchKind(c.bytes.data(), c.bytes.size()), c.kind);
    }
}

TEST(Ips, ADiskNamedLikeAPatchIsAnImage)
{
    imagebuilder::Disk disk = imagebuilder::formattedDisk(4);
    const struct {
        const char* name;
        bool image;  // else: a damaged patch, for the patch's reader to refuse
        d88::ImagePatchKind kind;
    } cases[] = {
        {"PATCH DISK", true, d88::ImagePatchKind::None},
        {"BPS1 SAVE", true, d88::ImagePatchKind::None},
        {"PATCH", false, d88::ImagePatchKind::Ips},
        {"BPS1", false, d88::ImagePatchKind::Bps},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is the first thing in a disk's image, so these disks begin with the very bytes
        // of a patch's magic, and the rest of the header has to decide.
        disk.name = c.name;
        Bytes bytes = disk.bytes();
        if (!c.image) {  // the same bytes, their track table overwritten: no disk's header
            // Bytes 32 to 687 are the 164 track offsets of four bytes each. Filled with 0x5A they
            // point nowhere sensible, so the header no longer speaks for a disk and the magic
            // wins.
            std::fill(bytes.begin() + 32, bytes.begin() + 688, uint8_t{0x5A});
        }
        EXPECT_EQ(d88::imagePatchKind(bytes.data(), bytes.size()), c.kind);
    }
    // A patch that reads is one, whatever its first bytes look like as a header.
    Bytes ips = text("PATCH") + ipsRecord(0, Bytes(1000, 0)) + text("EOF");
    // Its thousand zeros lie where a disk would have its track table, and zeros there would read
    // as tracks that are absent.
    EXPECT_EQ(d88::imagePatchKind(ips.data(), ips.size()), d88::ImagePatchKind::Ips);
    const Bytes bps = d88::makeBps({}, Bytes(1000, 0));
    EXPECT_EQ(d88::imagePatchKind(bps.data(), bps.size()), d88::ImagePatchKind::Bps);
}

TEST(Ips, AppliesRecordsRunsGrowthAndCut)
{
    const Bytes source = text("0123456789");
    // Records apply in order, later over earlier, and a gap is filled with zeros: a record at 12
    // on ten bytes leaves zeros at 10 and 11. After EOF come no bytes or exactly three, the length
    // to cut to, so 00 00 04 keeps "A123", while two or four bytes are a fault. The cut comes
    // after any growth and cannot lengthen: 40 leaves the ten bytes as they are.
    const struct {
        const char* what;
        Bytes patch;
        // Holds for where a record ends, so a run of 3 at offset 8 needs 11 and fails a limit of
        // 10. A source of ten bytes fails a limit of 9 by itself, but passes when the patch cuts
        // it to 9.
        uint64_t largest;
        d88::IpsFault fault;
        Bytes target;
    } cases[] = {
        {"no records", text("PATCHEOF"), 100, d88::IpsFault::None, source},
        {"two records", text("PATCH") + ipsRecord(1, text("ab")) + ipsRecord(8, text("Z")) + text("EOF"), 100,
         d88::IpsFault::None, text("0ab34567Z9")},
        {"a run", text("PATCH") + ipsRun(2, 5, '.') + text("EOF"), 100, d88::IpsFault::None, text("01.....789")},
        {"grown past the end", text("PATCH") + ipsRecord(12, text("xy")) + text("EOF"), 100, d88::IpsFault::None,
         text("0123456789") + Bytes{0, 0} + text("xy")},
        {"a later record over an earlier",
         text("PATCH") + ipsRun(0, 4, '-') + ipsRecord(2, text("+")) + text("EOF"), 100, d88::IpsFault::None,
         text("--+-456789")},
        {"cut", text("PATCH") + ipsRecord(0, text("A")) + text("EOF") + Bytes{0, 0, 4}, 100, d88::IpsFault::None,
         text("A123")},
        {"grown then cut", text("PATCH") + ipsRecord(20, text("far")) + text("EOF") + Bytes{0, 0, 12}, 100,
         d88::IpsFault::None, text("0123456789") + Bytes{0, 0}},
        {"a cut past the end", text("PATCHEOF") + Bytes{0, 0, 40}, 100, d88::IpsFault::None, source},
        {"not IPS", text("PATCX") + text("EOF"), 100, d88::IpsFault::NotIps, {}},
        {"no end", text("PATCH") + ipsRecord(0, text("A")), 100, d88::IpsFault::Cut, {}},
        {"a record cut short", text("PATCH") + Bytes{0, 0, 1, 0, 4} + text("abc"), 100, d88::IpsFault::Cut, {}},
        {"a record's size cut", text("PATCH") + Bytes{0, 0, 1, 0}, 100, d88::IpsFault::Cut, {}},
        {"a run cut short", text("PATCH") + Bytes{0, 0, 1, 0, 0, 0, 3}, 100, d88::IpsFault::Cut, {}},
        {"bytes after the end", text("PATCHEOF") + Bytes{1, 2}, 100, d88::IpsFault::Cut, {}},
        {"four bytes after the end", text("PATCHEOF") + Bytes{0, 0, 1, 2}, 100, d88::IpsFault::Cut, {}},
        {"a record past the limit", text("PATCH") + ipsRecord(0xFFFF00, text("x")) + text("EOF"), 1 << 20,
         d88::IpsFault::TooLarge, {}},
        {"a run past the limit", text("PATCH") + ipsRun(8, 3, 'x') + text("EOF"), 10, d88::IpsFault::TooLarge, {}},
        {"a source past the limit", text("PATCHEOF"), 9, d88::IpsFault::TooLarge, {}},
        {"a source cut to the limit", text("PATCHEOF") + Bytes{0, 0, 9}, 9, d88::IpsFault::None,
         text("012345678")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const d88::IpsResult r = d88::applyIps(c.patch.data(), c.patch.size(), source.data(), source.size(),
                                               c.largest);
        EXPECT_STREQ(d88::name(r.fault), d88::name(c.fault));
        // Checked for faults too: their rows give an empty target, so nothing half patched may
        // come back.
        EXPECT_EQ(r.target, c.target);
    }
}

// ---- The patch file ----

d88::FileChange change(int32_t number, const Bytes& source, const Bytes& target)
{
    // The lengths and CRCs stand both here and inside the BPS. readPatchBody() refuses a file
    // whose two statements differ, so tests start from this matching change and spoil one field.
    d88::FileChange f;
    f.number = number;
    f.sourceLength = static_cast<int64_t>(source.size());
    f.sourceCrc = crcOf(source);
    f.targetLength = static_cast<int64_t>(target.size());
    f.targetCrc = crcOf(target);
    f.bps = d88::makeBps(source, target);
    return f;
}

d88::FilesPatch samplePatch()
{
    const Translation t = translation(2300, 3000, 3);
    d88::FilesPatch p;
    // Files 1 and 3: the numbers have to ascend but may leave gaps.
    p.files.push_back(change(1, text("10 PRINT \"HELLO\""), text("10 PRINT \"KONNICHIWA\"")));
    p.files.push_back(change(3, t.source, t.target));
    d88::SectorChange s;
    s.track = 0;
    s.c = 0;
    s.h = 0;
    s.r = 1;
    s.n = 1;
    s.oldCrc = crcOf(Bytes(256, 0));
    // Random bytes, which deflate cannot shrink; the second sector is 1024 equal ones, which it
    // shrinks well. The sizes follow n as 128 << n: 256 for 1 and 1024 for 3.
    s.bytes = randomBytes(256, 9);
    p.sectors.push_back(s);
    // The same struct is used again, so c, h and oldCrc carry over from the first sector. Both
    // sectors are on track 0, which is allowed.
    s.track = 0;
    s.r = 2;
    s.n = 3;
    s.bytes = Bytes(1024, 0x4E);
    p.sectors.push_back(s);
    return p;
}

// A patch file put together by hand around a deflated body, its CRC right.
Bytes patchFile(uint8_t version, uint32_t bodyLength, const Bytes& deflated)
{
    // Eight bytes of magic, the version at 8, the body's length at 9 to 12 and the deflated body
    // from 13. The length is that of the inflated body and is taken as given, so cases can state a
    // wrong one.
    Bytes out = text("D88PATCH");
    out.push_back(version);
    put32(out, bodyLength);
    out = out + deflated;
    put32(out, crcOf(out));
    return out;
}

// The deflated body of a written patch file.
Bytes deflatedOf(const Bytes& file)
{
    // The file must be a whole one: writePatch() gives nothing in a build without deflate, and
    // these iterators would then be out of range. The caller uses D88_NEEDS_DEFLATE first.
    return Bytes(file.begin() + d88::kPatchHeaderSize, file.end() - 4);
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would end
// the helper and let the test run on.
#define D88_NEEDS_DEFLATE()                                          \
    if (!d88::patchesDeflate()) GTEST_SKIP() << "a build without a deflate"

TEST(PatchFile, HeaderBytesAndRoundTrip)
{
    D88_NEEDS_DEFLATE();
    const d88::FilesPatch patch = samplePatch();
    const Bytes body = d88::patchBody(patch);
    const Bytes file = d88::writePatch(patch);
    // 13 bytes of header and 4 of CRC. Asserted, not expected, since the lines below index into
    // the file on the strength of it.
    ASSERT_GT(file.size(), 17u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), text("D88PATCH"));
    EXPECT_EQ(file[8], 1);
    EXPECT_EQ(le32(file.data() + 9), body.size());
    EXPECT_EQ(le32(file.data() + file.size() - 4), crcOf(Bytes(file.begin(), file.end() - 4)));
    EXPECT_LT(file.size(), body.size());  // deflate takes the text's redundancy that BPS leaves
    // Writing the same patch twice gives the same bytes, so patch files can be compared as they
    // are.
    EXPECT_EQ(d88::writePatch(patch), file);

    const d88::PatchRead read = d88::readPatch(file.data(), file.size());
    ASSERT_EQ(read.fault, d88::PatchFault::None) << d88::name(read.fault);
    EXPECT_EQ(read.version, 1);
    EXPECT_TRUE(read.patch == patch);
    // The body can be read without the file around it, which lets EveryFaultOfTheBody work in
    // builds without a deflate.
    const d88::PatchRead alone = d88::readPatchBody(body.data(), body.size());
    ASSERT_EQ(alone.fault, d88::PatchFault::None);
    EXPECT_TRUE(alone.patch == patch);
}

TEST(PatchFile, BodyBytesByValue)
{
    d88::FilesPatch patch;
    patch.files.push_back(change(2, text("ab"), text("abc")));
    d88::SectorChange s;
    s.track = 1;
    s.c = 0;
    s.h = 1;
    s.r = 3;
    s.n = 1;
    s.oldCrc = 0x11223344u;
    // Two bytes although n is 1: the body stores a sector's length by itself and does not derive
    // it from n.
    s.bytes = text("xy");
    patch.sectors.push_back(s);
    const Bytes bps = patch.files[0].bps;
    // One file, number 2, source length 2, then the CRC; 0x83 is the target length 3. After the
    // BPS with its length come one sector, track 1, then c, h, r and n as plain bytes (00 01 03
    // 01), length 2, the old CRC lowest byte first, and the bytes. Turning c to n into BPS numbers
    // would change the format.
    Bytes expected = {0x81, 0x82, 0x82};
    put32(expected, crcOf(text("ab")));
    expected.push_back(0x83);
    put32(expected, crcOf(text("abc")));
    expected = expected + number(bps.size()) + bps + Bytes{0x81, 0x81, 0x00, 0x01, 0x03, 0x01, 0x82,
                                                            0x44, 0x33, 0x22, 0x11} + text("xy");
    EXPECT_EQ(d88::patchBody(patch), expected);
    // A patch of nothing is not an empty body: it holds two counts of zero, the files' and the
    // sectors'.
    EXPECT_EQ(d88::patchBody(d88::FilesPatch{}), (Bytes{0x80, 0x80}));
}

TEST(PatchFile, ABodyInAStoredBlockReadsWhereTheBuildInflates)
{
    // Raw deflate's stored block, written by hand: final, type 0, then the
    // length and its complement.
    const d88::FilesPatch patch = samplePatch();
    const Bytes body = d88::patchBody(patch);
    // A stored block has 16 bits for its length, so a larger sample would need more than one
    // block.
    ASSERT_LT(body.size(), 65536u);
    const auto n = static_cast<uint16_t>(body.size());
    // The length and its complement are lowest byte first: 0x1234 would be 34 12 CB ED. ~n is a
    // wider int, and the casts keep the byte that is needed.
    const Bytes stored = Bytes{0x01, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                               static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)} +
                         body;
    const Bytes file = patchFile(1, n, stored);
    const d88::PatchRead read = d88::readPatch(file.data(), file.size());
    if (d88::patchesDeflate()) {
        ASSERT_EQ(read.fault, d88::PatchFault::None) << d88::name(read.fault);
        EXPECT_TRUE(read.patch == patch);
    } else {
        // Without a deflate neither direction works: reading names the reason, and writing gives
        // no bytes.
        EXPECT_EQ(read.fault, d88::PatchFault::NoDeflate);
        EXPECT_TRUE(d88::writePatch(patch).empty());
    }
    // A later version is refused by its number before anything is inflated.
    const Bytes later = patchFile(7, n, stored);
    EXPECT_EQ(d88::readPatch(later.data(), later.size()).fault, d88::PatchFault::Version);
    // The version is reported even on a refusal, so a tool can say which one the file has.
    EXPECT_EQ(d88::readPatch(later.data(), later.size()).version, 7);
}

TEST(PatchFile, EveryFaultOfTheFile)
{
    D88_NEEDS_DEFLATE();
    const Bytes file = d88::writePatch(samplePatch());
    const Bytes deflated = deflatedOf(file);
    // The true length, so that the rows one above and one below it differ from a good file in that
    // alone.
    const uint32_t length = static_cast<uint32_t>(d88::patchBody(samplePatch()).size());
    Bytes flipped = file;
    flipped[file.size() / 2] ^= 0x10;
    // Rows made by patchFile() have a right CRC, so they reach the later checks, while the flipped
    // byte and the lost one stop at the CRC. A start of the magic, "D88PA", counts as a cut patch
    // file, but no bytes at all do not. Version 0 is no patch file, while 2 is a later version.
    const struct {
        const char* what;
        Bytes bytes;
        d88::PatchFault fault;
    } cases[] = {
        {"empty", {}, d88::PatchFault::NotPatch},
        {"another magic", text("D88PATCX") + Bytes(file.begin() + 8, file.end()), d88::PatchFault::NotPatch},
        {"an IPS patch", text("PATCHEOF"), d88::PatchFault::NotPatch},
        {"the magic cut", text("D88PA"), d88::PatchFault::Cut},
        {"the header alone", Bytes(file.begin(), file.begin() + 13), d88::PatchFault::Cut},
        {"version 0", patchFile(0, length, deflated), d88::PatchFault::NotPatch},
        {"a later version", patchFile(2, length, deflated), d88::PatchFault::Version},
        {"a byte flipped", flipped, d88::PatchFault::PatchCrc},
        {"its last byte lost", Bytes(file.begin(), file.end() - 1), d88::PatchFault::PatchCrc},
        {"a body past the most", patchFile(1, d88::kMostPatchBody + 1, deflated), d88::PatchFault::TooLarge},
        {"a body longer than deflate can make", patchFile(1, d88::kMostPatchBody, text("tiny")),
         d88::PatchFault::Body},
        {"a body that is not deflate", patchFile(1, 100, randomBytes(300, 4)), d88::PatchFault::Body},
        {"a body one byte longer than it says", patchFile(1, length - 1, deflated), d88::PatchFault::Body},
        {"a body one byte shorter than it says", patchFile(1, length + 1, deflated), d88::PatchFault::Body},
        {"a byte after the deflated body", patchFile(1, length, deflated + Bytes{0}), d88::PatchFault::Body},
        {"as written", file, d88::PatchFault::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const d88::PatchRead r = d88::readPatch(c.bytes.data(), c.bytes.size());
        EXPECT_STREQ(d88::name(r.fault), d88::name(c.fault));
        if (c.fault == d88::PatchFault::Version) {
            // Matches the 2 in the row "a later version"; another row with this fault would need
            // its own number here.
            EXPECT_EQ(r.version, 2);
        }
        if (r.fault != d88::PatchFault::None) {
            // On any fault the result equals a patch without files or sectors, so nothing read
            // before the fault gets out.
            EXPECT_TRUE(r.patch == d88::FilesPatch{});
        }
    }
}

TEST(PatchFile, EveryFaultOfTheBody)
{
    const Bytes kept = text("kept bytes");
    const Bytes made = text("made bytes!");
    // Builds a body that is good, lets `edit` spoil the patch first, and writes it out. Each row
    // thus differs from "as made" by its edit, and patchBody() writes what it is given without
    // refusing it.
    auto with = [&](auto edit) {
        d88::FilesPatch p;
        p.files.push_back(change(4, kept, made));
        d88::SectorChange s;
        s.track = 3;
        s.bytes = text("sector");
        p.sectors.push_back(s);
        edit(p);
        return d88::patchBody(p);
    };
    auto asIs = [](d88::FilesPatch&) {};
    // File numbers run from 1 to 38 and must ascend with none twice; tracks run from 0 to 163 and
    // may repeat but not descend. A sector holds at most 65,535 bytes. `kept` is 10 bytes and
    // `made` 11, so the stated lengths of 9 and 10 are each one less than the BPS says.
    const struct {
        const char* what;
        Bytes body;
        bool reads;
    } cases[] = {
        {"as made", with(asIs), true},
        {"nothing", {}, false},
        {"file 0", with([](d88::FilesPatch& p) { p.files[0].number = 0; }), false},
        {"file 39", with([](d88::FilesPatch& p) { p.files[0].number = 39; }), false},
        {"file 38", with([](d88::FilesPatch& p) { p.files[0].number = 38; }), true},
        {"a file twice", with([](d88::FilesPatch& p) { p.files.push_back(p.files[0]); }), false},
        {"files not ascending",
         with([&](d88::FilesPatch& p) { p.files.push_back(change(2, kept, made)); }), false},
        {"39 files", with([&](d88::FilesPatch& p) {
             p.files.clear();
             for (int32_t i = 1; i <= 39; ++i) {
                 p.files.push_back(change(i, kept, made));
             }
         }), false},
        {"a source past the most a file holds",
         with([](d88::FilesPatch& p) { p.files[0].sourceLength = d88::kMostFileBytes + 1; }), false},
        {"a source length its BPS doesn't say", with([](d88::FilesPatch& p) { p.files[0].sourceLength = 9; }),
         false},
        {"a target length its BPS doesn't say", with([](d88::FilesPatch& p) { p.files[0].targetLength = 10; }),
         false},
        {"a source CRC its BPS doesn't say", with([](d88::FilesPatch& p) { p.files[0].sourceCrc ^= 1; }), false},
        {"a target CRC its BPS doesn't say", with([](d88::FilesPatch& p) { p.files[0].targetCrc ^= 1; }), false},
        {"a BPS of a flipped byte", with([](d88::FilesPatch& p) { p.files[0].bps[5] ^= 1; }), false},
        {"a BPS that isn't", with([](d88::FilesPatch& p) { p.files[0].bps = text("BPS2"); }), false},
        {"track 163", with([](d88::FilesPatch& p) { p.sectors[0].track = 163; }), true},
        {"track 164", with([](d88::FilesPatch& p) { p.sectors[0].track = 164; }), false},
        {"tracks descending", with([](d88::FilesPatch& p) {
             p.sectors.push_back(p.sectors[0]);
             p.sectors[1].track = 2;
         }), false},
        {"two sectors of one track", with([](d88::FilesPatch& p) { p.sectors.push_back(p.sectors[0]); }), true},
        {"a sector of 65,535 bytes", with([](d88::FilesPatch& p) { p.sectors[0].bytes.assign(65535, 1); }), true},
        {"a sector of 65,536 bytes", with([](d88::FilesPatch& p) { p.sectors[0].bytes.assign(65536, 1); }), false},
        {"a byte left over", with(asIs) + Bytes{0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const d88::PatchRead r = d88::readPatchBody(c.body.data(), c.body.size());
        // Whatever is wrong inside the body gives the same fault, Body, so the row's text is what
        // tells the cases apart.
        EXPECT_EQ(r.fault, c.reads ? d88::PatchFault::None : d88::PatchFault::Body);
    }
    // Every body cut short is refused.
    const Bytes body = with(asIs);
    // Stops one short of the whole body, which reads. The cuts fall inside numbers, CRCs, the BPS
    // and the sector's bytes, and also exactly between fields.
    for (size_t n = 0; n < body.size(); ++n) {
        EXPECT_EQ(d88::readPatchBody(body.data(), n).fault, d88::PatchFault::Body) << n;
    }
}

TEST(PatchFile, CountsPastWhatTheBodyHoldsAllocateNothing)
{
    // A body that claims 2^62 sectors, and one whose BPS says it is 2^40
    // bytes long: refused by the count alone (under the sanitizers, a large
    // allocation would fail the test).
    Bytes sectors = Bytes{0x80} + number(uint64_t{1} << 62);
    // 0x80 says no files, so the sector count follows at once with nothing after it.
    EXPECT_EQ(d88::readPatchBody(sectors.data(), sectors.size()).fault, d88::PatchFault::Body);
    // One file, number 1, with both lengths 0 and both CRCs 0, and then the BPS length with no BPS
    // behind it. It must be compared with the bytes left before a buffer is made for it.
    Bytes bps = Bytes{0x81, 0x81, 0x80, 0, 0, 0, 0, 0x80, 0, 0, 0, 0} + number(uint64_t{1} << 40);
    EXPECT_EQ(d88::readPatchBody(bps.data(), bps.size()).fault, d88::PatchFault::Body);
}

}  // namespace
