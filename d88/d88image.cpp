// d88image.cpp -- the D88Image reader; the layout is described in d88image.h.

#include "d88/d88image.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace d88 {

namespace {

// Every file position the reader uses stays at or below this, so that every
// seek fits in fseek's long on every platform.
constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();

// How much a refill for a read of bytes takes (a scan of headers fills the
// whole buffer): a lookup reads one sector, perhaps far from the last one, so
// it reads little more than that.
constexpr int32_t kLookupReadSize = 64 * 1024;

// The path as the file system takes it. On Windows, a path that is valid
// UTF-8 is taken as UTF-8, any other in the system's ANSI code page.
std::filesystem::path filePath(const char* path)
{
#ifdef _WIN32
    for (const UINT codePage : {UINT{CP_UTF8}, UINT{CP_ACP}}) {
        const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        const int length = MultiByteToWideChar(codePage, flags, path, -1, nullptr, 0);
        if (length > 0) {
            std::wstring wide(static_cast<size_t>(length), L'\0');
            MultiByteToWideChar(codePage, flags, path, -1, &wide[0], length);
            wide.resize(static_cast<size_t>(length - 1));
            return std::filesystem::path(wide);
        }
    }
    return std::filesystem::path();
#else
    return std::filesystem::path(path);
#endif
}

FILE* openForReading(const std::filesystem::path& path)
{
#ifdef _WIN32
    return _wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

// The error number of a read that just failed: errno, or EIO if that says
// nothing.
int failure()
{
    return errno != 0 ? errno : EIO;
}

// What bytes() gives for a held image of 0 bytes: a pointer that isn't null.
constexpr uint8_t kNoBytes[1] = {0};

// A sector ID as the index keys it: the four header bytes, C first.
uint32_t packId(uint32_t c, uint32_t h, uint32_t r, uint32_t n)
{
    return c | h << 8 | r << 16 | n << 24;
}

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

const char* name(ImageKind kind)
{
    switch (kind) {
    case ImageKind::D88: return "d88";
    case ImageKind::Zip: return "zip";
    case ImageKind::Lha: return "lha";
    case ImageKind::Cabinet: return "cab";
    case ImageKind::SevenZip: return "7z";
    case ImageKind::Gzip: return "gzip";
    case ImageKind::Xz: return "xz";
    case ImageKind::Bzip2: return "bzip2";
    case ImageKind::Tar: return "tar";
    case ImageKind::Png: return "png";
    case ImageKind::Jpeg: return "jpeg";
    case ImageKind::Text: return "text";
    case ImageKind::SizePastFile: return "size_past_file";
    case ImageKind::TrackTable: return "track_table";
    case ImageKind::EmptyHeader: return "empty_header";
    }
    return "?";
}

namespace {

bool startsWith(const uint8_t* bytes, const char* signature, size_t length)
{
    return std::memcmp(bytes, signature, length) == 0;
}

constexpr size_t kTarHeaderSize = 512;
constexpr size_t kTarChecksumOffset = 148;
constexpr size_t kTarChecksumSize = 8;
constexpr size_t kTarMagicOffset = 257;

// Whether the 512 bytes at h are a tar header: its checksum field holds, in
// octal (after any spaces, up to a NUL or a space), the sum of the header's
// bytes with the field's own taken as spaces -- as unsigned bytes, or as
// signed ones, which some old writers summed -- and it has the "ustar" magic
// or, an old header, a name.
bool tarHeader(const uint8_t* h)
{
    size_t at = kTarChecksumOffset;
    const size_t end = kTarChecksumOffset + kTarChecksumSize;
    while (at < end && h[at] == ' ')
        ++at;
    int64_t written = 0;
    size_t digits = 0;
    for (; at < end && h[at] >= '0' && h[at] <= '7'; ++at, ++digits)
        written = written * 8 + (h[at] - '0');
    if (digits == 0 || (at < end && h[at] != 0 && h[at] != ' '))
        return false;
    int64_t unsignedSum = 0, signedSum = 0;
    for (size_t i = 0; i < kTarHeaderSize; ++i) {
        const uint8_t b = i >= kTarChecksumOffset && i < end ? uint8_t{' '} : h[i];
        unsignedSum += b;
        signedSum += static_cast<int8_t>(b);
    }
    if (written != unsignedSum && written != signedSum)
        return false;
    return std::memcmp(h + kTarMagicOffset, "ustar", 5) == 0 || h[0] != 0;
}

// The kind whose signature the count bytes at h (at least 8) start with;
// D88 for none.
ImageKind signatureOf(const uint8_t* h, size_t count)
{
    if (h[0] == 'P' && h[1] == 'K' &&
        ((h[2] == 3 && h[3] == 4) || (h[2] == 5 && h[3] == 6) || (h[2] == 7 && h[3] == 8)))
        return ImageKind::Zip;
    if (h[2] == '-' && h[3] == 'l' && (h[4] == 'h' || h[4] == 'z') && h[6] == '-')
        return ImageKind::Lha;
    if (startsWith(h, "MSCF\0\0\0\0", 8))
        return ImageKind::Cabinet;
    if (startsWith(h, "7z\xBC\xAF\x27\x1C", 6))
        return ImageKind::SevenZip;
    if (startsWith(h, "\x1F\x8B\x08", 3))
        return ImageKind::Gzip;
    if (startsWith(h, "\xFD" "7zXZ\0", 6))
        return ImageKind::Xz;
    if (count >= 10 && startsWith(h, "BZh", 3) && h[3] >= '1' && h[3] <= '9' &&
        (startsWith(h + 4, "\x31\x41\x59\x26\x53\x59", 6) || startsWith(h + 4, "\x17\x72\x45\x38\x50\x90", 6)))
        return ImageKind::Bzip2;
    if (startsWith(h, "\x89PNG\r\n\x1A\n", 8))
        return ImageKind::Png;
    if (startsWith(h, "\xFF\xD8\xFF", 3))
        return ImageKind::Jpeg;
    if (count >= kTarHeaderSize && tarHeader(h))
        return ImageKind::Tar;
    return ImageKind::D88;
}

// No control byte but tab, line feed, form feed, carriage return, 1A and
// escape.
bool isText(const uint8_t* h)
{
    for (int32_t i = 0; i < kDiskHeaderSize; ++i) {
        const uint8_t b = h[i];
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\f' && b != '\r' && b != 0x1A && b != 0x1B)
            return false;
    }
    return true;
}

}  // namespace

ImageKind signatureKind(const uint8_t* bytes, size_t count)
{
    return bytes == nullptr || count < 8 ? ImageKind::D88 : signatureOf(bytes, count);
}

namespace {

// How many of the four facts of a sector record (see ImageKind in the
// header) the record at entry t has, when room bytes lie between it and the
// next track or the end.
int32_t factsOf(const uint8_t* record, int32_t t, int64_t room)
{
    const int32_t c = record[kSectorCOffset];
    const int32_t h = record[kSectorHOffset];
    const int32_t n = record[kSectorNOffset];
    const int64_t count = readLe16(record + kSectorCountOffset);
    const int64_t size = readLe16(record + kSectorDataSizeOffset);
    int32_t facts = 0;
    facts += std::abs(c - t / 2) <= 1 || std::abs(c - t) <= 1 ? 1 : 0;
    facts += h <= 1 ? 1 : 0;
    facts += n <= 7 && size == int64_t{128} << n ? 1 : 0;
    facts += count > 0 && count * (kSectorHeaderSize + size) <= room ? 1 : 0;  // below 2^33
    return facts;
}

constexpr int32_t kLeastFacts = 3;       // a record with this many points at a track
constexpr int32_t kGoodWeight = 8;       // a good entry outweighs this many damaged ones
constexpr int32_t kLeastConfidence = 50;

// What the track table's entries point at.
struct Bid {
    int32_t listed = 0;   // entries that are not 0
    int32_t good = 0;     // entries at a record with kLeastFacts facts
    int32_t damaged = 0;  // entries out of bounds, or at a record without them
    int32_t unread = 0;   // entries in bounds whose record can't be read whole
    int64_t lowest = -1;  // the lowest entry in bounds, -1 for none

    // 0 to 100: how sure the entries read make it that this is a D88 header.
    // Damage is common (an entry overwritten, a protected track's odd ID); a
    // good record by chance is not, so a good entry weighs more.
    int32_t confidence() const
    {
        const int32_t weighed = kGoodWeight * good;
        return weighed == 0 ? 0 : 100 * weighed / (weighed + damaged);
    }
    // Whether the table points at tracks: what was read is mostly good, or
    // nothing could be read of a file cut in its first track.
    bool tracks(int64_t fileSize) const
    {
        if (good > 0)
            return confidence() >= kLeastConfidence;
        return damaged == 0 && unread > 0 && lowest <= fileSize;
    }
};

Bid bidOf(const uint8_t* header, int64_t end, RecordSource read, void* context)
{
    Bid bid;
    // The entries in bounds, as offset << 8 | t, sorted: each distinct
    // offset is read once, and its room runs to the next larger one.
    uint64_t entries[kTrackCount];
    int32_t inBounds = 0;
    for (int32_t t = 0; t < kTrackCount; ++t) {
        const uint32_t offset = readLe32(header + kTrackTableOffset + 4 * t);
        if (offset == 0)
            continue;
        ++bid.listed;
        if (offset < static_cast<uint32_t>(kDiskHeaderSize) || offset > end)
            ++bid.damaged;
        else
            entries[inBounds++] = uint64_t{offset} << 8 | static_cast<uint64_t>(t);
    }
    std::sort(entries, entries + inBounds);
    if (inBounds > 0)
        bid.lowest = static_cast<int64_t>(entries[0] >> 8);
    for (int32_t i = 0; i < inBounds;) {
        const int64_t position = static_cast<int64_t>(entries[i] >> 8);
        int32_t shared = i + 1;
        while (shared < inBounds && static_cast<int64_t>(entries[shared] >> 8) == position)
            ++shared;
        const int64_t next = shared < inBounds ? static_cast<int64_t>(entries[shared] >> 8) : end;
        uint8_t record[kSectorHeaderSize];
        const bool readable = position + kSectorHeaderSize <= kMaxPosition + 1 && read(context, position, record);
        for (; i < shared; ++i) {
            if (!readable)
                ++bid.unread;
            else if (factsOf(record, static_cast<int32_t>(entries[i] & 0xFF), next - position) >= kLeastFacts)
                ++bid.good;
            else
                ++bid.damaged;
        }
    }
    return bid;
}

// The records of count bytes held in memory.
struct HeldBytes {
    const uint8_t* bytes;
    size_t count;
};

bool heldRecord(void* context, int64_t position, uint8_t* record)
{
    const HeldBytes& held = *static_cast<const HeldBytes*>(context);
    if (position < 0 || static_cast<uint64_t>(position) + kSectorHeaderSize > held.count)
        return false;
    std::memcpy(record, held.bytes + static_cast<size_t>(position), kSectorHeaderSize);
    return true;
}

}  // namespace

ImageLook lookOf(const uint8_t* header, int64_t fileSize, RecordSource read, void* context)
{
    ImageLook look;
    look.fileSize = fileSize;
    if (header == nullptr || fileSize < kDiskHeaderSize)
        return look;  // no header: no disk
    const uint32_t size = readLe32(header + kDiskSizeOffset);
    look.sizeField = size;
    const bool sizeOfADisk = size <= fileSize || size <= kMostDiskSize;
    const int64_t end = std::min(std::max<int64_t>(size, fileSize), kMaxPosition);
    const Bid bid = bidOf(header, end, read, context);
    if (bid.listed > 0 ? bid.tracks(fileSize) : size != 0 && sizeOfADisk)
        return look;
    look.kind = signatureOf(header, static_cast<size_t>(kDiskHeaderSize));
    if (look.kind != ImageKind::D88)
        return look;
    look.kind = isText(header)                   ? ImageKind::Text
                : bid.listed == 0 && size == 0   ? ImageKind::EmptyHeader
                : !sizeOfADisk                   ? ImageKind::SizePastFile
                                                 : ImageKind::TrackTable;
    return look;
}

ImageLook lookOf(const uint8_t* bytes, size_t count, int64_t fileSize)
{
    if (bytes == nullptr || count < static_cast<size_t>(kDiskHeaderSize)) {
        ImageLook look;
        look.fileSize = fileSize;
        return look;  // no header: no disk
    }
    const bool shorter = fileSize < 0 || static_cast<uint64_t>(fileSize) < count;
    HeldBytes held{bytes, shorter ? static_cast<size_t>(std::max<int64_t>(fileSize, 0)) : count};
    return lookOf(bytes, fileSize, heldRecord, &held);
}

D88Image::D88Image()
{
    dropIndexes();
}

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
    dropBuffer();
    whole_.clear();
    whole_.shrink_to_fit();
    held_ = false;
    heldBytes_ = nullptr;
    heldCount_ = 0;
    imageSize_ = -1;
    look_ = ImageLook();
}

bool D88Image::isOpen() const
{
    return image_ != nullptr || held_;
}

bool D88Image::open(const char* path)
{
    closeImage();
    dropIndexes();
    readError_ = 0;
    if (path == nullptr) {
        diskCount_ = 0;
        mediaType_ = -1;
        return true;
    }
    const std::filesystem::path file = filePath(path);
    image_ = openForReading(file);
    if (image_ == nullptr)
        return false;
    // The reader keeps its own buffer; a second one in the stream would only
    // copy every byte twice.
    std::setvbuf(image_, nullptr, _IONBF, 0);

    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(file, error);
    imageSize_ = error ? -1 : static_cast<int64_t>(std::min<uintmax_t>(size, std::numeric_limits<int64_t>::max()));
    if (std::fseek(image_, 0, SEEK_SET) != 0) {
        if (!readWhole()) {
            closeImage();  // a pipe that can't be read at all
            return false;
        }
    } else {
        if (buffer_ == nullptr)
            buffer_.reset(new (std::nothrow) uint8_t[kBufferSize]);
        // The first read: a file that can't be read at all (a directory, a
        // failing device) is not an image; an empty one is an image with no
        // disk.
        seekTo(0);
        if (buffer_ == nullptr || (!refill(kLookupReadSize) && readError_ != 0)) {
            closeImage();
            return false;
        }
    }
    buildDiskTable();
    return true;
}

bool D88Image::openBytes(std::vector<uint8_t> bytes)
{
    closeImage();
    dropIndexes();
    readError_ = 0;
    whole_ = std::move(bytes);
    hold(whole_.data(), whole_.size());
    buildDiskTable();
    return true;
}

bool D88Image::openView(const uint8_t* bytes, size_t count)
{
    closeImage();
    dropIndexes();
    readError_ = 0;
    hold(bytes == nullptr ? kNoBytes : bytes, bytes == nullptr ? 0 : count);
    buildDiskTable();
    return true;
}

// From now on the image is the count bytes at bytes, read in place.
void D88Image::hold(const uint8_t* bytes, size_t count)
{
    held_ = true;
    heldBytes_ = bytes;
    heldCount_ = count;
    imageSize_ = static_cast<int64_t>(std::min<uint64_t>(count, std::numeric_limits<int64_t>::max()));
}

const uint8_t* D88Image::bytes() const
{
    if (!held_)
        return nullptr;
    return heldCount_ == 0 ? kNoBytes : heldBytes_;
}

size_t D88Image::byteCount() const
{
    return held_ ? heldCount_ : 0;
}

// The disk table of the image just opened: each whole header read from
// offset 0 on lists a disk, and the next starts at its start plus its size.
void D88Image::buildDiskTable()
{
    int64_t offset = 0;
    diskCount_ = 0;
    look_ = ImageLook();
    while (diskCount_ < kMaxDisks) {
        diskStart_[diskCount_] = static_cast<int32_t>(offset);
        uint8_t header[kDiskHeaderSize];
        seekTo(offset);
        if (readBytes(header, kDiskHeaderSize) < kDiskHeaderSize)
            break;
        if (diskCount_ == 0 && imageSize_ >= 0)
            look_ = lookOf(header, imageSize_, recordAt, this);
        offset += readLe32(header + kDiskSizeOffset);
        ++diskCount_;
        if (offset > kMaxPosition)
            break;  // the next disk would start beyond what a position can hold
    }
}

// The judgement's reads: the 16 bytes at position, from the held bytes or the
// buffer when they are there, else in one small read of the file. A read
// that fails leaves the entry unread and is not remembered: readError()
// tells of the reads a caller asks for (and of the file read whole).
bool D88Image::recordAt(void* reader, int64_t position, uint8_t* record)
{
    D88Image& self = *static_cast<D88Image*>(reader);
    const int error = self.readError_;
    self.seekTo(position);
    const bool buffered = self.held_ || (position >= self.bufferStart_ &&
                                         position + kSectorHeaderSize <= self.bufferStart_ + self.bufferLength_);
    const bool read = (buffered || self.refill(kSectorHeaderSize)) &&
                      self.readBytes(record, kSectorHeaderSize) == kSectorHeaderSize;
    self.readError_ = error;
    return read;
}

// A stream that can't seek (a pipe, a FIFO, a terminal) is read whole, up to
// the 2 GiB bound, and read from memory from then on. False when not a byte
// of it could be read because of an error.
bool D88Image::readWhole()
{
    held_ = true;
    std::clearerr(image_);
    for (;;) {
        const size_t have = whole_.size();
        const size_t room = static_cast<size_t>(
            std::min<int64_t>(kBufferSize, kMaxPosition + 1 - static_cast<int64_t>(have)));
        if (room == 0)
            break;
        whole_.resize(have + room);
        errno = 0;
        const size_t got = std::fread(whole_.data() + have, 1, room, image_);
        whole_.resize(have + got);
        if (got < room) {
            if (!std::feof(image_))
                noteReadError(failure());
            break;
        }
    }
    whole_.shrink_to_fit();
    hold(whole_.data(), whole_.size());
    return !whole_.empty() || readError_ == 0;
}

int D88Image::readError() const
{
    return readError_;
}

ImageLook D88Image::look() const
{
    return look_;
}

int64_t D88Image::imageSize() const
{
    return imageSize_;
}

bool D88Image::selectDisk(int32_t index)
{
    if (!isOpen())
        return false;
    diskBase_ = -1;
    mediaType_ = -1;
    diskSize_ = 0;
    std::memset(name_, 0, sizeof name_);
    const int32_t base = index >= 0 && index < diskCount_ ? diskStart_[index] : -1;
    uint8_t header[kDiskHeaderSize];
    if (base >= 0) {
        // Another disk's header is read again from the file itself; the
        // current disk's, whose indexes stand, from what was read of it.
        if (base != indexedBase_)
            dropBuffer();
        seekTo(base);
    }
    if (base < 0 || readBytes(header, kDiskHeaderSize) < kDiskHeaderSize) {
        dropIndexes();
        return false;
    }

    // The same disk with the same track table: the indexes its lookups
    // built still hold.
    bool same = base == indexedBase_;
    for (int32_t t = 0; t < kTrackCount; ++t) {
        const uint32_t offset = readLe32(header + kTrackTableOffset + 4 * t);
        same = same && offset == trackOffset_[t];
        trackOffset_[t] = offset;
    }
    if (!same)
        dropIndexes();
    indexedBase_ = base;
    diskBase_ = base;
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
    if (!isOpen() || track < 0 || track >= kTrackCount)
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
    int64_t position = 0;
    int32_t size = 0;
    if (!locateSector(track, c, h, r, n, &position, &size))
        return 0;
    seekTo(position);
    return readBytes(destination, std::min(size, std::max(capacity, 0)));
}

bool D88Image::locateSector(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n,
                            int64_t* position, int32_t* length)
{
    int64_t start = 0;
    if (!trackStart(track, &start))
        return false;
    const TrackIndex& index = indexOf(track, start);
    if ((c | h | r | n) < 0 || (c | h | r | n) > 0xFF)
        return false;  // a record's ID bytes are 0 to 255: no record matches
    const uint32_t id = packId(static_cast<uint32_t>(c), static_cast<uint32_t>(h),
                               static_cast<uint32_t>(r), static_cast<uint32_t>(n));
    const auto found =
        std::lower_bound(index.entries.begin(), index.entries.end(), id,
                         [](const IndexEntry& entry, uint32_t key) { return entry.id < key; });
    if (found == index.entries.end() || found->id != id)
        return false;
    uint8_t header[kSectorHeaderSize];
    seekTo(index.start + found->offset);
    if (readBytes(header, kSectorHeaderSize) < kSectorHeaderSize)
        return false;  // the file changed since the track was indexed
    *position = index.start + found->offset + kSectorHeaderSize;
    *length = readLe16(header + kSectorDataSizeOffset);
    return true;
}

// The index of track, which starts at file position start: built on the
// first lookup, shared with every track of the disk that starts there too.
const D88Image::TrackIndex& D88Image::indexOf(int32_t track, int64_t start)
{
    if (trackIndex_[track] >= 0)
        return indexes_[static_cast<size_t>(trackIndex_[track])];
    for (size_t slot = 0; slot < indexes_.size(); ++slot) {
        if (indexes_[slot].start == start) {
            trackIndex_[track] = static_cast<int16_t>(slot);
            return indexes_[slot];
        }
    }
    // At most one slot per track: 164 of them.
    trackIndex_[track] = static_cast<int16_t>(indexes_.size());
    indexes_.emplace_back();
    TrackIndex& index = indexes_.back();
    index.start = start;
    buildIndex(index);
    return index;
}

// The scan itself, once per track: every record it reaches with its ID, then
// the first record of each ID. The scan ends at a record whose count field is
// 0 (that record is never compared), after as many records as the last one
// read announces, or at a header that can't be read whole.
void D88Image::buildIndex(TrackIndex& index)
{
    scratch_.clear();
    seekTo(index.start);
    for (int32_t i = 0;; ++i) {
        const uint8_t* header = window(kSectorHeaderSize);
        if (header == nullptr)
            break;
        const int32_t count = readLe16(header + kSectorCountOffset);
        if (count == 0)
            break;
        scratch_.push_back({readLe32(header), static_cast<uint32_t>(position_ - index.start)});
        skip(kSectorHeaderSize + readLe16(header + kSectorDataSizeOffset));
        if (i + 1 >= count)
            break;
    }
    // Records were taken in file order, so a stable sort by ID puts the first
    // record of each ID first among its equals.
    sortById();
    const auto last = std::unique(scratch_.begin(), scratch_.end(),
                                  [](const IndexEntry& a, const IndexEntry& b) { return a.id == b.id; });
    index.entries.assign(scratch_.begin(), last);
}

// Sorts scratch_ by ID, stably, in time linear in its length: a radix sort
// on the four bytes of the ID, or a plain stable sort for a short track.
void D88Image::sortById()
{
    constexpr size_t kShortTrack = 256;
    if (scratch_.size() < kShortTrack) {
        std::stable_sort(scratch_.begin(), scratch_.end(),
                         [](const IndexEntry& a, const IndexEntry& b) { return a.id < b.id; });
        return;
    }
    spare_.resize(scratch_.size());
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        size_t starts[257] = {};
        for (const IndexEntry& entry : scratch_)
            ++starts[((entry.id >> shift) & 0xFF) + 1];
        for (size_t b = 1; b < 257; ++b)
            starts[b] += starts[b - 1];
        for (const IndexEntry& entry : scratch_)
            spare_[starts[(entry.id >> shift) & 0xFF]++] = entry;
        scratch_.swap(spare_);
    }
}

