// fuzz_index.cpp -- the input is an image file: every query of the reader is
// made three times, through D88Image opened on the file and on the same bytes
// held in memory (both answer lookups from their index of each track), and
// through a plain scan of the same bytes, and any difference in a result or
// in the bytes delivered aborts. Disks are switched and the image is opened
// again in between, so that indexes are dropped and built anew.

#include "d88/d88image.h"
#include "fuzz_numbers.h"
#include "plain_scan.h"
#include "scratch_file.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace d88;

namespace {

using fuzzing::Numbers;
using fuzzing::PlainScan;

// The three readers, driven in step.
struct Readers {
    D88Image& image;
    D88Image& held;
    PlainScan& plain;
    Numbers& numbers;

    // Buffers of exactly capacity bytes, filled alike, so that bytes written
    // past what a query reports, or not written, show as a difference too.
    static std::vector<uint8_t> buffer(int32_t capacity)
    {
        return std::vector<uint8_t>(capacity > 0 ? static_cast<size_t>(capacity) : 0, 0xA5);
    }

    void sector(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n)
    {
        const int32_t capacity = numbers.bounded(70000);
        std::vector<uint8_t> a = buffer(capacity);
        std::vector<uint8_t> b = buffer(capacity);
        std::vector<uint8_t> m = buffer(capacity);
        const int32_t got = image.readSector(track, c, h, r, n, a.data(), capacity);
        if (got != plain.readSector(track, c, h, r, n, b.data(), capacity) || a != b ||
            got != held.readSector(track, c, h, r, n, m.data(), capacity) || a != m)
            std::abort();
        int64_t position[3] = {-1, -1, -1};
        int32_t length[3] = {-1, -1, -1};
        const bool found = image.locateSector(track, c, h, r, n, &position[0], &length[0]);
        if (found != plain.locateSector(track, c, h, r, n, &position[1], &length[1]) ||
            found != held.locateSector(track, c, h, r, n, &position[2], &length[2]) ||
            position[0] != position[1] || length[0] != length[1] || position[0] != position[2] ||
            length[0] != length[2])
            std::abort();
    }

    void sectors(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n)
    {
        const int32_t wanted = numbers.bounded(40000);
        std::vector<uint8_t> a = buffer(wanted);
        std::vector<uint8_t> b = buffer(wanted);
        std::vector<uint8_t> m = buffer(wanted);
        const int32_t got = image.readSectors(track, c, h, r, n, a.data(), wanted);
        if (got != plain.readSectors(track, c, h, r, n, b.data(), wanted) || a != b ||
            got != held.readSectors(track, c, h, r, n, m.data(), wanted) || a != m)
            std::abort();
    }

    // Lists the track both ways, then looks up the IDs listed (the first
    // record of each, and the ones behind it), IDs near them and IDs from
    // the input.
    void track(int32_t track)
    {
        const int32_t capacity = numbers.bounded(16 * 300);
        std::vector<uint8_t> headers = buffer(capacity);
        std::vector<uint8_t> plainHeaders = buffer(capacity);
        std::vector<uint8_t> heldHeaders = buffer(capacity);
        const int32_t listed = image.readSectorHeaders(track, headers.data(), capacity);
        if (listed != plain.listTrack(track, plainHeaders.data(), capacity, kSectorHeaderSize) ||
            headers != plainHeaders ||
            listed != held.readSectorHeaders(track, heldHeaders.data(), capacity) ||
            headers != heldHeaders)
            std::abort();
        std::vector<uint8_t> ids = buffer(capacity);
        std::vector<uint8_t> plainIds = buffer(capacity);
        std::vector<uint8_t> heldIds = buffer(capacity);
        const int32_t idBytes = image.readSectorIds(track, ids.data(), capacity);
        if (idBytes != plain.listTrack(track, plainIds.data(), capacity, 4) || ids != plainIds ||
            idBytes != held.readSectorIds(track, heldIds.data(), capacity) || ids != heldIds)
            std::abort();
        for (int32_t i = 0; i < listed && i < 16 * 40; i += kSectorHeaderSize) {
            const uint8_t* id = headers.data() + i;
            sector(track, id[0], id[1], id[2], id[3]);
            sector(track, id[0], id[1], id[2] + 1, id[3]);
            sectors(track, id[0], id[1], id[2], id[3]);
        }
        sector(track, numbers.bounded(300), numbers.bounded(300), numbers.bounded(300),
               numbers.bounded(30));
        sectors(track, track / 2, track % 2, numbers.bounded(300), numbers.bounded(30));
    }

    void disk(int32_t index)
    {
        const bool selected = image.selectDisk(index);
        if (selected != plain.selectDisk(index) || selected != held.selectDisk(index))
            std::abort();
        const int32_t first = numbers.bounded(20);
        const int32_t last = numbers.bounded(20);
        image.setSectorRange(first, last);
        held.setSectorRange(first, last);
        plain.setSectorRange(first, last);
        for (int32_t t = -1; t <= kTrackCount; ++t)
            track(t);
        track(numbers.next());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path path = fuzzing::scratchDirectory() / "image.d88";
    if (!fuzzing::writeInput(path, data, size))
        return 0;
    D88Image image;
    if (!image.open(path.string().c_str()))
        return 0;
    // The held reader takes the bytes over, or (inputs of an odd size) reads
    // them in place.
    D88Image held;
    if (!(size % 2 == 1 ? held.openView(data, size) : held.openBytes(std::vector<uint8_t>(data, data + size))))
        std::abort();
    PlainScan plain(std::vector<uint8_t>(data, data + size));
    Numbers numbers(data, size);
    Readers readers{image, held, plain, numbers};
    if (image.diskCount() != plain.diskCount() || held.diskCount() != plain.diskCount())
        std::abort();
    // Disk 0, then 0 again (its indexes kept), 1, 0 again (its indexes
    // dropped in between), a disk that doesn't exist, then the image opened
    // anew.
    for (int32_t index : {0, 0, 1, 0, image.diskCount()})
        readers.disk(index);
    if (!image.open(path.string().c_str()) || !held.openBytes(std::vector<uint8_t>(data, data + size)))
        std::abort();
    readers.disk(image.diskCount() - 1);
    return 0;
}
