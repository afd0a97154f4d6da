// sha1.cpp -- SHA-1 as FIPS 180-4 defines it: 64-byte blocks, a schedule of
// 80 words, words big-endian whatever the host's order.

#include "d88/hash.h"

#include <cstring>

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

}  // namespace

Sha1::Sha1() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0} {}

void Sha1::block(const uint8_t* bytes)
{
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = be32(bytes + 4 * t);
    for (int t = 16; t < 80; ++t)
        w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    const auto step = [&](uint32_t f, uint32_t k, uint32_t word) {
        const uint32_t temp = rotl(a, 5) + f + e + k + word;
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = temp;
    };
    for (int t = 0; t < 20; ++t)
        step((b & c) ^ (~b & d), 0x5a827999, w[t]);
    for (int t = 20; t < 40; ++t)
        step(b ^ c ^ d, 0x6ed9eba1, w[t]);
    for (int t = 40; t < 60; ++t)
        step((b & c) ^ (b & d) ^ (c & d), 0x8f1bbcdc, w[t]);
    for (int t = 60; t < 80; ++t)
        step(b ^ c ^ d, 0xca62c1d6, w[t]);
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

void Sha1::update(const uint8_t* bytes, size_t count)
{
    if (count == 0)
        return;
    length_ += count;
    if (held_ > 0) {
        const size_t take = count < 64 - held_ ? count : 64 - held_;
        std::memcpy(pending_.data() + held_, bytes, take);
        held_ += take;
        bytes += take;
        count -= take;
        if (held_ < 64)
            return;
        block(pending_.data());
        held_ = 0;
    }
    for (; count >= 64; bytes += 64, count -= 64)
        block(bytes);
    if (count > 0)
        std::memcpy(pending_.data(), bytes, count);
    held_ = count;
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
