// d88image.cpp -- the D88Image reader; the layout is described in d88image.h.

#include "d88/d88image.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Every file position the reader uses stays at or below this, so that every
// seek fits in fseek's long on every platform.
constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();

}  // namespace

uint32_t readLe32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint16_t readLe16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

D88Image::D88Image() = default;

D88Image::~D88Image()
{
    closeImage();
}

void D88Image::closeImage()
{
    if (image_ != nullptr) {
        std::fclose(image_);
        image_ = nullptr;
    }
    bufferLength_ = 0;
}

bool D88Image::open(const char* path)
{
    closeImage();
    if (path == nullptr) {
        diskCount_ = 0;
        mediaType_ = -1;
        return true;
    }
    if (buffer_ == nullptr)
        buffer_.reset(new (std::nothrow) uint8_t[kBufferSize]);
    if (buffer_ == nullptr)
        return false;
    image_ = std::fopen(path, "rb");
    if (image_ == nullptr)
        return false;
    // The reader keeps its own buffer; a second one in the stream would only
    // copy every byte twice.
    std::setvbuf(image_, nullptr, _IONBF, 0);

    int64_t offset = 0;
    diskCount_ = 0;
    while (diskCount_ < kMaxDisks) {
        diskStart_[diskCount_] = static_cast<int32_t>(offset);
        uint8_t header[kDiskHeaderSize];
        seekTo(offset);
        if (readBytes(header, kDiskHeaderSize) < kDiskHeaderSize)
            break;
        offset += readLe32(header + kDiskSizeOffset);
        ++diskCount_;
        if (offset > kMaxPosition)
            break;  // the next disk would start beyond what a position can hold
    }
    return true;
}

bool D88Image::selectDisk(int32_t index)
{
    if (image_ == nullptr)
        return false;
    diskBase_ = -1;
    mediaType_ = -1;
    diskSize_ = 0;
    std::memset(name_, 0, sizeof name_);
    if (index < 0 || index >= diskCount_)
        return false;

    uint8_t header[kDiskHeaderSize];
    bufferLength_ = 0;  // read the header again from the file itself
    seekTo(diskStart_[index]);
    if (readBytes(header, kDiskHeaderSize) < kDiskHeaderSize)
        return false;

    diskBase_ = diskStart_[index];
    for (int32_t t = 0; t < kTrackCount; ++t)
        trackOffset_[t] = readLe32(header + kTrackTableOffset + 4 * t);
    mediaType_ = header[kMediaTypeOffset];
    diskSize_ = readLe32(header + kDiskSizeOffset);
    for (int32_t i = 0; i < kDiskNameSize && header[kDiskNameOffset + i] != 0; ++i)
        name_[i] = static_cast<char>(header[kDiskNameOffset + i]);
    return true;
}

void D88Image::setSectorRange(int32_t first, int32_t last)
{
    firstSector_ = first;
    lastSector_ = last;
}

int32_t D88Image::diskCount() const
{
    return diskCount_;
}

const char* D88Image::diskName() const
{
    return name_;
}

int32_t D88Image::mediaType() const
{
    return mediaType_;
}

bool D88Image::trackStart(int32_t track, int64_t* position) const
{
    if (image_ == nullptr || track < 0 || track >= kTrackCount)
        return false;
    const uint32_t offset = trackOffset_[track];
    if (offset == 0 || offset > diskSize_)
        return false;
    const int64_t start = static_cast<int64_t>(diskBase_) + offset;
    if (start > kMaxPosition)
        return false;
    *position = start;
    return true;
}

int32_t D88Image::readSector(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n,
                             uint8_t* destination, int32_t capacity)
{
    int64_t start = 0;
    if (!trackStart(track, &start))
        return 0;
    seekTo(start);
    for (int32_t i = 0;; ++i) {
        const uint8_t* header = window(kSectorHeaderSize);
        if (header == nullptr)
            return 0;  // the file ends inside the header
        const int32_t count = readLe16(header + kSectorCountOffset);
        const int32_t size = readLe16(header + kSectorDataSizeOffset);
        if (count == 0)
            return 0;
        const bool match = header[kSectorCOffset] == c && header[kSectorHOffset] == h &&
                           header[kSectorROffset] == r && header[kSectorNOffset] == n;
        skip(kSectorHeaderSize);
        if (match)
            return readBytes(destination, std::min(size, std::max(capacity, 0)));
        skip(size);
        if (i + 1 >= count)
            return 0;
    }
}

