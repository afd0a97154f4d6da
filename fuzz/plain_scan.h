// plain_scan.h -- a second reader of D88 images, for comparison only: it reads
// the image from memory and scans a track from its first record on every
// lookup, the plain way, with no index and no buffer of its own. The
// differential fuzz target checks the product's reader against it.

#ifndef D88_FUZZ_PLAIN_SCAN_H
#define D88_FUZZ_PLAIN_SCAN_H

#include "d88/d88image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace fuzzing {

using namespace d88;

// Walks the disk headers once at construction, then answers track and sector queries for the disk
// selectDisk last chose. A lookup goes through trackStart for the position of the track's first
// record, then steps from record to record; readSector copies what locateSector finds, and
// readSectors strings readSector calls together. The queries are const and depend on the selected
// disk's start, size and track table, so they find nothing until selectDisk succeeds.
class PlainScan {
public:
    explicit PlainScan(std::vector<uint8_t> file) : file_(std::move(file))
    {
        int64_t offset = 0;
        // A size field of 0 leaves offset where it is, so the same header is counted again until
        // kMaxDisks ends the loop.
        while (diskCount_ < kMaxDisks) {
            diskStart_[diskCount_] = static_cast<int32_t>(offset);
            if (!readable(offset, kDiskHeaderSize))
                break;
            offset += readLe32(at(offset) + kDiskSizeOffset);
            ++diskCount_;
            // The disk just counted stays, as its own start fits 32 bits; only a start past that
            // is given up.
            if (offset > kMax)
                break;
        }
    }

    int32_t diskCount() const { return diskCount_; }

    bool selectDisk(int32_t index)
    {
        // Cleared before the index is checked, so a failed selection leaves no disk selected and
        // trackStart refuses every track.
        base_ = -1;
        size_ = 0;
        if (index < 0 || index >= diskCount_)
            return false;
        base_ = diskStart_[index];
        const uint8_t* header = at(base_);
        for (int32_t t = 0; t < kTrackCount; ++t)
            offsets_[t] = readLe32(header + kTrackTableOffset + 4 * t);
        size_ = readLe32(header + kDiskSizeOffset);
        return true;
    }

    void setSectorRange(int32_t first, int32_t last)
    {
        first_ = first;
        last_ = last;
    }

    int32_t readSector(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n,
                       uint8_t* destination, int32_t capacity) const
    {
        int64_t position = 0;
        int32_t size = 0;
        if (!locateSector(track, c, h, r, n, &position, &size))
            return 0;
        const int64_t wanted = std::min(size, std::max(capacity, 0));
        // The file may end inside the sector: with size 256, capacity 100 and 40 bytes left,
        // wanted is 100 and got is 40.
        const int64_t got = std::max<int64_t>(0, std::min(wanted, end() - position));
        if (got > 0)
            std::memcpy(destination, at(position), static_cast<size_t>(got));
        return static_cast<int32_t>(got);
    }

    bool locateSector(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n, int64_t* data,
                      int32_t* length) const
    {
        int64_t position = 0;
        if (!trackStart(track, &position))
            return false;
        for (int32_t i = 0;; ++i) {
            if (!readable(position, kSectorHeaderSize))
                return false;
            const uint8_t* header = at(position);
            const int32_t count = readLe16(header + kSectorCountOffset);
            const int32_t size = readLe16(header + kSectorDataSizeOffset);
            // The count is taken afresh from each record passed, and a 0 in one ends the search
            // even if its ID matches.
            if (count == 0)
                return false;
            position += kSectorHeaderSize;
            if (header[0] == c && header[1] == h && header[2] == r && header[3] == n) {
                *data = position;
                *length = size;
                return true;
            }
            position += size;
            if (i + 1 >= count)
                return false;
        }
    }

    int32_t readSectors(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n,
                        uint8_t* destination, int32_t wanted) const
    {
        // Checked before the shift below, which needs a small, non-negative n.
        if (n < 0 || n > kMaxSizeCode)
            return 0;
        int32_t chunk = 128 << n;
        int32_t done = 0;
        while (done < wanted) {
            // The last piece may be short: 600 bytes at n = 1 are read as 256, 256 and 88.
            if (wanted - done < chunk)
                chunk = wanted - done;
            // A short sector ends the run and isn't counted, though its bytes may already be in
            // destination.
            if (readSector(track, c, h, r, n, destination, chunk) < chunk)
                return done;
            destination += chunk;
            done += chunk;
            // With the range 1 to 16, sector 16 of track 4 (c 2, h 0) is followed by sector 1 of
            // track 5 (c 2, h 1), then track 6 starts at c 3, h 0.
            if (r == last_) {
                track += 1;
                if (h == 0) {
                    h = 1;
                } else {
                    h = 0;
                    c += 1;
                }
                r = first_;
            } else {
                r += 1;
            }
        }
        return done;
    }

    // readSectorIds (perRecord 4) and readSectorHeaders (perRecord 16).
    int32_t listTrack(int32_t track, uint8_t* destination, int32_t capacity, int32_t perRecord) const
    {
        int64_t position = 0;
        if (!trackStart(track, &position))
            return 0;
        int32_t total = 0;
        // Only whole entries are written, so a capacity of 10 with perRecord 4 gives at most 8
        // bytes.
        for (int32_t i = 0; capacity - total >= perRecord; ++i) {
            if (!readable(position, kSectorHeaderSize))
                break;
            const uint8_t* header = at(position);
            std::memcpy(destination + total, header, static_cast<size_t>(perRecord));
            total += perRecord;
            position += kSectorHeaderSize + readLe16(header + kSectorDataSizeOffset);
            // Unlike in locateSector, a count of 0 doesn't stop the walk: i never equals -1, so
            // capacity or the end of the file does.
            if (i == readLe16(header + kSectorCountOffset) - 1)
                break;
        }
        return total;
    }

private:
    static constexpr int64_t kMax = std::numeric_limits<int32_t>::max();

    // One more than kMax, so that the byte at position kMax can still be read.
    int64_t end() const { return std::min<int64_t>(static_cast<int64_t>(file_.size()), kMax + 1); }
    bool readable(int64_t position, int64_t count) const { return position >= 0 && position + count <= end(); }
    const uint8_t* at(int64_t position) const { return file_.data() + position; }

    bool trackStart(int32_t track, int64_t* position) const
    {
        if (track < 0 || track >= kTrackCount || base_ < 0)
            return false;
        const uint32_t offset = offsets_[track];
        // Offset 0 marks a track that isn't there; an offset equal to the disk's size still
        // passes.
        if (offset == 0 || offset > size_)
            return false;
        *position = int64_t{base_} + offset;
        return *position <= kMax;
    }

    std::vector<uint8_t> file_;
    int32_t diskCount_ = 0;
    // Entries below diskCount_ have a whole header in the file, which selectDisk relies on.
    int32_t diskStart_[kMaxDisks] = {};
    int32_t base_ = -1;
    uint32_t size_ = 0;
    uint32_t offsets_[kTrackCount] = {};
    int32_t first_ = 1;
    int32_t last_ = 16;
};

}  // namespace fuzzing

#endif
