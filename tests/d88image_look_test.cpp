// Unit tests of the reader's judgement whether a file looks like a D88
// image (ImageLook, d88/d88image.h): every image the builder makes, damaged
// ones included and its tracks in any order, is one; the files people take
// for images, and tables that point at no records, are not, and are named by
// what they are.

#include "d88image_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace readertest;

namespace {

struct Named {
    std::string name;
    Bytes bytes;
};

// The smaller length wins, so a cut longer than the image leaves it as it is; resize alone would
// pad it with zeros.
Bytes cut(Bytes bytes, size_t length)
{
    bytes.resize(std::min(length, bytes.size()));
    return bytes;
}

// Damaged and truncated images, and images of every other kind the builder
// makes.
std::vector<Named> realImages()
{
    std::vector<Named> images;
    const Bytes sample = imagebuilder::sampleDisk().bytes();
    images.push_back({"the sample", sample});
    images.push_back({"the damaged disk", imagebuilder::damagedDisk().bytes()});
    // Other dumps of the sample, as their writers lay it out.
    const Disk disk = imagebuilder::sampleDisk();
    images.push_back({"the sample, tracks laid out last first", imagebuilder::relaid(disk, {false, true, 0}).bytes()});
    images.push_back({"the sample, sectors interleaved and tracks last first, with gaps",
                      imagebuilder::relaid(disk, {true, true, 300}).bytes()});
    Disk reversedCut = imagebuilder::relaid(disk, {false, true, 0});
    reversedCut.trackOffsets[40] = 0;
    reversedCut.trackOffsets[41] = 0x7FFFFFF;
    images.push_back({"tracks last first, two entries overwritten", reversedCut.bytes()});
    for (const Disk& base : {imagebuilder::formattedDisk(24), imagebuilder::sampleDisk()})
        for (const imagebuilder::NamedImage& image : imagebuilder::malformedImages(base))
            images.push_back({"malformed: " + image.name, image.bytes});
    for (const imagebuilder::NamedDisk& other : imagebuilder::otherLayouts())
        images.push_back({"layout: " + other.name, other.disk.bytes()});
    images.push_back({"three disks", imagebuilder::concat({sample, sample, sample})});
    images.push_back({"cut mid-track", cut(sample, 688 + 30 * 4352 + 1000)});
    images.push_back({"cut in the table's first track", cut(sample, 700)});
    images.push_back({"the header alone", cut(sample, 688)});

    Disk bigger = imagebuilder::sampleDisk();
    bigger.sizeField = 0x7FFFFFF0;
    images.push_back({"size field far past the file", bigger.bytes()});
    images.push_back({"size field far past a file cut mid-track", cut(bigger.bytes(), 688 + 10 * 4352 + 100)});
    Disk zeroed = imagebuilder::sampleDisk();
    for (int t = 10; t < 30; ++t)
        zeroed.trackOffsets[t] = 0;
    images.push_back({"track table entries zeroed", zeroed.bytes()});
    Disk scattered = imagebuilder::sampleDisk();
    for (int t : {3, 17, 40, 41, 60})
        scattered.trackOffsets[t] = 0xFFFFFFFF - static_cast<uint32_t>(t);
    scattered.trackOffsets[70] = 100;
    images.push_back({"a few entries overwritten", scattered.bytes()});
    Disk twoTracks = imagebuilder::formattedDisk(2);
    twoTracks.trackOffsets[5] = 0x7FFFFFF;
    twoTracks.trackOffsets[6] = 12;
    images.push_back({"two tracks and two entries past the disk", twoTracks.bytes()});
    Disk shared = imagebuilder::formattedDisk(1);
    for (int t = 1; t < 164; ++t)
        shared.trackOffsets[t] = 688;  // every track the same run of records
    images.push_back({"every track sharing one run", shared.bytes()});
    Disk blank;
    blank.mediaType = 0x99;
    images.push_back({"a header alone, no track, an unknown media type", blank.bytes()});
    Disk named = imagebuilder::formattedDisk(80);
    named.name = std::string("PK\x03\x04", 4);
    images.push_back({"a disk named like a zip", named.bytes()});
    Disk text = imagebuilder::formattedDisk(80);
    text.name = "README.TXT";
    images.push_back({"a disk named like text", text.bytes()});
    images.push_back({"too short for a header", Bytes(687, 'A')});
    images.push_back({"empty", Bytes()});
    return images;
}

// The same disks stored in the orders and with the damage real dumps have:
// the track table is an index, and any order of the tracks is a D88 image.
std::vector<Named> layouts()
{
    using imagebuilder::relaid;
    using imagebuilder::shuffled;
    using imagebuilder::sideBySide;
    std::vector<Named> images;
    const Bytes trailer(5000, 0xE5);
    struct Base {
        const char* name;
        Disk disk;
    };
    std::vector<Base> bases = {{"the sample", imagebuilder::sampleDisk()},
                               {"2HD", imagebuilder::layoutDisk(154, 8, 1, 3)},
                               {"single-sided", imagebuilder::layoutDisk(40, 16, 1, 1, true)},
                               {"single-sided in the even entries", imagebuilder::evenEntriesDisk(40)},
                               {"26 FM-sized sectors", imagebuilder::layoutDisk(80, 26, 1, 0)}};
    for (const Base& base : bases) {
        const std::string name = base.name;
        images.push_back({name + ", rising", base.disk.bytes()});
        images.push_back({name + ", falling", relaid(base.disk, {false, true, 0}).bytes()});
        images.push_back({name + ", side 0 then side 1", sideBySide(base.disk).bytes()});
        Disk apart = relaid(sideBySide(base.disk), {true, false, 700});
        apart.trailer = trailer;
        images.push_back({name + ", side by side, gaps and a trailer", apart.bytes()});
        for (uint32_t seed = 1; seed <= 12; ++seed)
            images.push_back({name + ", shuffled " + std::to_string(seed),
                              relaid(shuffled(base.disk, seed), {seed % 2 == 0, false, seed % 3 == 0 ? 300u : 0u})
                                  .bytes()});
        const Bytes sides = sideBySide(base.disk).bytes();
        images.push_back({name + ", side by side, cut in side 0", cut(sides, sides.size() / 3)});
        images.push_back({name + ", side by side, cut after its first record", cut(sides, 688 + 16)});
        const Bytes mixed = shuffled(base.disk, 7).bytes();
        images.push_back({name + ", shuffled, cut", cut(mixed, mixed.size() / 2)});
        images.push_back({name + ", shuffled, cut at its first track", cut(mixed, 690)});
        Disk damaged = relaid(shuffled(base.disk, 5), {false, false, 64});
        const int tracks = static_cast<int>(base.disk.tracks.size());
        damaged.trackOffsets[tracks / 5] = 0xDEADBEEF;  // past everything
        damaged.trackOffsets[tracks / 3] = 100;         // inside the header
        damaged.trackOffsets[tracks / 2] = 688 + 37;    // inside a record
        images.push_back({name + ", shuffled, three entries damaged", damaged.bytes()});
        Disk filled = shuffled(base.disk, 9);
        for (int t = 0; t < 164; ++t)
            if (t >= tracks || t % 4 == 1)
                filled.trackOffsets[t] = 0xF0000000u + static_cast<uint32_t>(t);  // past everything
        images.push_back({name + ", shuffled, a quarter of its entries and every unused one overwritten",
                          filled.bytes()});
        Disk mangled = sideBySide(base.disk);
        std::vector<Sector>& first = mangled.tracks.begin()->second;
        first[0].c = 0x77, first[0].h = 9;  // a protected track's odd ID
        images.push_back({name + ", side by side, one track's first ID odd", mangled.bytes()});
    }
    return images;
}

Bytes randomBytes(size_t count, uint32_t seed)
{
    // mt19937 gives the same sequence for a seed on every platform, so a case cannot change its
    // kind from run to run.
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// A header that looks right on its own, with a table of 80 tracks of 4,352
// bytes one behind the other, in front of bytes that are no tracks.
Bytes plausibleHeaderOver(Bytes bytes)
{
    std::fill(bytes.begin(), bytes.begin() + 688, 0);
    auto put32 = [&bytes](size_t at, uint32_t value) {
        for (size_t i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put32(28, static_cast<uint32_t>(bytes.size()));
    for (uint32_t t = 0; t < 80; ++t)
        put32(32 + 4 * t, 688 + t * 4352);
    return bytes;
}

// signature, then random bytes up to count.
Bytes startingWith(const std::string& signature, size_t count, uint32_t seed = 1)
{
    Bytes bytes = randomBytes(count, seed);
    // Copying overwrites and does not grow the vector, so count must be at least the signature's
    // length.
    std::copy(signature.begin(), signature.end(), bytes.begin());
    return bytes;
}

// A tar of one member: its 512-byte header (named name; with the "ustar"
// magic, or none as in an old header; its checksum summed over unsigned or
// signed bytes, and off by off), the member's bytes in 512-byte blocks, the
// two zero blocks that end it.
Bytes tarOf(const std::string& name, bool ustar, const Bytes& member, bool signedSum = false, int off = 0)
{
    Bytes h(512, 0);
    const auto field = [&h](size_t at, const std::string& text) { std::copy(text.begin(), text.end(), h.begin() + static_cast<std::ptrdiff_t>(at)); };
    field(0, name);
    field(100, "0000644");
    field(108, "0001750");
    field(116, "0001750");
    char size[12];
    std::snprintf(size, sizeof size, "%011o", static_cast<unsigned>(member.size()));
    field(124, size);
    field(136, "14736345600");
    field(156, "0");
    if (ustar)
        field(257, std::string("ustar\0" "00", 8));
    int64_t sum = 0;
    for (size_t i = 0; i < 512; ++i) {
        const uint8_t b = i >= 148 && i < 156 ? uint8_t{' '} : h[i];
        sum += signedSum ? static_cast<int8_t>(b) : b;
    }
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", static_cast<unsigned>(sum + off));
    field(148, std::string(checksum, 7) + " ");
    Bytes out = h;
    out.insert(out.end(), member.begin(), member.end());
    out.resize((out.size() + 511) / 512 * 512 + 1024, 0);
    return out;
}

Bytes textFile(size_t count)
{
    const std::string line = "10 PRINT \"HELLO\"\r\n\tThis is a text, not a disk.\n";
    Bytes bytes;
    // Whole lines are added until count is reached, and the excess is cut: for 5000, 107 lines of
    // 47 bytes make 5029.
    while (bytes.size() < count)
        bytes.insert(bytes.end(), line.begin(), line.end());
    return cut(bytes, count);
}

}  // namespace

TEST(Look, EveryImageTheBuilderMakesIsOne)
{
    for (const Named& image : realImages()) {
        D88Image reader;
        // Opening succeeds even for the empty and the too short file; the judgement is separate
        // from it.
        ASSERT_TRUE(reader.openBytes(image.bytes));
        EXPECT_EQ(reader.look().kind, ImageKind::D88) << image.name << ": " << name(reader.look().kind);
        EXPECT_TRUE(reader.look().d88()) << image.name;
    }
}

TEST(Look, EveryTrackOrderIsAnImage)
{
    for (const Named& image : layouts()) {
        D88Image reader;
        ASSERT_TRUE(reader.openBytes(image.bytes));
        EXPECT_EQ(name(reader.look().kind), std::string("d88")) << image.name;
    }
}

TEST(Look, BytesThatAreNoTracksAreNoImage)
{
    struct Case {
        std::string what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    for (size_t size : {size_t{688}, size_t{700}, size_t{1024}, size_t{5000}, size_t{65536}, size_t{348848},
                        size_t{1261568}})
        for (uint32_t seed = 1; seed <= (size <= 65536 ? 40u : 6u); ++seed) {
            const std::string what = std::to_string(size) + " random bytes, seed " + std::to_string(seed);
            cases.push_back({what, randomBytes(size, seed * 7919u + static_cast<uint32_t>(size))});
            if (size >= 4352 * 80 + 688)
                cases.push_back({what + ", under a table of rising tracks",
                                 plausibleHeaderOver(randomBytes(size, seed))});
        }
    for (size_t size : {size_t{688}, size_t{4096}, size_t{348848}})
        cases.push_back({std::to_string(size) + " zero bytes", Bytes(size, 0)});
    // A table of tracks over a disk's worth of bytes that hold no records: its
    // entries point at zeros, at 0xE5 filler, at text.
    cases.push_back({"a table over zeros", plausibleHeaderOver(Bytes(348848, 0))});
    cases.push_back({"a table over filler", plausibleHeaderOver(Bytes(348848, 0xE5))});
    Bytes prose(348848);
    for (size_t i = 0; i < prose.size(); ++i)
        prose[i] = static_cast<uint8_t>("A disk's worth of prose.\r\n"[i % 26]);
    cases.push_back({"a table over text", plausibleHeaderOver(prose)});
    for (const Case& c : cases) {
        D88Image reader;
        ASSERT_TRUE(reader.openBytes(c.bytes));
        EXPECT_FALSE(reader.look().d88()) << c.what;
    }
    // All zeros say nothing: no size, no track.
    D88Image reader;
    ASSERT_TRUE(reader.openBytes(Bytes(4096, 0)));
    EXPECT_EQ(name(reader.look().kind), std::string("empty_header"));
}

TEST(Look, ReadsEachEntryOnceInRisingOrder)
{
    // Entries that share a track are one read, and a record the source
    // can't give leaves its entry unread, as in a file cut there.
    Disk disk = imagebuilder::shuffled(imagebuilder::formattedDisk(20), 3);
    disk.trackOffsets[30] = 688;
    disk.trackOffsets[31] = 688;
    const Bytes bytes = disk.bytes();
    struct Source {
        const Bytes* bytes;
        size_t readable;
        std::vector<int64_t> positions;
    };
    const RecordSource read = [](void* context, int64_t position, uint8_t* record) {
        Source& source = *static_cast<Source*>(context);
        source.positions.push_back(position);
        if (static_cast<size_t>(position) + 16 > source.readable)
            return false;
        const auto at = source.bytes->begin() + static_cast<std::ptrdiff_t>(position);
        std::copy(at, at + 16, record);
        return true;
    };
    for (size_t readable : {bytes.size(), size_t{688 + 5 * 4352}, size_t{688}}) {
        Source source{&bytes, readable, {}};
        const ImageLook look = lookOf(bytes.data(), static_cast<int64_t>(bytes.size()), read, &source);
        EXPECT_TRUE(look.d88()) << readable;
        EXPECT_EQ(source.positions.size(), 20u) << readable;
        EXPECT_TRUE(std::is_sorted(source.positions.begin(), source.positions.end())) << readable;
        EXPECT_EQ(look.kind, lookOf(bytes.data(), readable, static_cast<int64_t>(bytes.size())).kind);
    }
}

TEST(Look, FilesTakenForImagesAreNamed)
{
    // A PNG's header: its IHDR says 2,537,941,760 bytes where the size field lies.
    Bytes png = startingWith(std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16), 213124);
    const uint8_t huge[] = {0x00, 0xEB, 0x45, 0x97};  // 2,537,941,760
    std::copy(huge, huge + 4, png.begin() + 28);
    struct Case {
        const char* what;
        Bytes bytes;
        ImageKind kind;
    };
    const Case cases[] = {
        {"a zip archive", startingWith(std::string("PK\x03\x04\x14\0\0\0", 8), 5000), ImageKind::Zip},
        {"an empty zip archive", startingWith(std::string("PK\x05\x06", 4), 1000), ImageKind::Zip},
        {"an LHA archive", startingWith("\x2A\x5F-lh5-", 4000), ImageKind::Lha},
        {"an LHA archive of another method", startingWith("\x2A\x5F-lz4-", 4000), ImageKind::Lha},
        {"a cabinet", startingWith(std::string("MSCF\0\0\0\0", 8), 4000), ImageKind::Cabinet},
        {"a 7z archive", startingWith("7z\xBC\xAF\x27\x1C", 4000), ImageKind::SevenZip},
        {"gzip data", startingWith("\x1F\x8B\x08", 350000), ImageKind::Gzip},
        {"xz data", startingWith(std::string("\xFD" "7zXZ\0\0\x04", 8), 40000), ImageKind::Xz},
        {"bzip2 data", startingWith("BZh91AY&SY", 40000), ImageKind::Bzip2},
        {"an empty bzip2 stream", startingWith("BZh1\x17\x72\x45\x38\x50\x90", 700), ImageKind::Bzip2},
        {"a tar of an image", tarOf("disk.d88", true, imagebuilder::formattedDisk(80).bytes()), ImageKind::Tar},
        {"an old tar header", tarOf("disk.d88", false, randomBytes(2000, 3)), ImageKind::Tar},
        {"a tar header summed as signed bytes", tarOf("\x83\x5C.d88", false, Bytes(900, 0), true), ImageKind::Tar},
        {"a tar header with a wrong checksum", tarOf("disk.d88", true, Bytes(900, 0), false, 1), ImageKind::TrackTable},
        {"a PNG-like header with a huge size", png, ImageKind::Png},
        {"a JPEG picture", startingWith("\xFF\xD8\xFF\xE0", 100000), ImageKind::Jpeg},
        {"text", textFile(5000), ImageKind::Text},
        {"a run of one letter", Bytes(1000, 'A'), ImageKind::Text},
        {"random bytes", randomBytes(300000, 88), ImageKind::SizePastFile},
        {"random bytes, the size field within the file", [] {
             Bytes bytes = randomBytes(300000, 88);
             bytes[28] = 0xB0, bytes[29] = 0x02, bytes[30] = 0x00, bytes[31] = 0x00;
             return bytes;
         }(),
         ImageKind::TrackTable},
        {"a table of tracks over random bytes", plausibleHeaderOver(randomBytes(400000, 5)), ImageKind::TrackTable},
        {"all zeros", Bytes(5000, 0), ImageKind::EmptyHeader},
        {"a header of zeros", Bytes(688, 0), ImageKind::EmptyHeader},
        {"no track and a size field past any disk", [] {
             Bytes bytes(4000, 0);
             bytes[31] = 0x40;
             return bytes;
         }(),
         ImageKind::SizePastFile},
    };
    for (const Case& c : cases) {
        D88Image reader;
        ASSERT_TRUE(reader.openBytes(c.bytes));
        EXPECT_EQ(name(reader.look().kind), std::string(name(c.kind))) << c.what;
        EXPECT_EQ(reader.look().fileSize, static_cast<int64_t>(c.bytes.size())) << c.what;
        EXPECT_EQ(reader.look().sizeField, readLe32(c.bytes.data() + 28)) << c.what;
    }
}

// Signatures that only look like those of compressed data or a tar are
// none: a bzip2 block size out of range or no block after it, a tar header
// cut short or with a checksum that is off, no name and no magic. A real
// one is found whatever follows it.
TEST(Look, NearSignaturesAreNone)
{
    const Bytes tar = tarOf("disk.d88", true, Bytes(600, 0));
    Bytes unnamed = tarOf("", false, Bytes(600, 0));
    struct Case {
        const char* what;
        Bytes bytes;
        size_t count;
        ImageKind kind;
    };
    const Case cases[] = {
        {"bzip2, block size 0", startingWith("BZh01AY&SY", 700), 700, ImageKind::D88},
        {"bzip2 without a block", startingWith("BZh9ABCDEF", 700), 700, ImageKind::D88},
        {"bzip2, 9 bytes", startingWith("BZh91AY&SY", 700), 9, ImageKind::D88},
        {"bzip2, 10 bytes", startingWith("BZh91AY&SY", 700), 10, ImageKind::Bzip2},
        {"xz without its zero", startingWith("\xFD" "7zXZ\x01", 700), 700, ImageKind::D88},
        {"a tar header", tar, tar.size(), ImageKind::Tar},
        {"a tar header cut short", tar, 511, ImageKind::D88},
        {"a tar header, checksum off by one", tarOf("disk.d88", true, Bytes(600, 0), false, 1), 512, ImageKind::D88},
        {"a tar header, checksum off by 64", tarOf("disk.d88", false, Bytes(600, 0), false, -64), 512, ImageKind::D88},
        {"an old tar header with no name", unnamed, unnamed.size(), ImageKind::D88},
        {"a ustar header with no name", tarOf("", true, Bytes(600, 0)), 1024, ImageKind::Tar},
        {"zeros", Bytes(1024, 0), 1024, ImageKind::D88},
    };
    for (const Case& c : cases)
        EXPECT_EQ(name(signatureKind(c.bytes.data(), c.count)), std::string(name(c.kind))) << c.what;
}

TEST(Look, FromAPathAsFromMemory)
{
    const Bytes zip = startingWith(std::string("PK\x03\x04", 4), 3000);
    // Past the 4 MiB a file is read whole in: a set of shuffled disks, whose
    // first disk's records are read one by one, and a table over bytes that
    // hold none.
    std::vector<Bytes> disks;
    for (uint32_t seed = 1; seed <= 13; ++seed)
        disks.push_back(imagebuilder::shuffled(imagebuilder::sampleDisk(), seed).bytes());
    const Bytes set = imagebuilder::concat(disks);
    const Bytes noTracks = plausibleHeaderOver(randomBytes(5 << 20, 9));
    for (const Bytes& bytes : {zip, imagebuilder::sampleDisk().bytes(), set, noTracks}) {
        D88Image fromFile;
        D88Image fromMemory;
        ASSERT_TRUE(fromFile.open(writeImage(bytes).c_str()));
        ASSERT_TRUE(fromMemory.openBytes(bytes));
        EXPECT_EQ(fromFile.look().kind, fromMemory.look().kind);
        EXPECT_EQ(fromFile.look().fileSize, static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(fromFile.readError(), 0);
    }
    D88Image big;
    ASSERT_TRUE(big.open(writeImage(set).c_str()));
    EXPECT_TRUE(big.look().d88());
    ASSERT_TRUE(big.open(writeImage(noTracks).c_str()));
    EXPECT_EQ(big.look().kind, ImageKind::TrackTable);
    // The judgement goes with the image: a closed reader, or one holding
    // another image, says D88 again.
    D88Image reader;
    ASSERT_TRUE(reader.openBytes(zip));
    EXPECT_EQ(reader.look().kind, ImageKind::Zip);
    ASSERT_TRUE(reader.open(nullptr));
    EXPECT_EQ(reader.look().kind, ImageKind::D88);
    ASSERT_TRUE(reader.openBytes(zip));
    ASSERT_TRUE(reader.openBytes(imagebuilder::sampleDisk().bytes()));
    EXPECT_EQ(reader.look().kind, ImageKind::D88);
    EXPECT_STREQ(name(static_cast<ImageKind>(99)), "?");
}
