// deflate_none.cpp -- a build without a deflate (patch/deflate.h): patch
// files can be neither written nor read.

#include "patch/deflate.h"

namespace d88::deflate {

bool available()
{
    return false;
}

std::vector<uint8_t> compress(const uint8_t*, size_t)
{
    return {};
}

bool expand(const uint8_t*, size_t, uint8_t*, size_t)
{
    return false;
}

}  // namespace d88::deflate
