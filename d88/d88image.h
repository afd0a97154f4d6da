/* d88image.h -- reader for D88 floppy-disk image files

  A D88 image file is a sequence of disks laid end to end. Every disk starts
  with a 688-byte header; its track records follow somewhere behind it, inside
  the disk's size. Disk k+1 starts where disk k ends. Nothing marks the end of
  the sequence: it ends where a whole header can no longer be read. No magic
  number or checksum exists. All numbers are unsigned little-endian.

  Disk header (688 bytes), offsets from the first byte of the disk:

    offset  size  field
    ------  ----  ------------------------------------------------------------
       0     16   disk name, text padded with NUL bytes
      16     10   rest of the name field, reserved (not interpreted)
      26      1   write-protect flag (not interpreted)
      27      1   media type (0x00 2D, 0x10 2DD, 0x20 2HD, ...)
      28      4   disk size: bytes from the first byte of this header to the
                  end of the disk; the next disk starts there
      32    656   track table: 164 entries of 4 bytes; entry t is the offset
                  of track record t from the first byte of this header;
                  0 means there is no such track

  Track record: a run of sector records, one behind the other. Sector record:

    offset  size  field
    ------  ----  ------------------------------------------------------------
       0      1   C, cylinder number of the sector ID
       1      1   H, head (side) number of the sector ID
       2      1   R, sector number of the sector ID
       3      1   N, size code of the sector ID (128 << N bytes)
       4      2   number of sector records in this track
       6      8   density, deleted-data mark, status, reserved (not interpreted)
      14      2   number of data bytes that follow this header
      16      -   the sector's data

  A sector is found only by all four values of its ID (C, H, R, N). Track
  index t is 0 to 163; sequential reads expect the track table in the order
  t = 2 * C + H.

  Where the bytes come from: open reads an image file through a buffer of
  the reader's own; openBytes takes an image held in memory, whose bytes the
  reader then owns and reads in place; openView reads in place bytes that
  the caller keeps (one buffer for every image of a batch, say). All give
  the same results for the same bytes. Below, "file position" is an offset
  into those bytes too.

  Limits: every file position this reader uses lies below 2^31 bytes. The disk
  table ends after the disk whose size carries the running offset past
  2^31 - 1; a track that starts past that bound can't be read; a scan that
  reaches it ends as if it had reached the end of the file. Bytes past the
  bound, in a file or in memory, are never read.

  Scans and their index: a track's records are scanned from its first record
  until the scan ends (see readSector). The first time readSector looks into
  a track of the current disk, the reader scans it once and keeps an index:
  for every sector ID the scan reaches, where its first record lies. Every
  later lookup in that track is one search of the index and one read of the
  sector, so a run costs one pass over each track plus a constant per sector
  read, whatever the image holds. Tracks that start at the same file position
  share one index. Opening an image drops every index, and so does
  selecting a disk, but for the disk that is already current with the same
  track table: its indexes still hold, so a caller may select its disk
  before every call without making the reader scan its tracks again.

  Memory: a scan reaches at most 65,535 records (a count field is at most
  65,535), and an index keeps 8 bytes per distinct sector ID among them: at
  most 512 KiB per track, at most 164 tracks per disk, so at most 82 MiB for
  the worst image (which must be larger than 160 MiB to hold 164 such
  tracks), besides the 4 MiB read buffer and two scratch lists of at most
  512 KiB each that building an index uses. A 2D disk of 80 tracks of 16
  sectors takes about 12 KiB. The read buffer is allocated by the first open
  of a file that can seek and kept until the reader is destroyed; a file of
  at most 4 MiB (every ordinary image) is read into it whole, once, and every
  read after is served from it; a larger file is read through it a window at
  a time. A reader that only ever holds its bytes (openBytes, openView, or a
  pipe read whole) has no buffer, and costs the bytes plus the indexes.

  The reader prints nothing and throws nothing: every failure is a result.
*/
#ifndef D88_D88IMAGE_H
#define D88_D88IMAGE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace d88 {

/* Sizes and offsets of the on-disk layout. */
constexpr int32_t kDiskHeaderSize = 688;
constexpr int32_t kDiskNameOffset = 0;
constexpr int32_t kDiskNameSize = 16;
constexpr int32_t kMediaTypeOffset = 27;
constexpr int32_t kDiskSizeOffset = 28;
constexpr int32_t kTrackTableOffset = 32;
constexpr int32_t kTrackCount = 164;
constexpr int32_t kMaxDisks = 64;

