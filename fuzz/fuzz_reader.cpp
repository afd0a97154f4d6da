// fuzz_reader.cpp -- the input is an image file: every query of the reader is
// made on it, with IDs from its listings and from the input, and capacities,
// sizes and sector ranges from the input (0 and negatives included).

#include "d88/d88image.h"
#include "fuzz_numbers.h"
#include "scratch_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using fuzzing::Numbers;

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
        const uint8_t* id = ids.data() + i;
        const int32_t got = image.readSector(track, id[0], id[1], id[2], id[3], data.data(), capacity);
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
