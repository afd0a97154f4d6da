// hash_test.cpp -- CRC-32, MD5 and SHA-1 (d88/hash.h) against the values
// their definitions publish (RFC 1321's suite, FIPS 180's examples), a
// million 'a's, and every way of cutting a message into pieces.

#include "d88/hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The characters without a terminator, so "" gives an empty vector, whose data() may be null; the
// digests then get that pointer with size 0.
Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Hands the whole message over in one update, so the result can serve as the reference for the
// piecewise digests further down. sha1Hex plays the same part.
std::string md5Hex(const Bytes& bytes)
{
    d88::Md5 md5;
    md5.update(bytes.data(), bytes.size());
    const d88::Md5Digest digest = md5.final();
    return d88::hexOf(digest.data(), digest.size());
}

std::string sha1Hex(const Bytes& bytes)
{
    d88::Sha1 sha1;
    sha1.update(bytes.data(), bytes.size());
    const d88::Sha1Digest digest = sha1.final();
    return d88::hexOf(digest.data(), digest.size());
}

// Bytes that repeat no pattern a digest could hide a fault in.
Bytes mixedBytes(size_t count)
{
    Bytes out(count);
    // A fixed seed gives the same bytes on every run, so a failing length or split can be
    // repeated. The state wraps modulo 2^32, where the lowest bits of such a generator repeat
    // quickly (bit 0 just alternates), so the byte is taken from bits 16 to 23.
    uint32_t x = 0x12345678u;
    for (uint8_t& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return out;
}

// Parentheses matter: in braces the two arguments would be read as a list of two characters.
const std::string kMillionA(1000000, 'a');

// ---- CRC-32 ----

TEST(Crc32, KnownValuesAndContinuation)
{
    const Bytes check = text("123456789");
    EXPECT_EQ(d88::crc32(check.data(), check.size()), 0xCBF43926u);
    // The CRC starts as all ones and is inverted at the end, so no bytes at all give 0.
    EXPECT_EQ(d88::crc32(nullptr, 0), 0u);
    const Bytes fox = text("The quick brown fox jumps over the lazy dog");
    EXPECT_EQ(d88::crc32(fox.data(), fox.size()), 0x414FA339u);
    // Continuing from the CRC of the first part gives the CRC of the whole.
    EXPECT_EQ(d88::crc32(check.data() + 4, 5, d88::crc32(check.data(), 4)), 0xCBF43926u);
    EXPECT_EQ(d88::hexOf(0xCBF43926u), "cbf43926");
    EXPECT_EQ(d88::hexOf(0x0000ABCDu), "0000abcd");
}

TEST(Crc32, EveryLengthAndSplitAgreesWithTheBitwiseCrc)
{
    // The CRC one bit at a time, as the polynomial defines it.
    auto bitwise = [](const uint8_t* bytes, size_t count) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = 0; i < count; ++i) {
            c ^= bytes[i];
            for (int k = 0; k < 8; ++k) {
                // Bits leave at the low end, so the constant is the polynomial with its bits
                // reversed: c = 2 just shifts to 1, while c = 1 shifts to 0 and becomes
                // 0xEDB88320.
                c = (c >> 1) ^ ((c & 1u) != 0 ? 0xEDB88320u : 0u);
            }
        }
        return ~c;
    };
    const Bytes bytes = mixedBytes(100);
    for (size_t length = 0; length <= bytes.size(); ++length) {
        const uint32_t whole = bitwise(bytes.data(), length);
        ASSERT_EQ(d88::crc32(bytes.data(), length), whole) << length;
        // The first piece starts out empty, and for lengths divisible by 3 the last split leaves
        // the second piece empty, with a pointer one past the bytes given.
        for (size_t split = 0; split <= length; split += 3) {
            ASSERT_EQ(d88::crc32(bytes.data() + split, length - split, d88::crc32(bytes.data(), split)), whole)
                << length << " split at " << split;
        }
    }
}

// ---- MD5 and SHA-1 ----

TEST(Md5, TheSuiteOfItsDefinition)
{
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {kMillionA, "7707d6ae4e027c70eea2a935c2296f21"},
    };
    // md5Hex returns a std::string, so the comparison with the char pointer is by content. The cut
    // to 80 characters keeps the million 'a's out of a failure message.
    for (const auto& c : cases)
        EXPECT_EQ(md5Hex(text(c.message)), c.digest) << c.message.substr(0, 80);
}

TEST(Sha1, TheExamplesOfItsDefinition)
{
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sha1Hex(text(c.message)), c.digest) << c.message.substr(0, 80);
}

// Every length around the padding's edges (55, 56, 63, 64 bytes and their
// multiples), given whole and in two pieces cut anywhere, or a byte at a
// time: the same digest.
TEST(Digests, AnyPiecesGiveTheDigestOfTheWhole)
{
    const Bytes bytes = mixedBytes(200);
    for (size_t length = 0; length <= bytes.size(); ++length) {
        const Bytes whole(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        const std::string md5 = md5Hex(whole);
        const std::string sha1 = sha1Hex(whole);
        // 7 shares no factor with the 64-byte block, so the cuts fall at changing places in it.
        // Length 64 with split 63, for one, leaves a single byte to complete the block.
        for (size_t split = 0; split <= length; split += 7) {
            d88::Md5 m;
            d88::Sha1 s;
            m.update(bytes.data(), split);
            // An empty update in mid-message must change neither the bytes taken so far nor their
            // count.
            m.update(nullptr, 0);
            m.update(bytes.data() + split, length - split);
            s.update(bytes.data(), split);
            s.update(bytes.data() + split, length - split);
            const d88::Md5Digest md = m.final();
            const d88::Sha1Digest sd = s.final();
            ASSERT_EQ(d88::hexOf(md.data(), md.size()), md5) << length << " split at " << split;
            ASSERT_EQ(d88::hexOf(sd.data(), sd.size()), sha1) << length << " split at " << split;
        }
        // One object computes all three sums over the same bytes. For length 0 the loop doesn't
        // run, so final() must also work with no update before it.
        d88::Fingerprinter one;
        for (size_t i = 0; i < length; ++i)
            one.update(bytes.data() + i, 1);
        const d88::Fingerprint print = one.final();
        ASSERT_EQ(d88::hexOf(print.md5.data(), print.md5.size()), md5) << length;
        ASSERT_EQ(d88::hexOf(print.sha1.data(), print.sha1.size()), sha1) << length;
        ASSERT_EQ(print.crc32, d88::crc32(whole.data(), whole.size())) << length;
    }
}

TEST(Fingerprint, AllThreeOfAFile)
{
    const Bytes check = text("123456789");
    const d88::Fingerprint print = d88::fingerprintOf(check.data(), check.size());
    EXPECT_EQ(d88::hexOf(print.crc32), "cbf43926");
    EXPECT_EQ(d88::hexOf(print.md5.data(), print.md5.size()), "25f9e794323b453885f5181f1b624d0b");
    EXPECT_EQ(d88::hexOf(print.sha1.data(), print.sha1.size()), "f7c3bc1d808e04732adf679965ccc34ca7ae3441");
    // A null pointer with size 0 stands for the empty file: its MD5 is the one the suite above
    // lists for "".
    const d88::Fingerprint none = d88::fingerprintOf(nullptr, 0);
    EXPECT_EQ(d88::hexOf(none.crc32), "00000000");
    EXPECT_EQ(d88::hexOf(none.md5.data(), none.md5.size()), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
