// deflate.h -- the raw deflate (RFC 1951) of the patch file's body, from
// whichever compressor the build has: zlib (deflate_zlib.cpp), the page's
// zip library (deflate_page.cpp), or none (deflate_none.cpp).

#ifndef D88_PATCH_DEFLATE_H
#define D88_PATCH_DEFLATE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace d88::deflate {

bool available();
/*
     Whether this build deflates at all.
*/

std::vector<uint8_t> compress(const uint8_t* bytes, size_t count);
/*
     bytes deflated (raw, no zlib or gzip wrapper) at the best compression;
   empty when the build has no deflate.
*/

bool expand(const uint8_t* bytes, size_t count, uint8_t* out, size_t outCount);
/*
     Inflates bytes into exactly outCount bytes at out: true only when the
   deflated stream ends there, with no byte of it left over and none
   missing. Never writes past out + outCount.
*/

}  // namespace d88::deflate

#endif
