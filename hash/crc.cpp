// crc.cpp -- the CRC-32 of d88/hash.h, eight bytes a step ("slicing by
// eight"): eight tables of 256 entries, made by the compiler. Table 0 is the
// CRC of each byte alone; table k continues table k - 1 by one zero byte.

#include "d88/hash.h"

#include <array>

namespace d88 {

namespace {

constexpr uint32_t kCrcPolynomial = 0xEDB88320u;  // reflected
constexpr int kSlices = 8;

using CrcTables = std::array<std::array<uint32_t, 256>, kSlices>;

constexpr CrcTables crcTables()
{
    CrcTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) != 0 ? kCrcPolynomial ^ (c >> 1) : c >> 1;
        }
        t[0][i] = c;
    }
    for (int s = 1; s < kSlices; ++s) {
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t c = t[static_cast<size_t>(s - 1)][i];
            t[static_cast<size_t>(s)][i] = t[0][c & 0xFFu] ^ (c >> 8);
        }
    }
    return t;
}

constexpr CrcTables kCrc = crcTables();

}  // namespace

uint32_t crc32(const uint8_t* bytes, size_t count, uint32_t crc)
{
    uint32_t c = ~crc;
    size_t i = 0;
    for (; i + kSlices <= count; i += kSlices) {
        const uint32_t low = c ^ (uint32_t{bytes[i]} | uint32_t{bytes[i + 1]} << 8 | uint32_t{bytes[i + 2]} << 16 |
                                  uint32_t{bytes[i + 3]} << 24);
        c = kCrc[7][low & 0xFFu] ^ kCrc[6][(low >> 8) & 0xFFu] ^ kCrc[5][(low >> 16) & 0xFFu] ^ kCrc[4][low >> 24] ^
            kCrc[3][bytes[i + 4]] ^ kCrc[2][bytes[i + 5]] ^ kCrc[1][bytes[i + 6]] ^ kCrc[0][bytes[i + 7]];
    }
    for (; i < count; ++i) {
        c = kCrc[0][(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
    }
    return ~c;
}

}  // namespace d88