constexpr int32_t kSectorHeaderSize = 16;
constexpr int32_t kSectorCOffset = 0;
constexpr int32_t kSectorHOffset = 1;
constexpr int32_t kSectorROffset = 2;
constexpr int32_t kSectorNOffset = 3;
constexpr int32_t kSectorCountOffset = 4;
constexpr int32_t kSectorDataSizeOffset = 14;

/* The largest size code readSectors takes: 128 << 23 still fits in 32 bits. */
constexpr int32_t kMaxSizeCode = 23;

uint32_t readLe32(const uint8_t* bytes);
/*
     Returns bytes[0] + bytes[1] * 2^8 + bytes[2] * 2^16 + bytes[3] * 2^24,
   assembled byte by byte, whatever the host's byte order. bytes must point to
   at least 4 readable bytes.
*/

uint16_t readLe16(const uint8_t* bytes);
/*
     Returns bytes[0] + bytes[1] * 2^8. bytes must point to at least 2
   readable bytes.
*/

/* Whether a file looks like a D88 image at all.

  Nothing in a D88 image says that it is one, so anything opens as one: a
  picture or an archive shows as a disk whose header holds its first bytes.
  The judgement asks what the first disk's track table points at, the fact
  that any D88 writer gets right and that damage (a file cut short, an entry
  or a size field overwritten) leaves standing for most of the table. The
  table is an index, not an order: writers store the tracks one behind the
  other, but in any order (rising, last first, all of side 0 then all of
  side 1, the order a dumper retried them), with or without gaps between
  them, so nothing here depends on the order of the entries.

  - Each entry that is not 0 is judged by the 16-byte sector record at its
    offset (from the first byte of the file). The entry is "damaged" when
    it points into the header (below 688) or past both the size field and
    the file (or past 2^31 - 1), and "unread" when it points within those
    bounds but its record can't be read whole (a file cut short). Otherwise
    the record is read, and it counts four facts of a sector record, each of
    which a writer sets for every track but a copy-protected oddity:
      . C is within 1 of t / 2 or of t, for the entry t (two sides, or one
        side stored one cylinder to an entry);
      . H is 0 or 1;
      . N is at most 7 and the data size is 128 << N;
      . the count field is not 0, and that many records of this size fit
        before the next track's offset (the next larger entry, whatever its
        index) or the end of the disk or file, whichever is larger.
    A record that has three or four of them points at a track ("good"),
    else the entry is damaged too. Entries that are equal share one record,
    read once, and each of them counts as an entry of its own.
  - The bid: good entries against damaged ones, as a confidence from 0 to
    100. Damage is common in real files, a good record by chance is not, so
    a good entry weighs eight damaged ones: the confidence is
    100 * 8 * good / (8 * good + damaged), and a table with a good entry and
    a confidence of at least 50 is a D88 header (up to eight in nine of its
    entries may be damaged: a disk of 40 tracks whose 124 unused entries
    hold rubbish is one). A table whose every entry is unread is one of a
    file cut short in its first track or right after its header, when its
    lowest entry is at most the file's size (a file cut short keeps its
    first tracks). Bytes that are not a header give entries at random:
    nearly all lie past a small file, and a record read at random has two
    of the four facts a few times in ten thousand, three far more rarely.
  - The size field, for a header that lists no track (whose table says
    nothing): a disk of 164 tracks holds less than kMostDiskSize bytes (a
    2HD track holds about 12 KB); a size field past both that and the file
    is no size of a disk, and a size field of 0 with no track is a header
    that says nothing at all (an all-zero file, say), no disk either. A
    header alone with a size field that fits is a blank disk, an image.

  Not facts: the media byte, which writers fill as they please (an unknown
  one still reads), and the name, which is any text. A header whose table
  points at tracks is a D88 header whatever else it holds. A file too short
  for a header (fewer than 688 bytes, or an empty one) is judged a D88
  image: it holds no disk, and is shown so.

  What the judgement costs: one 16-byte read per distinct entry (at most
  164), in rising order of offset, and a sort of the entries; nothing for
  the bytes a reader holds or has read whole already.

  What a file that is no D88 image is, instead: the first of these whose
  signature it starts with: a zip archive ("PK" 03 04, 05 06 or 07 08), an
  LHA archive ("-lh?-" or "-lz?-" at offset 2), a cabinet ("MSCF" and four
  zero bytes), a 7z archive (37 7A BC AF 27 1C), gzip data (1F 8B 08), xz
  data (FD "7zXZ" 00), bzip2 data ("BZh", a block size '1' to '9', then a
  block's magic 31 41 59 26 53 59 or the end's 17 72 45 38 50 90: an empty
  stream), a PNG picture (89 "PNG" 0D 0A 1A 0A), a JPEG picture (FF D8 FF),
  a tar archive (a first 512-byte header whose checksum, at offset 148,
  is right: with "ustar" at offset 257, or an old header without it, whose
  name, at offset 0, is not empty; the checksum is the sum of the header's
  bytes, the checksum's own 8 taken as spaces, written in octal); else text,
  when the first 688 bytes hold no control byte but tab, line feed, form
  feed, carriage return, 1A and escape (every D88 header holds NUL bytes);
  else why not: the size field, when it is past the file and past any disk,
  a header with no size and no track, or the track table. */
