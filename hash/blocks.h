// blocks.h -- what MD5 and SHA-1 share: bytes given in pieces of any size,
// handed to the compression function 64 at a time.

#ifndef D88_HASH_BLOCKS_H
#define D88_HASH_BLOCKS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace d88::hashing {

template <class Block>
void feedBlocks(std::array<uint8_t, 64>& pending, size_t& held, uint64_t& length, const uint8_t* bytes, size_t count,
                Block block)
/*
     Adds count bytes at bytes to length, and hands every whole 64-byte
   block to block(const uint8_t*): the held bytes of pending made whole
   first, then the blocks of bytes in place; what is left of the last block
   is kept in pending, held its count.
*/
{
    if (count == 0)
        return;
    length += count;
    if (held > 0) {
        const size_t take = count < 64 - held ? count : 64 - held;
        std::memcpy(pending.data() + held, bytes, take);
        held += take;
        bytes += take;
        count -= take;
        if (held < 64)
            return;
        block(pending.data());
        held = 0;
    }
    for (; count >= 64; bytes += 64, count -= 64)
        block(bytes);
    if (count > 0)
        std::memcpy(pending.data(), bytes, count);
    held = count;
}

}  // namespace d88::hashing

#endif
