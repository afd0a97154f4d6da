// crc.cpp -- the CRC-32 of d88/patch.h: one table of 256 entries, made by
// the compiler.

#include "d88/patch.h"

#include <array>

namespace d88 {

namespace {

constexpr uint32_t kCrcPolynomial = 0xEDB88320u;  // reflected

constexpr std::array<uint32_t, 256> crcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) != 0 ? kCrcPolynomial ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = crcTable();

}  // namespace

uint32_t crc32(const uint8_t* bytes, size_t count, uint32_t crc)
{
    uint32_t c = ~crc;
    for (size_t i = 0; i < count; ++i) {
        c = kCrcTable[(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
    }
    return ~c;
}

}  // namespace d88