void D88Image::dropIndexes()
{
    indexedBase_ = -1;
    indexes_.clear();
    std::fill(std::begin(trackIndex_), std::end(trackIndex_), int16_t{-1});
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

// The bytes a read from position_ on may take from a held image: up to its
// end or the 2 GiB bound, whichever comes first.
int64_t D88Image::heldAvailable() const
{
    const int64_t end = std::min(static_cast<int64_t>(heldCount_), kMaxPosition + 1);
    return position_ < 0 || position_ >= end ? 0 : end - position_;
}

const uint8_t* D88Image::window(int32_t count)
{
    if (held_)
        return heldAvailable() >= count ? heldBytes_ + static_cast<size_t>(position_) : nullptr;
    if (position_ >= bufferStart_ && position_ + count <= bufferStart_ + bufferLength_)
        return buffer_.get() + (position_ - bufferStart_);
    if (!refill(kBufferSize) || position_ + count > bufferStart_ + bufferLength_)
        return nullptr;
    return buffer_.get() + (position_ - bufferStart_);
}

int32_t D88Image::readBytes(uint8_t* destination, int32_t count)
{
    if (held_) {
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(count, heldAvailable()));
        if (piece <= 0)
            return 0;
        std::memcpy(destination, heldBytes_ + static_cast<size_t>(position_), static_cast<size_t>(piece));
        position_ += piece;
        return piece;
    }
    int32_t done = 0;
    while (done < count) {
        if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferLength_) {
            if (!refill(kLookupReadSize))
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

// Fills the buffer with up to room bytes of the file from position_ on (a
// held image is read in place instead), or with the whole file when it fits:
// every later read of it is then served from the buffer, wherever it lies.
// True when the buffer holds the byte at position_. A read that fails ends
// like the end of the file, and is remembered in readError_.
bool D88Image::refill(int32_t room)
{
    if (wholeFile_)
        return false;  // all the file has is in the buffer already, and position_ is past it
    bufferLength_ = 0;
    if (image_ == nullptr || position_ < 0 || position_ > kMaxPosition)
        return false;
    int64_t start = position_;
    int64_t length = std::min<int64_t>(std::min(room, kBufferSize), kMaxPosition + 1 - position_);
    if (imageSize_ >= 0 && imageSize_ <= kBufferSize && position_ < kBufferSize) {
        start = 0;
        length = kBufferSize;
    }
    errno = 0;
    if (std::fseek(image_, static_cast<long>(start), SEEK_SET) != 0) {
        noteReadError(failure());
        return false;
    }
    const size_t got = std::fread(buffer_.get(), 1, static_cast<size_t>(length), image_);
    // fread delivers fewer bytes only at the end of the file or on an error;
    // whatever the stream says, short of the end it is an error.
    if (got < static_cast<size_t>(length) && !std::feof(image_))
        noteReadError(failure());
    std::clearerr(image_);
    bufferStart_ = start;
    bufferLength_ = static_cast<int32_t>(got);
    wholeFile_ = start == 0 && got < static_cast<size_t>(length);
    return position_ < bufferStart_ + bufferLength_;
}

// Forgets what the buffer holds: the next read reads the file again.
void D88Image::dropBuffer()
{
    bufferLength_ = 0;
    wholeFile_ = false;
}

void D88Image::noteReadError(int error)
{
    if (readError_ == 0)
        readError_ = error;
}

}  // namespace d88