enum class ImageKind {
    D88,          // it looks like a D88 image (or is too short to hold a disk)
    Zip,
    Lha,
    Cabinet,
    SevenZip,
    Gzip,
    Xz,
    Bzip2,
    Tar,
    Png,
    Jpeg,
    Text,
    SizePastFile, // its size field is past the file and past any disk
    TrackTable,   // its track table points at no sector records
    EmptyHeader,  // its header gives no size and lists no track
};

/* More than any disk of 164 tracks holds: 64 KiB a track, and the header. */
constexpr int64_t kMostDiskSize = int64_t{kTrackCount} * 65536 + kDiskHeaderSize;

const char* name(ImageKind kind);
/*
     The kind's identifier, as d88info's JSON and the page give it: "d88",
   "zip", "lha", "cab", "7z", "gzip", "xz", "bzip2", "tar", "png", "jpeg", "text",
   "size_past_file", "track_table", "empty_header"; "?" for a value that is
   no kind.
*/

struct ImageLook {
    ImageKind kind = ImageKind::D88;
    uint32_t sizeField = 0;  // the first header's size field (0 without a header)
    int64_t fileSize = 0;    // the bytes of the file

    bool d88() const { return kind == ImageKind::D88; }
};

using RecordSource = bool (*)(void* context, int64_t position, uint8_t* record);
/*
     How the judgement reads a sector record: copies the 16 bytes at file
   position position (0 to 2^31 - 17) into record and returns true, or
   returns false when they can't be read whole (past the end of the file, or
   a read that failed); record's bytes are then not looked at. context is
   the caller's, passed through unchanged.
*/

ImageLook lookOf(const uint8_t* header, int64_t fileSize, RecordSource read, void* context);
/*
     The judgement above of a file of fileSize bytes whose first 688 bytes
   are at header (nullptr, or a fileSize below 688, for a file with no
   header: D88). read is called at most once for each distinct entry of the
   track table that lies in bounds, in rising order of position, with
   context; nothing else is read. A read that returns false leaves that entry unread, as in a file
   cut short there.
*/

ImageLook lookOf(const uint8_t* bytes, size_t count, int64_t fileSize);
/*
     The same judgement of a file of fileSize bytes whose first count bytes
   are at bytes (count at most fileSize; a count below 688 is a file with no
   header), reading its records from those bytes: a record past the first
   count bytes (or past 2^31 - 1) is unread. Reads nothing else. For the
   whole file, this is what a reader's look() gives for the same bytes.
*/

ImageKind signatureKind(const uint8_t* bytes, size_t count);
/*
     The kind whose signature the count bytes at bytes start with, as the
   judgement above tells them apart (zip, LHA, cabinet, 7z, gzip, xz, bzip2,
   PNG, JPEG, tar), whether or not they also look like a D88 header; D88 for
   none, and for fewer than 8 bytes (a tar's header needs 512, a bzip2
   stream's signature 10). A reader of archives asks this first: a stored
   archive of a D88 image may hold a header whose table points at tracks.
*/

class D88Image {
public:
    D88Image();
    /*
         Makes a closed reader: no image, no disk, sector range 1 to 16,
       mediaType() -1, diskName() "".
    */

    ~D88Image();
    /*
         Closes the image file if one is open.
    */

    D88Image(const D88Image&) = delete;
    D88Image& operator=(const D88Image&) = delete;

