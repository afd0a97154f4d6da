// fuzz_reader.cpp -- the input is an image: every query of the reader is made
// on it, with IDs from its listings and from the input, and capacities, sizes
// and sector ranges from the input (0 and negatives included). Two readers
// answer each query, one opened on the input as a file and one on the same
// bytes held in memory (taken over, or read in place); any difference between them in a result or in the
// bytes delivered aborts.

#include "d88/d88image.h"
#include "fuzz_numbers.h"
#include "scratch_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace d88;

namespace {

using fuzzing::Numbers;

// Exact-size buffers, filled alike, so that a write past the capacity is
// caught, and bytes one reader writes and the other doesn't differ.
std::vector<uint8_t> buffer(int32_t capacity)
{
    return std::vector<uint8_t>(capacity > 0 ? static_cast<size_t>(capacity) : 0, 0xA5);
}

// The reader opened on the file, and the one holding the same bytes.
struct Readers {
    D88Image& file;
    D88Image& memory;
};

void readTrack(Readers readers, int32_t track, Numbers& numbers)
{
    const int32_t idCapacity = numbers.bounded(4 * 300);
    std::vector<uint8_t> ids = buffer(idCapacity);
    std::vector<uint8_t> heldIds = buffer(idCapacity);
    const int32_t listed = readers.file.readSectorIds(track, ids.data(), idCapacity);
    if (listed < 0 || listed > (idCapacity > 0 ? idCapacity : 0) || listed % 4 != 0)
        std::abort();
    if (readers.memory.readSectorIds(track, heldIds.data(), idCapacity) != listed || heldIds != ids)
        std::abort();
    for (int32_t i = 0; i < listed && i < 4 * 32; i += 4) {
        const int32_t capacity = numbers.bounded(70000);
        std::vector<uint8_t> data = buffer(capacity);
        std::vector<uint8_t> held = buffer(capacity);
        const uint8_t* id = ids.data() + i;
        const int32_t got = readers.file.readSector(track, id[0], id[1], id[2], id[3], data.data(), capacity);
        if (got < 0 || got > (capacity > 0 ? capacity : 0))
            std::abort();
        if (readers.memory.readSector(track, id[0], id[1], id[2], id[3], held.data(), capacity) != got ||
            held != data)
            std::abort();
    }
    const int32_t wanted = numbers.bounded(40000);
    std::vector<uint8_t> run = buffer(wanted);
    std::vector<uint8_t> heldRun = buffer(wanted);
    const int32_t n = listed > 0 ? ids[3] : numbers.bounded(30);
    const int32_t r = listed > 0 ? ids[2] : numbers.bounded(300);
    const int32_t got = readers.file.readSectors(track, track / 2, track % 2, r, n, run.data(), wanted);
    if (got < 0 || got > (wanted > 0 ? wanted : 0))
        std::abort();
    if (readers.memory.readSectors(track, track / 2, track % 2, r, n, heldRun.data(), wanted) != got ||
        heldRun != run)
        std::abort();
}

// The disk's fields, alike in both readers.
bool sameDisk(const Readers& readers)
{
    return std::strcmp(readers.file.diskName(), readers.memory.diskName()) == 0 &&
           readers.file.mediaType() == readers.memory.mediaType() &&
           readers.file.diskOffset() == readers.memory.diskOffset() &&
           readers.file.diskSize() == readers.memory.diskSize();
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
    // The held reader takes the bytes over, or (inputs of an odd size) reads
    // them in place.
    D88Image held;
    const bool opened =
        size % 2 == 1 ? held.openView(data, size) : held.openBytes(std::vector<uint8_t>(data, data + size));
    if (!opened || held.byteCount() != size ||
        (size > 0 && std::memcmp(held.bytes(), data, size) != 0))
        std::abort();
    const Readers readers{image, held};
    const int32_t disks = image.diskCount();
    if (disks < 0 || disks > kMaxDisks || held.diskCount() != disks || held.imageSize() != image.imageSize())
        std::abort();
    // Both judge alike whether the bytes look like a D88 image, as the
    // bytes alone decide.
    const ImageLook look = lookOf(data, size, static_cast<int64_t>(size));
    for (const D88Image* reader : {&image, &held})
        if (reader->look().kind != look.kind || reader->look().sizeField != look.sizeField ||
            (look.kind != ImageKind::D88 && reader->look().fileSize != static_cast<int64_t>(size)))
            std::abort();
    for (int32_t index : {-1, disks, kMaxDisks, INT32_MIN, INT32_MAX})
        if (image.selectDisk(index) || image.mediaType() != -1 || image.diskName()[0] != 0 ||
            held.selectDisk(index) || !sameDisk(readers))
            std::abort();
    for (int32_t disk = 0; disk < disks && disk < 4; ++disk) {
        const bool selected = image.selectDisk(disk);
        if (held.selectDisk(disk) != selected || !sameDisk(readers))
            std::abort();
        if (!selected)
            continue;
        if (std::strlen(image.diskName()) > 16 || image.mediaType() < 0 || image.mediaType() > 255)
            std::abort();
        for (int32_t track = 0; track < kTrackCount; ++track)
            if (image.trackOffset(track) != held.trackOffset(track))
                std::abort();
        const int32_t first = numbers.bounded(20);
        const int32_t last = numbers.bounded(20);
        image.setSectorRange(first, last);
        held.setSectorRange(first, last);
        for (int32_t track = -1; track <= kTrackCount; ++track)
            readTrack(readers, track, numbers);
        readTrack(readers, numbers.next(), numbers);
    }
    if (held.readError() != 0)
        std::abort();
    image.open(nullptr);
    held.open(nullptr);
    return 0;
}
