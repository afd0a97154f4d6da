// image_builder.cpp -- see image_builder.h.

#include "image_builder.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace imagebuilder {

namespace {

// 32 bytes of name, flags, media type and size, then 164 track offsets of four bytes each: 32 + 4
// * 164 = 688.
constexpr size_t kHeaderSize = 688;

// Overwrites four bytes that must already exist, lowest first: 688 (0x2B0) is stored as B0 02 00
// 00.
void putLe32(Bytes& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void putLe16(Bytes& out, size_t at, uint16_t value)
{
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

// Reserves the header, appends the tracks while noting where each starts, and fills in the
// overrides and the size last, once the offsets and the length are known. The disk itself isn't
// changed, so a caller can alter a field and call this again.
Bytes Disk::bytes() const
{
    Bytes out(kHeaderSize, 0);
    for (size_t i = 0; i < name.size() && i < 17; ++i)
        out[i] = static_cast<uint8_t>(name[i]);
    out[26] = writeProtect;
    out[27] = mediaType;
    // Each track is laid out once: repeats in order and indexes without a track are dropped. With
    // tracks 0, 1 and 2, an order of 2, 2, 9 gives 2, 0, 1.
    std::vector<int> laidOut;
    for (int index : order)
        if (tracks.count(index) != 0 && std::find(laidOut.begin(), laidOut.end(), index) == laidOut.end())
            laidOut.push_back(index);
    for (const auto& entry : tracks)
        if (std::find(laidOut.begin(), laidOut.end(), entry.first) == laidOut.end())
            laidOut.push_back(entry.first);
    for (int index : laidOut) {
        const std::vector<Sector>& sectors = tracks.at(index);
        // Taken before the records are appended, so it points at the first one. Tracks that don't
        // exist keep the offset 0 from the zeroed header; an index outside the table is still laid
        // out, but nothing points to it.
        if (index >= 0 && index < 164)
            putLe32(out, 32 + 4 * static_cast<size_t>(index), static_cast<uint32_t>(out.size()));
        for (const Sector& s : sectors) {
            // A position, not a pointer, because the resize may move the bytes. The resize also
            // zeroes bytes 6 to 13 of the record header, which aren't set below.
            const size_t at = out.size();
            out.resize(at + 16 + s.data.size(), 0);
            out[at + 0] = s.c;
            out[at + 1] = s.h;
            out[at + 2] = s.r;
            out[at + 3] = s.n;
            putLe16(out, at + 4, s.count);
            // An override changes only this field; the bytes that follow are still those of data,
            // so the two can be made to disagree.
            putLe16(out, at + 14, s.sizeField ? *s.sizeField : static_cast<uint16_t>(s.data.size()));
            if (!s.data.empty())  // a record of no data bytes copies nothing
                std::memcpy(out.data() + at + 16, s.data.data(), s.data.size());
        }
        out.resize(out.size() + gap, 0xE5);
    }
    out.insert(out.end(), trailer.begin(), trailer.end());
    // Runs after the layout so that these win over the computed offsets. The index must be 0 to
    // 163, or the write lands outside the table.
    for (const auto& [index, offset] : trackOffsets)
        putLe32(out, 32 + 4 * static_cast<size_t>(index), offset);
    // Has to come last: the default counts the header, the gaps and the trailer too.
    putLe32(out, 28, sizeField ? *sizeField : static_cast<uint32_t>(out.size()));
    return out;
}

Sector sector(uint8_t c, uint8_t h, uint8_t r, uint8_t n, uint16_t count, size_t size, uint8_t fill)
{
    Sector s;
    s.c = c;
    s.h = h;
    s.r = r;
    s.n = n;
    s.count = count;
    s.data.assign(size, fill);
    return s;
}

std::vector<Sector> standardTrack(int track)
{
    std::vector<Sector> sectors;
    for (int r = 1; r <= 16; ++r) {
        Sector s;
        s.c = static_cast<uint8_t>(track / 2);
        s.h = static_cast<uint8_t>(track % 2);
        s.r = static_cast<uint8_t>(r);
        s.n = 1;
        s.count = 16;
        s.data.assign(256, 0);
        sectors.push_back(s);
    }
    return sectors;
}

Disk formattedDisk(int tracks)
{
    Disk disk;
    for (int t = 0; t < tracks; ++t)
        disk.tracks[t] = standardTrack(t);
    return disk;
}

// Two clusters share a track: 1 and 2 both give track 2, 3 and 4 give track 3. On 80 tracks the
// highest is 0x9C (156): 78 + 0 + 1 = 79.
int clusterTrack(int cluster)
{
    return cluster / 2 + cluster % 2 + 1;
}

int clusterFirstSector(int cluster)
{
    return cluster % 2 == 1 ? 1 : 9;
}

// With an ID stored twice, the record stored first is found. The pointer is good only until
// records are added to or removed from that track.
Sector* findSector(Disk& disk, int track, int r)
{
    auto it = disk.tracks.find(track);
    if (it == disk.tracks.end())
        return nullptr;
    for (Sector& s : it->second)
        if (s.r == r)
            return &s;
    return nullptr;
}

// bytes must hold at least 2,048 bytes. A sector the track lacks is skipped and its 256 bytes are
// dropped; the others still get their own part, since the position depends on i alone.
void setCluster(Disk& disk, int cluster, const Bytes& bytes)
{
    const int track = clusterTrack(cluster);
    const int first = clusterFirstSector(cluster);
    for (int i = 0; i < 8; ++i) {
        Sector* s = findSector(disk, track, first + i);
        if (s == nullptr)
            continue;
        const size_t from = static_cast<size_t>(i) * 256;
        s->data.assign(bytes.begin() + static_cast<long>(from),
                       bytes.begin() + static_cast<long>(from + 256));
    }
}

Bytes clusterBytes(uint8_t link, uint8_t seed)
{
    Bytes bytes(2048);
    // i * 7 repeats every 256 bytes, so i >> 8 is what makes the eight sectors differ: with seed
    // 1, byte 2 is 45 and byte 258 is 46.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(seed * 31 + i * 7 + (i >> 8));
    bytes[0] = 0;
    bytes[1] = link;
    return bytes;
}

// Every cluster but the last must hold 2,048 bytes, and lastSectors may be 16 at most, the 4,096
// bytes the last is extended to. Two clusters with lastSectors 3 yield 2,046 + 766 = 2,812 bytes.
Bytes chainData(const std::vector<Bytes>& clusters, int lastSectors)
{
    Bytes out;
    for (size_t i = 0; i + 1 < clusters.size(); ++i)
        out.insert(out.end(), clusters[i].begin() + 2, clusters[i].begin() + 2048);
    if (!clusters.empty() && lastSectors > 0) {
        Bytes last = clusters.back();
        last.resize(4096, 0);
        out.insert(out.end(), last.begin() + 2, last.begin() + lastSectors * 256);
    }
    return out;
}

// clusters must not be empty, since its size less one would wrap around. The result is computed
// from content alone, so it includes bytes for sectors the disk lacks.
Bytes placeFile(Disk& disk, const std::vector<int>& clusters, const Bytes& content)
{
    // The last cluster holds k * 256 - 2 bytes, k from 1 to 8.
    const size_t before = (clusters.size() - 1) * 2046;
    // Finds the fewest sectors of the last cluster that hold the rest. 2,800 bytes on two
    // clusters: k = 2 reaches 2,556, k = 3 reaches 2,812, so 12 bytes are padding. Empty content
    // still takes k = 1.
    size_t k = 1;
    while (k < 8 && before + k * 256 - 2 < content.size())
        ++k;
    if (content.size() > before + k * 256 - 2)
        std::abort();  // more than the clusters can hold
    Bytes padded = content;
    // Only ever lengthens: content past this size has aborted above.
    padded.resize(before + k * 256 - 2, 0x1A);
    for (size_t i = 0; i < clusters.size(); ++i) {
        Bytes cluster(2048, 0);
        const bool last = i + 1 == clusters.size();
        // Byte 1 links to the next cluster, or in the last one holds 0xF0 plus the sectors used:
        // 0xF1 to 0xF8, 0xF3 for k = 3. Byte 0 stays 0, which leaves 2,046 of the 2,048 bytes for
        // data.
        cluster[1] = static_cast<uint8_t>(last ? 0xF0 | k : static_cast<size_t>(clusters[i + 1]));
        const size_t from = i * 2046;
        const size_t length = last ? k * 256 - 2 : 2046;
        std::memcpy(cluster.data() + 2, padded.data() + from, length);
        setCluster(disk, clusters[i], cluster);
    }
    return padded;
}

namespace {

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

struct SampleLayout {
    int number;
    std::vector<int> clusters;
    Bytes content;
};

// The one source for both sampleDisk and sampleFiles, so the disk and the expected contents can't
// drift apart.
std::vector<SampleLayout> sampleLayout()
{
    std::string readme =
        "SAMPLE DISK\r\n"
        "This disk was made for d88extract. Each file is a chain of clusters:\r\n"
        "001  this text (one cluster)\r\n"
        "003  a BASIC listing (two clusters)\r\n"
        "005  binary data spanning several tracks on both sides\r\n"
        "008  a small table of bytes\r\n";
    // The listing comes to 2,184 bytes, 138 more than one cluster holds, so it does need its
    // second cluster.
    std::string basic;
    for (int line = 10; line <= 1000; line += 10)
        basic += std::to_string(line) + " PRINT \"LINE\";" + std::to_string(line) + "\r\n";
    // Five full clusters and 1,000 bytes in the sixth, which take four sectors (1,022 bytes) and
    // 22 bytes of padding.
    Bytes binary(5 * 2046 + 1000);
    uint32_t state = 0x12345678;
    for (uint8_t& b : binary) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 16);
    }
    // One sector of a last cluster holds only 254 data bytes, so these 256 take two.
    Bytes table(256);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint8_t>(i);
    // Chains run through clusters above 0x26, so no cluster of one file starts
    // another.
    return {
        {0x01, {0x01}, text(readme)},
        {0x03, {0x03, 0x2A}, text(basic)},
        {0x05, {0x05, 0x30, 0x31, 0x32, 0x40, 0x41}, binary},
        {0x08, {0x08}, table},
    };
}

}  // namespace

Disk sampleDisk()
{
    Disk disk = formattedDisk(80);
    disk.name = "SAMPLE";
    disk.mediaType = 0x00;
    for (const SampleLayout& file : sampleLayout())
        placeFile(disk, file.clusters, file.content);
    return disk;
}

std::vector<SampleFile> sampleFiles()
{
    std::vector<SampleFile> files;
    for (const SampleLayout& file : sampleLayout()) {
        // A fresh disk for each file, wanted only for what placeFile returns.
        Disk scratch = formattedDisk(80);
        files.push_back({file.number, placeFile(scratch, file.clusters, file.content)});
    }
    return files;
}

Disk damagedDisk()
{
    Disk disk = sampleDisk();
    disk.name = "DAMAGED";
    // Writes a single cluster with any link, valid or not, where placeFile would write a whole
    // chain and its end mark. The cluster number as seed gives each its own pattern.
    const auto link = [&disk](int cluster, uint8_t next) {
        setCluster(disk, cluster, clusterBytes(next, static_cast<uint8_t>(cluster)));
    };
    // Repeats words until length is reached and cuts the excess; words must not be empty, or the
    // loop wouldn't end.
    const auto text = [](const std::string& words, size_t length) {
        Bytes bytes;
        while (bytes.size() < length)
            bytes.insert(bytes.end(), words.begin(), words.end());
        bytes.resize(length);
        return bytes;
    };
    placeFile(disk, {0x0A, 0x50, 0x51}, text("two chains meet at 50. ", 4500));
    // Joins the chain just placed at its second cluster. Only 0x0B is written, so 0x50 and 0x51
    // keep the first file's data.
    link(0x0B, 0x50);
    link(0x0C, 0x58);
    link(0x58, 0x59);
    link(0x59, 0x58);
    link(0x0D, 0x5C);
    // 0xC5 is no end mark of placeFile's, and as a cluster it would lie on track 100, while this
    // disk ends at 79.
    link(0x5C, 0xC5);
    link(0x0E, 0x60);
    link(0x60, 0x00);
    placeFile(disk, {0x10, 0x11, 0x64}, text("a file and its tail. ", 5000));
    placeFile(disk, {0x12, 0x68}, text("a sector of this file is gone. ", 3000));
    placeFile(disk, {0x70, 0x71}, text("a removed file. ", 2800));
    // Track 53, R 12 is the fourth sector of cluster 0x68, and the last that the 3,000-byte file
    // uses. Track 78, R 13 is the fifth of 0x9A. The records left on both tracks still give a
    // count of 16.
    for (const auto& [track, r] : {std::pair<int, int>{53, 12}, std::pair<int, int>{78, 13}}) {
        std::vector<Sector>& sectors = disk.tracks[track];
        for (size_t i = 0; i < sectors.size(); ++i)
            if (sectors[i].r == r) {
                sectors.erase(sectors.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    }
    return disk;
}

Disk relaid(const Disk& disk, const Relayout& how)
{
    Disk out = disk;
    if (how.interleave)
        for (auto& entry : out.tracks) {
            std::vector<Sector> byR = entry.second;
            // Stable, so that records with the same R keep their stored order.
            std::stable_sort(byR.begin(), byR.end(), [](const Sector& a, const Sector& b) { return a.r < b.r; });
            // Rounded up, so an odd record goes to the first half: 15 records split into 8 and 7,
            // and the last of the 8 is stored without a partner.
            const size_t half = (byR.size() + 1) / 2;
            std::vector<Sector>& stored = entry.second;
            stored.clear();
            for (size_t i = 0; i < half; ++i) {
                stored.push_back(byR[i]);
                if (half + i < byR.size())
                    stored.push_back(byR[half + i]);
            }
        }
    if (how.reverseTracks) {
        out.order.clear();
        for (auto it = out.tracks.rbegin(); it != out.tracks.rend(); ++it)
            out.order.push_back(it->first);
    }
    // Replaces the disk's own gap even when how leaves it at 0.
    out.gap = how.gap;
    return out;
}

Disk sideBySide(const Disk& disk)
{
    Disk out = disk;
    out.order.clear();
    for (int side : {0, 1})
        for (const auto& entry : out.tracks)
            if (entry.first % 2 == side)
                out.order.push_back(entry.first);
    return out;
}

Disk shuffled(const Disk& disk, uint32_t seed)
{
    Disk out = disk;
    out.order.clear();
    for (const auto& entry : out.tracks)
        out.order.push_back(entry.first);
    uint32_t state = seed;
    // Swaps each place, from the last down, with one drawn from those up to and including itself.
    // It starts from index order, so the result depends on the seed and the set of tracks, not on
    // the order disk had.
    for (size_t i = out.order.size(); i > 1; --i) {
        state = state * 1103515245u + 12345u;  // a draw of its own: the same everywhere
        std::swap(out.order[i - 1], out.order[(state >> 8) % i]);
    }
    return out;
}

namespace {

Bytes cut(Bytes bytes, size_t length)
{
    bytes.resize(length < bytes.size() ? length : bytes.size());
    return bytes;
}

}  // namespace

// Each image starts from its own copy of base, so the damage doesn't add up. Tracks 2 to 4 must
// exist with their 16 records, as they are indexed unchecked.
std::vector<NamedImage> malformedImages(const Disk& base)
{
    std::vector<NamedImage> out;
    Disk second = formattedDisk(24);
    second.name = "SECOND";

    Disk zeroSize = base;
    zeroSize.sizeField = 0;
    out.push_back({"size-zero", zeroSize.bytes()});
    Disk pastEnd = base;
    pastEnd.sizeField = 0x7FFFFFF0;
    out.push_back({"size-past-end", concat({pastEnd.bytes(), second.bytes()})});

    Disk missing = base;
    missing.tracks.erase(2);
    // The five records left still give a count of 16.
    missing.tracks[3].resize(5);
    out.push_back({"missing-tracks-and-sectors", missing.bytes()});

    Disk sizes = base;
    for (auto& s : sizes.tracks[2])
        s.n = 2;
    // The size field follows the data down to 128 while N still says 256. The next record does the
    // reverse: it claims 65,535 bytes and holds 256.
    sizes.tracks[3][0].data.resize(128);
    sizes.tracks[3][1].sizeField = 65535;
    out.push_back({"wrong-sizes-and-short-data", sizes.bytes()});

    Disk counts = base;
    for (auto& s : counts.tracks[2])
        s.count = 0;
    counts.tracks[3][4].count = 1;
    counts.tracks[4][0].count = 65535;
    out.push_back({"counts", counts.bytes()});

    // The same ID twice in a track, with other data; tracks sharing records.
    Disk repeats = base;
    // Records 8 to 15 become copies of 0 to 7, so R 1 to 8 occur twice and 9 to 16 not at all. The
    // fill, 8 to 15, tells a copy from the record it repeats.
    for (size_t i = 8; i < 16; ++i) {
        repeats.tracks[2][i] = repeats.tracks[2][i - 8];
        repeats.tracks[2][i].data.assign(256, static_cast<uint8_t>(i));
    }
    // 688 is the first record after the header and 960 the second, so entry 6 starts inside the
    // track that entry 5 points to.
    repeats.trackOffsets[5] = 688;
    repeats.trackOffsets[6] = 688 + 16 + 256;
    out.push_back({"repeated-ids-and-shared-tracks", repeats.bytes()});

    Disk offsets = base;
    offsets.trackOffsets[2] = 0xFFFFFFFF;
    // Exactly the length of the file, so just past its last byte; the 100 below points into the
    // offset table itself.
    offsets.trackOffsets[3] = static_cast<uint32_t>(base.bytes().size());
    offsets.trackOffsets[4] = 100;
    offsets.trackOffsets[163] = 688;
    out.push_back({"offsets", offsets.bytes()});

    const Bytes whole = base.bytes();
    out.push_back({"cut-in-header", cut(whole, 700)});
    // Two tracks of 16 records of 272 bytes are skipped; the 100 bytes left are a 16-byte record
    // header and 84 bytes of data. The size field still gives the uncut length.
    out.push_back({"cut-in-data", cut(whole, 688 + 2 * 16 * 272 + 100)});
    out.push_back({"header-only", cut(whole, 688)});
    return out;
}

// The data length follows from the size code as 128 << n: n = 0 gives 128 bytes, n = 3 gives
// 1,024.
Disk layoutDisk(int tracks, int sectors, int firstR, uint8_t n, bool singleSided)
{
    Disk disk;
    for (int t = 0; t < tracks; ++t) {
        for (int i = 0; i < sectors; ++i) {
            Sector s = sector(static_cast<uint8_t>(singleSided ? t : t / 2),
                              static_cast<uint8_t>(singleSided ? 0 : t % 2),
                              static_cast<uint8_t>(firstR + i), n, static_cast<uint16_t>(sectors),
                              size_t{128} << n);
            disk.tracks[t].push_back(s);
        }
    }
    return disk;
}

Disk evenEntriesDisk(int cylinders)
{
    Disk disk;
    for (int k = 0; k < cylinders; ++k)
        for (int i = 0; i < 16; ++i)
            disk.tracks[2 * k].push_back(sector(static_cast<uint8_t>(k), 0, static_cast<uint8_t>(1 + i), 1, 16, 256));
    return disk;
}

std::vector<NamedDisk> otherLayouts()
{
    std::vector<NamedDisk> out;
    out.push_back({"2hd-1024", layoutDisk(154, 8, 1, 3)});
    // back() is the disk just added, so this line must stay right after its push_back.
    out.back().disk.mediaType = 0x20;
    out.push_back({"numbered-0-15", layoutDisk(80, 16, 0, 1)});
    out.push_back({"26-sectors", layoutDisk(80, 26, 1, 1)});
    out.push_back({"single-sided", layoutDisk(40, 16, 1, 1, true)});
    out.back().disk.mediaType = 0x30;
    out.push_back({"fm-128", layoutDisk(80, 16, 1, 0)});
    return out;
}

Bytes concat(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

bool writeFile(const std::string& path, const Bytes& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it also writes out
    // what is still buffered, so its result counts as well.
    return std::fclose(file) == 0 && written;
}

// Each record is a three-byte offset and a two-byte length, high byte first, then the new bytes.
// Offsets therefore have to fit in 24 bits.
std::vector<uint8_t> ipsOf(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target)
{
    std::vector<uint8_t> ips = {'P', 'A', 'T', 'C', 'H'};
    size_t i = 0;
    while (i < target.size()) {
        if (i < source.size() && source[i] == target[i]) {
            ++i;
            continue;
        }
        size_t j = i;
        // Bytes past the end of source count as different, so a longer target is covered to its
        // end. A run of 70,000 bytes becomes records of 65,535 and 4,465.
        while (j < target.size() && j - i < 0xFFFF && (j >= source.size() || source[j] != target[j]))
            ++j;
        const size_t length = j - i;
        ips.insert(ips.end(), {static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i),
                               static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        ips.insert(ips.end(), target.begin() + static_cast<std::ptrdiff_t>(i),
                   target.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
    }
    ips.insert(ips.end(), {'E', 'O', 'F'});
    if (target.size() < source.size())
        ips.insert(ips.end(), {static_cast<uint8_t>(target.size() >> 16), static_cast<uint8_t>(target.size() >> 8),
                               static_cast<uint8_t>(target.size())});
    return ips;
}


}  // namespace imagebuilder
