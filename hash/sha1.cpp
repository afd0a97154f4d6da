// sha1.cpp -- SHA-1 as FIPS 180-4 defines it: 64-byte blocks, a schedule of
// 80 words, words big-endian whatever the host's order.

#include "d88/hash.h"

#include "blocks.h"

namespace d88 {

namespace {

constexpr uint32_t rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

uint32_t be32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// One step of a round: f the round's function of b, c, d; k its constant.
template <int Round>
inline void step(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e, uint32_t word)
{
    uint32_t f = 0, k = 0;
    if (Round == 0) {
        f = (b & c) | (~b & d);
        k = 0x5a827999;
    } else if (Round == 1) {
        f = b ^ c ^ d;
        k = 0x6ed9eba1;
    } else if (Round == 2) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8f1bbcdc;
    } else {
        f = b ^ c ^ d;
        k = 0xca62c1d6;
    }
    e += rotl(a, 5) + f + k + word;
    b = rotl(b, 30);
}

// Twenty steps of a round from word t on, the names of the five variables
// turning one place a step instead of their values moving; the schedule
// kept as its last sixteen words.
template <int Round>
inline void round20(uint32_t* v, uint32_t* w, int t)
{
    for (int i = 0; i < 20; i += 5, t += 5) {
        uint32_t words[5];
        for (int j = 0; j < 5; ++j) {
            const int at = (t + j) & 15;
            if (t + j >= 16)
                w[at] = rotl(w[(t + j - 3) & 15] ^ w[(t + j - 8) & 15] ^ w[(t + j - 14) & 15] ^ w[at], 1);
            words[j] = w[at];
        }
        step<Round>(v[0], v[1], v[2], v[3], v[4], words[0]);
        step<Round>(v[4], v[0], v[1], v[2], v[3], words[1]);
        step<Round>(v[3], v[4], v[0], v[1], v[2], words[2]);
        step<Round>(v[2], v[3], v[4], v[0], v[1], words[3]);
        step<Round>(v[1], v[2], v[3], v[4], v[0], words[4]);
    }
}

}  // namespace

Sha1::Sha1() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0} {}

void Sha1::block(const uint8_t* bytes)
{
    uint32_t w[16];
    for (int t = 0; t < 16; ++t)
        w[t] = be32(bytes + 4 * t);
    uint32_t v[5] = {state_[0], state_[1], state_[2], state_[3], state_[4]};
    round20<0>(v, w, 0);
    round20<1>(v, w, 20);
    round20<2>(v, w, 40);
    round20<3>(v, w, 60);
    for (size_t i = 0; i < 5; ++i)
        state_[i] += v[i];
}

void Sha1::update(const uint8_t* bytes, size_t count)
{
    hashing::feedBlocks(pending_, held_, length_, bytes, count, [this](const uint8_t* whole) { block(whole); });
}

Sha1Digest Sha1::final()
{
    const uint64_t bits = length_ * 8;
    uint8_t tail[72] = {0x80};
    const size_t pad = (held_ < 56 ? 56 : 120) - held_;
    for (int i = 0; i < 8; ++i)
        tail[pad + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    update(tail, pad + 8);
    Sha1Digest digest;
    for (size_t i = 0; i < 20; ++i)
        digest[i] = static_cast<uint8_t>(state_[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

}  // namespace d88
