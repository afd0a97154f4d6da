// fuzz_numbers.h -- numbers for a fuzz target's queries, taken from the input.

#ifndef D88_FUZZ_FUZZ_NUMBERS_H
#define D88_FUZZ_FUZZ_NUMBERS_H

#include "d88/d88image.h"

#include <cstddef>
#include <cstdint>

namespace fuzzing {

using namespace d88;

// Numbers taken from the last bytes of the input (which are part of the
// image too), or 0 past its start.
class Numbers {
public:
    Numbers(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    int32_t next()
    {
        uint8_t bytes[4] = {};
        for (uint8_t& b : bytes)
            b = used_ < size_ ? data_[size_ - 1 - used_++] : 0;
        return static_cast<int32_t>(readLe32(bytes));
    }

    // A number from -8 to limit, small ones most often.
    int32_t bounded(int32_t limit)
    {
        const int32_t value = next();
        const int64_t span = int64_t{limit} + 9;
        return static_cast<int32_t>((value & 0x7FFFFFFF) % span) - 8;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t used_ = 0;
};

}  // namespace fuzzing

#endif