    bool open(const char* path);
    /*
         Opens the image file at path for binary reading and builds its disk
       table: starting at offset 0, each whole 688-byte header read lists a
       disk, and the next disk starts at this one's start plus its size field.
       The table ends at the first header that can't be read whole, after 64
       disks, or after the disk whose size carries the offset past 2^31 - 1.
       A size field of 0 therefore lists the same disk 64 times. On Windows,
       path is taken as UTF-8 when it is valid UTF-8, else in the system's
       ANSI code page.

         A file that can't seek (a pipe, a FIFO, /dev/stdin on a pipe) is read
       whole into memory when it is opened, up to 2^31 bytes (the rest of it
       is never read), and read from there: it gives the same results as the
       same bytes in a file.

         Returns true when the file opened and could be read, also when it
       holds no disk (a file shorter than 688 bytes, an empty one: the end of
       a file is not an error). Returns false when it can't be opened, when
       its first read fails (a directory, a device that fails), or when the
       reader's 4 MiB read buffer, which only a file that can seek needs,
       can't be allocated; no image is then open,
       the disk table keeps what it held, and readError() tells the error of
       a first read that failed (0 when the file couldn't be opened at all:
       errno then tells why). An image already open is closed first.

         open(nullptr) closes the reader: diskCount() becomes 0, mediaType()
       -1, and every read fails until the next open; it returns true.

         open changes only the image and the disk table: the current disk's
       fields (name, media type, size, track table) keep what they held, so
       call selectDisk after every open.
    */

    bool openBytes(std::vector<uint8_t> bytes);
    /*
         Opens the image held in bytes, as open opens an image file: the
       disk table, every read and every query then give exactly what open
       gives on a file of the same bytes, readError() is 0 and stays 0 (no
       read can fail), and imageSize() is bytes.size(). Bytes past 2^31 - 1
       are kept but never read, as in a file. An image already open is
       closed first; the current disk's fields keep what they held, so call
       selectDisk after it, as after open.

         The reader takes the bytes over: pass std::move(vector) and nothing
       is copied (the caller's vector is left empty); pass a vector by name
       and it is copied. The reader reads them in place, with no read buffer
       of its own, and owns them until the next open or openBytes, or its
       destruction, which free them. Nothing the reader hands out points into
       them except bytes().

         Returns true: nothing can fail, whatever the bytes hold (an empty
       vector, or fewer than 688 bytes, is an image with no disk).
    */

    bool openView(const uint8_t* bytes, size_t count);
    /*
         Opens the image held in the count bytes at bytes, exactly as
       openBytes opens a vector of the same bytes, but without taking them
       over: the reader reads them in place and never copies, changes or
       frees them. They stay the caller's, and must stay valid and unchanged
       until the next open, openBytes or openView, or the reader's
       destruction, whichever comes first; bytes() points to them until
       then. A caller that reads many images may so read each into one
       buffer of its own and open it there, with no allocation per image.
       bytes may be nullptr when count is 0.

         Returns true: nothing can fail, whatever the bytes hold.
    */

    const uint8_t* bytes() const;
    /*
         The bytes of the open image when the reader holds them in memory:
       after openBytes, every byte it was given (also those past 2^31 - 1);
       after openView, the caller's bytes; after open of a stream that can't
       seek, the bytes read from it. The
       count is byteCount(). The pointer is never null then, even for an
       image of 0 bytes, and stays valid until the next open or openBytes,
       or the reader's destruction; the bytes are the reader's and don't
       change while they last. A writer of a new image in memory copies them
       and puts new sector bytes where locateSector says.

         nullptr, with byteCount() 0, when the reader reads its image from a
       file that can seek, and when no image is open.
    */

    size_t byteCount() const;
    /*
         The number of bytes bytes() points to; 0 when it is nullptr.
    */

    int readError() const;
    /*
         0 while every read of the image since the last open succeeded or
       only met the end of the file; otherwise the error number (errno, EIO
       when the system gave none) of the first read or seek that failed
       (but the judgement's reads of records, see look()).
       A failed read counts as the end of the file in every result of the
       reader, so this is how a caller tells a damaged or unreadable file from
       a short one. Cleared by open and openBytes, and only by them.
    */

    ImageLook look() const;
    /*
         Whether the open image looks like a D88 image (lookOf, above), as
       open, openBytes or openView judged it from its first header, the
       records its track table points at and imageSize(); D88 when no image
       is open or its size isn't known. open reads those records from its
       buffer when the file fits in it (at most 4 MiB), else with one read of
       16 bytes for each distinct entry; a read that fails there leaves its
       entry unread and is not counted in readError().
    */

