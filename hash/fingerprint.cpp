// fingerprint.cpp -- see d88/hash.h: the three digests of a file at once,
// and how they are written.

#include "d88/hash.h"

namespace d88 {

void Fingerprinter::update(const uint8_t* bytes, size_t count)
{
    // crc32 undoes the inversion it finished with when given its own result, so crc_ is a complete
    // CRC after every piece and final needs no closing step for it.
    crc_ = crc32(bytes, count, crc_);
    md5_.update(bytes, count);
    sha1_.update(bytes, count);
}

Fingerprint Fingerprinter::final()
{
    Fingerprint print;
    print.crc32 = crc_;
    print.md5 = md5_.final();
    print.sha1 = sha1_.final();
    return print;
}

Fingerprint fingerprintOf(const uint8_t* bytes, size_t count)
{
    Fingerprinter all;
    all.update(bytes, count);
    return all.final();
}

std::string hexOf(const uint8_t* bytes, size_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) {
        // High half first: the byte 0xCB gives "cb".
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

std::string hexOf(uint32_t crc)
{
    // Shifting, not copying the word's memory, puts the top byte first on any host: 0xCBF43926
    // becomes CB F4 39 26.
    const uint8_t bytes[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                              static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
    return hexOf(bytes, 4);
}

}  // namespace d88