int32_t D88Image::readSectors(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n,
                              uint8_t* destination, int32_t wanted)
{
    if (n < 0 || n > kMaxSizeCode)
        return 0;
    int32_t chunk = 128 << n;
    int32_t done = 0;
    while (done < wanted) {
        if (wanted - done < chunk)
            chunk = wanted - done;
        if (readSector(track, c, h, r, n, destination, chunk) < chunk)
            return done;
        destination += chunk;
        done += chunk;
        // A sector was found, so track is at most 163 and c, h, r are bytes:
        // none of the steps below can overflow.
        if (r == lastSector_) {
            track += 1;
            if (h == 0) {
                h = 1;
            } else {
                h = 0;
                c += 1;
            }
            r = firstSector_;
        } else {
            r += 1;
        }
    }
    return done;
}

int32_t D88Image::readSectorIds(int32_t track, uint8_t* destination, int32_t capacity)
{
    return listTrack(track, destination, capacity, 4);  // C, H, R, N
}

int32_t D88Image::readSectorHeaders(int32_t track, uint8_t* destination, int32_t capacity)
{
    return listTrack(track, destination, capacity, kSectorHeaderSize);
}

// Stores the first perRecord bytes of each record's header, in stored order.
int32_t D88Image::listTrack(int32_t track, uint8_t* destination, int32_t capacity,
                            int32_t perRecord)
{
    int64_t start = 0;
    if (!trackStart(track, &start))
        return 0;
    seekTo(start);
    int32_t total = 0;
    for (int32_t i = 0; capacity - total >= perRecord; ++i) {
        const uint8_t* header = window(kSectorHeaderSize);
        if (header == nullptr)
            break;  // a cut-off record is not listed
        const int32_t count = readLe16(header + kSectorCountOffset);
        std::memcpy(destination + total, header, static_cast<size_t>(perRecord));
        total += perRecord;
        skip(kSectorHeaderSize + readLe16(header + kSectorDataSizeOffset));
        if (i == count - 1)
            break;
    }
    return total;
}

int32_t D88Image::diskOffset() const
{
    return diskBase_;
}

uint32_t D88Image::diskSize() const
{
    return diskSize_;
}

uint32_t D88Image::trackOffset(int32_t track) const
{
    return track >= 0 && track < kTrackCount ? trackOffset_[track] : 0;
}

void D88Image::seekTo(int64_t position)
{
    position_ = position;
}

void D88Image::skip(int64_t count)
{
    position_ += count;
}

const uint8_t* D88Image::window(int32_t count)
{
    if (position_ >= bufferStart_ && position_ + count <= bufferStart_ + bufferLength_)
        return buffer_.get() + (position_ - bufferStart_);
    if (!refill() || bufferLength_ < count)
        return nullptr;
    return buffer_.get();
}

int32_t D88Image::readBytes(uint8_t* destination, int32_t count)
{
    int32_t done = 0;
    while (done < count) {
        if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferLength_) {
            if (!refill())
                break;
        }
        const int32_t offset = static_cast<int32_t>(position_ - bufferStart_);
        const int32_t piece = std::min(count - done, bufferLength_ - offset);
        std::memcpy(destination + done, buffer_.get() + offset, static_cast<size_t>(piece));
        done += piece;
        position_ += piece;
    }
    return done;
}

bool D88Image::refill()
{
    bufferLength_ = 0;
    if (image_ == nullptr || position_ < 0 || position_ > kMaxPosition)
        return false;
    if (std::fseek(image_, static_cast<long>(position_), SEEK_SET) != 0)
        return false;
    const int64_t room = std::min<int64_t>(kBufferSize, kMaxPosition + 1 - position_);
    const size_t got = std::fread(buffer_.get(), 1, static_cast<size_t>(room), image_);
    bufferStart_ = position_;
    bufferLength_ = static_cast<int32_t>(got);
    return got > 0;
}