    int64_t imageSize() const;
    /*
         The size in bytes of the open image: a file's size as the file
       system gave it when open opened it, the bytes read from a stream that
       can't seek, or the bytes given to openBytes. -1 when no image is open
       or the size isn't known.
    */

    bool selectDisk(int32_t index);
    /*
         Makes disk index (0 to diskCount() - 1) current: reads its header
       again and takes its name, media type, size and track table. Returns
       true on success. When that disk was current already and its track
       table is the same, the index of each track it looked into is kept
       (see the top of this file); any other disk starts with none.

         Returns false, changing nothing, when no image is open. Returns false
       with no current disk (mediaType() -1, diskName() "", every read finds
       nothing) when index is out of range or its header can't be read whole.
       The track table is left as it was in that case, but no track passes
       the track check without a current disk.
    */

    void setSectorRange(int32_t first, int32_t last);
    /*
         Sets the sector numbers R of the first and last sector of a track,
       as readSectors uses them to step from one track to the next. Nothing
       is checked. A new reader has 1 and 16.
    */

    int32_t diskCount() const;
    /*
         The number of disks open found, 0 to 64.
    */

    const char* diskName() const;
    /*
         The current disk's name: the header's first 16 bytes up to the first
       NUL, so at most 16 characters; "" when no disk is current. The text is
       owned by the reader and changes with the next selectDisk.
    */

    int32_t mediaType() const;
    /*
         The current disk's media-type byte, 0 to 255; -1 when no disk is
       current.
    */

    int32_t readSector(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n,
                       uint8_t* destination, int32_t capacity);
    /*
         Finds the sector with ID c, h, r, n in track index track of the
       current disk and copies its data, at most capacity bytes, into
       destination. Returns the number of bytes copied: the smaller of the
       record's data size and capacity, or fewer if the file ends first.

         Returns 0 when the track can't be read (no image, track outside 0 to
       163, track offset 0 or greater than the disk size, track beyond 2^31 - 1)
       or the sector isn't found. The result is that of a scan that starts at
       the track's first record and compares all four ID values; the first
       matching record wins. The scan ends with 0 at a record whose count field
       is 0 (even if its ID matches), after as many records as the last record
       read announces, or when a sector header can't be read whole. A negative
       capacity counts as 0. destination is not touched unless the sector is
       found.

         The first call on a track builds the track's index (see the top of
       this file); the scan is not repeated on later calls.
    */

    bool locateSector(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n,
                      int64_t* position, int32_t* length);
    /*
         Where the data of the sector with ID c, h, r, n in track index track
       of the current disk lies in the image file: the record readSector finds
       (the first matching record of the scan). Stores the file position of
       its first data byte in *position and the record's data size field in
       *length (0 to 65,535; the file may hold fewer of those bytes, as
       readSector would tell), and returns true. Returns false, storing
       nothing, when readSector finds no such sector. A writer of a new image
       puts a sector's new bytes there, so that the reader finds them.
    */

    int32_t readSectors(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n,
                        uint8_t* destination, int32_t wanted);
    /*
         Reads wanted bytes of consecutive sectors of size code n into
       destination, starting at sector ID c, h, r, n of track index track, in
       chunks of 128 << n bytes (the last chunk may be shorter). After the
       sector whose R equals the last sector number, it goes on at the next
       track index with the first sector number, on the other side (h 0 to 1)
       or the next cylinder (h 1 to 0, c + 1).

         Returns the bytes read in whole chunks: it stops at the first chunk
       that readSector doesn't deliver whole. The bytes such a short sector had
       are still copied into destination but not counted. Returns 0 for wanted
       0 or less and for n outside 0 to 23.
    */

    int32_t readSectorIds(int32_t track, uint8_t* destination, int32_t capacity);
    /*
         Lists the IDs of track index track of the current disk in stored
       order: C, H, R, N of each record, 4 bytes per record, into destination.
       Returns the number of bytes written, a multiple of 4 and at most
       capacity (only whole IDs that fit are stored).

         The listing ends after the record i whose count field equals i + 1,
       when capacity is used up, or when a sector header can't be read whole
       (a cut-off record is not listed). A count of 0 does not end it. Returns
       0 when the track can't be read, as for readSector.
    */

    /* Read-only queries on the current disk, for tools that show an image. */

