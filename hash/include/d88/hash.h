/* d88/hash.h -- the checksums and digests of bytes: CRC-32 (the one of zip,
  PNG and BPS), MD5 (RFC 1321) and SHA-1 (FIPS 180-4), the three that lists
  of known files give for each file. A library of its own, below the patch
  library (which checks its patches with CRC-32) and the collection library
  (which gives each image file's fingerprint); it knows nothing of disks.

  Each digest streams: make one, give it the bytes in as many pieces as they
  come (update), then take its value (final). The pieces may be of any size,
  zero included; the value depends only on the bytes, in order. Every word is
  put together from bytes, so the values are the same on every host,
  big-endian ones included. Nothing here fails or allocates.
*/

#ifndef D88_HASH_H
#define D88_HASH_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace d88 {

// ---- CRC-32 ----

uint32_t crc32(const uint8_t* bytes, size_t count, uint32_t crc = 0);
/*
     The CRC-32 of bytes (the one of zip, PNG and BPS: polynomial 0xEDB88320,
   reflected, starting from and ending in an inversion), continuing from crc,
   the CRC-32 of the bytes before them (0 for none). bytes may be nullptr
   when count is 0.
*/

// ---- MD5 ----

using Md5Digest = std::array<uint8_t, 16>;

class Md5 {
public:
    Md5();
    void update(const uint8_t* bytes, size_t count);
    /*
         Adds count bytes at bytes (nullptr when count is 0), which stay the
       caller's, to the message.
    */
    Md5Digest final();
    /*
         The digest of every byte given so far. The digest is then spent:
       make a new one for another message.
    */

private:
    void block(const uint8_t* bytes);
    std::array<uint32_t, 4> state_;
    std::array<uint8_t, 64> pending_{};
    size_t held_ = 0;        // bytes in pending_
    uint64_t length_ = 0;    // bytes given, modulo 2^64
};

// ---- SHA-1 ----

using Sha1Digest = std::array<uint8_t, 20>;

class Sha1 {
public:
    Sha1();
    void update(const uint8_t* bytes, size_t count);
    /*
         As Md5::update.
    */
    Sha1Digest final();
    /*
         As Md5::final.
    */

private:
    void block(const uint8_t* bytes);
    std::array<uint32_t, 5> state_;
    std::array<uint8_t, 64> pending_{};
    size_t held_ = 0;
    uint64_t length_ = 0;
};

// ---- A file's fingerprint ----

// What lists of known files give for each file, beside its size.
struct Fingerprint {
    uint32_t crc32 = 0;
    Md5Digest md5{};
    Sha1Digest sha1{};
};

// The three at once, fed as the bytes come.
class Fingerprinter {
public:
    void update(const uint8_t* bytes, size_t count);
    /*
         As Md5::update, for all three.
    */
    Fingerprint final();
    /*
         The fingerprint of every byte given; then spent, as Md5::final.
    */

private:
    uint32_t crc_ = 0;
    Md5 md5_;
    Sha1 sha1_;
};

Fingerprint fingerprintOf(const uint8_t* bytes, size_t count);
/*
     The fingerprint of count bytes at bytes (nullptr when count is 0).
*/

std::string hexOf(const uint8_t* bytes, size_t count);
/*
     bytes as lower-case hexadecimal digits, two a byte, first byte first:
   how a digest is written.
*/

std::string hexOf(uint32_t crc);
/*
     crc as eight lower-case hexadecimal digits, most significant first: how
   a CRC-32 is written ("cbf43926" for that of "123456789").
*/

}  // namespace d88

#endif
