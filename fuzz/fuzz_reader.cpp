// fuzz_reader.cpp -- the input is an image file: every query of the reader is
// made on it, with IDs from its listings and from the input, and capacities,
// sizes and sector ranges from the input (0 and negatives included).

#include "d88/d88image.h"
#include "scratch_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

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

// Exact-size buffers, so that a write past the capacity is caught.
std::vector<uint8_t> buffer(int32_t capacity)
{
    return std::vector<uint8_t>(capacity > 0 ? static_cast<size_t>(capacity) : 0);
}

void readTrack(D88Image& image, int32_t track, Numbers& numbers)
{
    const int32_t idCapacity = numbers.bounded(4 * 300);
    std::vector<uint8_t> ids = buffer(idCapacity);
    const int32_t listed = image.readSectorIds(track, ids.data(), idCapacity);
    if (listed < 0 || listed > (idCapacity > 0 ? idCapacity : 0) || listed % 4 != 0)
        std::abort();
    for (int32_t i = 0; i < listed && i < 4 * 32; i += 4) {
        const int32_t capacity = numbers.bounded(70000);
        std::vector<uint8_t> data = buffer(capacity);
        const int32_t got =
            image.readSector(track, ids[i], ids[i + 1], ids[i + 2], ids[i + 3], data.data(), capacity);
        if (got < 0 || got > (capacity > 0 ? capacity : 0))
            std::abort();
    }
    const int32_t wanted = numbers.bounded(40000);
    std::vector<uint8_t> run = buffer(wanted);
    const int32_t n = listed > 0 ? ids[3] : numbers.bounded(30);
    const int32_t r = listed > 0 ? ids[2] : numbers.bounded(300);
    const int32_t got = image.readSectors(track, track / 2, track % 2, r, n, run.data(), wanted);
    if (got < 0 || got > (wanted > 0 ? wanted : 0))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path path = fuzzing::scratchDirectory() / "image.d88";
    if (!fuzzing::writeInput(path, data, size))
        return 0;
    Numbers numbers(data, size);
    D88Image image;
    if (!image.open(path.string().c_str()))
        return 0;
    const int32_t disks = image.diskCount();
    if (disks < 0 || disks > kMaxDisks)
        std::abort();
    for (int32_t index : {-1, disks, kMaxDisks, INT32_MIN, INT32_MAX})
        if (image.selectDisk(index) || image.mediaType() != -1 || image.diskName()[0] != 0)
            std::abort();
    for (int32_t disk = 0; disk < disks && disk < 4; ++disk) {
        if (!image.selectDisk(disk))
            continue;
        if (std::strlen(image.diskName()) > 16 || image.mediaType() < 0 || image.mediaType() > 255)
            std::abort();
        image.setSectorRange(numbers.bounded(20), numbers.bounded(20));
        for (int32_t track = -1; track <= kTrackCount; ++track)
            readTrack(image, track, numbers);
        readTrack(image, numbers.next(), numbers);
    }
    image.open(nullptr);
    return 0;
}
