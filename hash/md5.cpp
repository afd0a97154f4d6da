// md5.cpp -- MD5 as RFC 1321 defines it: 64-byte blocks, four rounds of
// sixteen steps, words little-endian whatever the host's order.

#include "d88/hash.h"

#include "blocks.h"

namespace d88 {

namespace {

// n must be 1 to 31, since a shift by 32 is undefined; the values in kShift run from 4 to 23.
constexpr uint32_t rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

uint32_t le32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// T[i] = floor(2^32 * |sin(i + 1)|), RFC 1321 3.4.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// The shifts of each round's four steps.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

}  // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void Md5::block(const uint8_t* bytes)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = le32(bytes + 4 * i);
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    // The caller's f is worked out from b, c and d before they move. Each step replaces one
    // variable and turns the roles by one place, so after 64 steps the names stand where they
    // began.
    const auto step = [&](uint32_t f, int i, int k, int shift) {
        const uint32_t next = b + rotl(a + f + kSine[i] + x[k], shift);
        a = d;
        d = c;
        c = b;
        b = next;
    };
    for (int i = 0; i < 16; ++i)
        step((b & c) | (~b & d), i, i, kShift[0][i % 4]);
    // The multiplier 5 is odd, so the sixteen steps use each word once: i = 16, 17, 18 take words
    // 1, 6, 11. The next two rounds do likewise with 3 and 7.
    for (int i = 16; i < 32; ++i)
        step((b & d) | (c & ~d), i, (5 * i + 1) % 16, kShift[1][i % 4]);
    for (int i = 32; i < 48; ++i)
        step(b ^ c ^ d, i, (3 * i + 5) % 16, kShift[2][i % 4]);
    for (int i = 48; i < 64; ++i)
        step(c ^ (b | ~d), i, (7 * i) % 16, kShift[3][i % 4]);
    // Adding to the old state chains this block to those before it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5::update(const uint8_t* bytes, size_t count)
{
    hashing::feedBlocks(pending_, held_, length_, bytes, count, [this](const uint8_t* whole) { block(whole); });
}

Md5Digest Md5::final()
{
    // Taken before the padding goes through update, which adds to length_ too.
    const uint64_t bits = length_ * 8;
    uint8_t tail[72] = {0x80};
    // Padding plus the 8 length bytes must end on a block boundary. With 3 bytes held, pad is 53
    // (3 + 53 + 8 = 64); with 60 held the length no longer fits, so pad is 60 and two blocks
    // result. The longest case, 56 held, fills all 72 bytes of tail.
    const size_t pad = (held_ < 56 ? 56 : 120) - held_;
    for (int i = 0; i < 8; ++i)
        tail[pad + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
    // This leaves nothing pending, so state_ now covers the whole message.
    update(tail, pad + 8);
    Md5Digest digest;
    for (size_t i = 0; i < 16; ++i)
        digest[i] = static_cast<uint8_t>(state_[i / 4] >> (8 * (i % 4)));
    return digest;
}

}  // namespace d88
