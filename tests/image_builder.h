// image_builder.h -- builds D88 images in memory for tests, fuzz seeds and the
// sample, well formed or deliberately broken.

#ifndef D88_TESTS_IMAGE_BUILDER_H
#define D88_TESTS_IMAGE_BUILDER_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace imagebuilder {

using Bytes = std::vector<uint8_t>;

// One sector record: a 16-byte header and its data.
struct Sector {
    uint8_t c = 0, h = 0, r = 1, n = 1;
    uint16_t count = 1;                  // the record's "sectors in this track" field
    Bytes data;                          // the bytes that follow the header
    std::optional<uint16_t> sizeField;   // the header's data size; default data.size()
};

// One disk: its header fields and its tracks. Tracks are laid out after the
// header in index order (or in `order`), each record in its vector's order;
// every offset and the size field can be overridden to make broken disks.
struct Disk {
    std::string name;                        // stored as is, truncated to 17 bytes
    uint8_t writeProtect = 0x00;             // 0x10: write-protected
    uint8_t mediaType = 0x00;
    std::map<int, std::vector<Sector>> tracks;
    std::vector<int> order;                  // the tracks laid out first, in this order;
                                             // the others follow in index order
    size_t gap = 0;                          // bytes of 0xE5 after each track, which the
                                             // table points past
    std::map<int, uint32_t> trackOffsets;    // overrides the computed offsets
    std::optional<uint32_t> sizeField;       // overrides the computed disk size
    Bytes trailer;                           // bytes after the last track, inside the size

    Bytes bytes() const;
};

// A record with ID c, h, r, n, count field `count` and `size` data bytes of `fill`.
Sector sector(uint8_t c, uint8_t h, uint8_t r, uint8_t n, uint16_t count, size_t size,
              uint8_t fill = 0);

// A track of the layout the extraction tool reads: 16 sectors R 1..16 of
// 256 bytes (N 1), C = track / 2, H = track % 2, each with count 16. The data
// is zero.
std::vector<Sector> standardTrack(int track);

// A disk of `tracks` standard tracks (0 .. tracks - 1), all zero.
Disk formattedDisk(int tracks = 80);

// Where cluster a lies: track a / 2 + a % 2 + 1, first sector 1 (odd) or 9.
int clusterTrack(int cluster);
int clusterFirstSector(int cluster);

// Writes 2,048 bytes into the eight sectors of cluster a of a disk made by
// formattedDisk (or one with the same records).
void setCluster(Disk& disk, int cluster, const Bytes& bytes);

// A cluster's 2,048 bytes: byte 0 is 0, byte 1 the link, bytes 2.. a pattern
// that depends on seed and on the position, so every cluster differs.
Bytes clusterBytes(uint8_t link, uint8_t seed);

// The sector with ID r on track t of disk, or nullptr.
Sector* findSector(Disk& disk, int track, int r);

// The bytes a chain yields: 2,046 data bytes of every cluster before the last,
// then lastSectors * 256 - 2 bytes of the last (past its 2,048 bytes: zeros;
// none for lastSectors 0).
Bytes chainData(const std::vector<Bytes>& clusters, int lastSectors);

// Lays content onto the clusters of a formatted disk, in chain order, with
// links and an end mark. Content is padded with 0x1A to the next length a
// chain can hold; returns what the chain then yields.
Bytes placeFile(Disk& disk, const std::vector<int>& clusters, const Bytes& content);

// The sample image of examples/: a 2D disk of 80 tracks holding a few files.
struct SampleFile {
    int number;         // its first cluster, the file number
    Bytes content;      // what extracting it yields
};
Disk sampleDisk();
std::vector<SampleFile> sampleFiles();

// The sample disk, damaged so that every state a cluster can be in shows,
// named "DAMAGED". Besides the sample's files: files 0A and 0B whose chains
// meet at 50 (0A 50 51, 0B 50 51); a loop (0C 58 59, 59 back to 58); an
// invalid link (0D 5C, 5C to C5); a link to 0 after the first cluster
// (0E 60); a file and its tail (10 11 64, and 11 64); a cluster missing a
// sector in a chain (12 68, R 12 of track 53 gone) and in none (9A, R 13 of
// track 78 gone); the leftover of a removed file (70 71); free clusters.
Disk damagedDisk();

// Another dump of the same disk: the same records with the same bytes,
// stored otherwise, as another copy or another dumping program may store
// them. Any of these together.
struct Relayout {
    bool interleave = false;     // each track's records stored 1, 9, 2, 10, ... (the first
                                 // half and the second half of its R order in turn)
    bool reverseTracks = false;  // the tracks laid out from the last index to the first
    size_t gap = 0;              // bytes between tracks
};
Disk relaid(const Disk& disk, const Relayout& how);

// The same disk with its tracks laid out in another order (relaid keeps it,
// unless it reverses them): the even indexes (side 0) first and then the odd
// ones (side 1), as a dumper reading one side at a time stores them; or in an
// order drawn from seed (the same on every platform), as a dumper's retries.
Disk sideBySide(const Disk& disk);
Disk shuffled(const Disk& disk, uint32_t seed);

// A whole-image IPS patch from source to target: a record for each run of
// differing bytes (at most 65,535 of them), and the length after "EOF" when
// the target is shorter.
std::vector<uint8_t> ipsOf(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target);

struct NamedImage {
    std::string name;
    Bytes bytes;
};

// One image of each malformed kind, made from base (a formatted disk of at
// least 24 tracks, with whatever chains it holds): size fields of 0 and past
// the end of the file, tracks and sectors missing, size codes that differ and
// data cut short, count fields that end a track early or late, an ID stored
// twice and tracks that share records, track offsets out of bounds, and the
// file cut in a sector header, in sector data and right after the disk header.
std::vector<NamedImage> malformedImages(const Disk& base);

// A disk of `tracks` tracks, each holding `sectors` sectors numbered from
// firstR on, of size code n, with C = track / 2 and H = track % 2, or with
// C = track and H = 0 when singleSided (as single-sided disks are written).
// The data is zero.
Disk layoutDisk(int tracks, int sectors, int firstR, uint8_t n, bool singleSided = false);

// A single-sided disk of `cylinders` cylinders of 16 sectors of 256 bytes whose
// cylinder k (C = k, H = 0) sits in track entry 2k, the odd entries 0, as some
// converters write single-sided disks.
Disk evenEntriesDisk(int cylinders);

struct NamedDisk {
    std::string name;
    Disk disk;
};

// Disks of layouts other than the one the extraction reads: 2HD tracks of 8
// sectors of 1,024 bytes, sectors numbered 0 to 15, 26 sectors per track, a
// single-sided disk (1D), and FM tracks of 16 sectors of 128 bytes.
std::vector<NamedDisk> otherLayouts();

Bytes concat(const std::vector<Bytes>& parts);

// Writes bytes to path; returns false on failure.
bool writeFile(const std::string& path, const Bytes& bytes);

}  // namespace imagebuilder

#endif