    int32_t diskOffset() const;
    /*
         The file position of the current disk's header; -1 when no disk is
       current (0 on a new reader).
    */

    uint32_t diskSize() const;
    /*
         The current disk's size field; 0 when no disk is current.
    */

    uint32_t trackOffset(int32_t track) const;
    /*
         Entry track of the current disk's track table as stored (0 means no
       track); 0 for a track outside 0 to 163. The table stays as it was after
       a selectDisk that failed.
    */

    int32_t readSectorHeaders(int32_t track, uint8_t* destination, int32_t capacity);
    /*
         Lists the track's records like readSectorIds, with the same end, but
       stores each record's whole 16-byte sector header: C, H, R, N, the count
       field, status bytes and the data size. Returns the bytes written, a
       multiple of 16 and at most capacity; 0 when the track can't be read.
    */

private:
    /* The index of one scan: for each sector ID it reaches, the offset of its
       first record from the track's start, sorted by ID. */
    struct IndexEntry {
        uint32_t id;      /* C | H << 8 | R << 16 | N << 24 */
        uint32_t offset;  /* a record lies below 2^31, so this fits */
    };
    struct TrackIndex {
        int64_t start = 0;  /* file position of the track's first record */
        std::vector<IndexEntry> entries;
    };

    bool readWhole();
    static bool recordAt(void* reader, int64_t position, uint8_t* record);
    void hold(const uint8_t* bytes, size_t count);
    void buildDiskTable();
    bool isOpen() const;
    int64_t heldAvailable() const;
    void noteReadError(int error);
    const TrackIndex& indexOf(int32_t track, int64_t start);
    void buildIndex(TrackIndex& index);
    void sortById();
    void dropIndexes();
    int32_t listTrack(int32_t track, uint8_t* destination, int32_t capacity, int32_t perRecord);
    bool trackStart(int32_t track, int64_t* position) const;
    void seekTo(int64_t position);
    void skip(int64_t count);
    const uint8_t* window(int32_t count);
    int32_t readBytes(uint8_t* destination, int32_t count);
    bool refill(int32_t room);
    void dropBuffer();
    void closeImage();

    FILE* image_ = nullptr;
    int32_t diskCount_ = 0;
    int32_t firstSector_ = 1;
    int32_t lastSector_ = 16;
    int32_t diskStart_[kMaxDisks] = {};
    uint32_t diskSize_ = 0;
    int32_t diskBase_ = 0;
    uint32_t trackOffset_[kTrackCount] = {};
    int32_t mediaType_ = -1;
    char name_[kDiskNameSize + 1] = {};

    /* The indexes of the current disk's tracks; trackIndex_[t] is the slot
       of track t in indexes_, or -1 before its first lookup. */
    std::vector<TrackIndex> indexes_;
    int16_t trackIndex_[kTrackCount];
    int32_t indexedBase_ = -1;  /* the disk the indexes are of: its position, or -1 */
    std::vector<IndexEntry> scratch_;  /* one scan's records, while indexing */
    std::vector<IndexEntry> spare_;    /* the other half of a radix sort */

    /* The reader's own window on the file (the whole file, when it fits): a
       lookup that starts again at a track's first record and steps from
       record to record inside it costs no system call. Allocated by the first open of a file that can seek,
       freed by the destructor; unused while the reader holds its bytes. */
    static constexpr int32_t kBufferSize = 4 * 1024 * 1024;
    std::unique_ptr<uint8_t[]> buffer_;
    int64_t position_ = 0;     /* where the next read starts */
    int64_t bufferStart_ = 0;  /* file position of buffer_[0] */
    int32_t bufferLength_ = 0; /* valid bytes in buffer_ */
    bool wholeFile_ = false;   /* buffer_ holds all the file had, from its start */

    /* The image held in memory: the bytes given to openBytes, or a stream
       that can't seek, read whole by open. Reads are then served from
       whole_ directly, and image_ is not read again. */
    bool held_ = false;
    std::vector<uint8_t> whole_;       /* the bytes the reader owns, if it does */
    const uint8_t* heldBytes_ = nullptr;  /* the held image: whole_'s, or a view's */
    size_t heldCount_ = 0;
    int64_t imageSize_ = -1;
    int readError_ = 0;        /* see readError() */
    ImageLook look_;           /* see look() */
};

}  // namespace d88

#endif /* D88_D88IMAGE_H */
