// Unit tests of the reader's judgement whether a file looks like a D88
// image (ImageLook, d88/d88image.h): every image the builder makes, damaged
// ones included, is one; the files people take for images are not, and are
// named by what they are.

#include "d88image_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
    // Offset 0 means no track and 0x7FFFFFF lies far past the file, so a table whose offsets
    // already run downwards also has two entries of no use.
    reversedCut.trackOffsets[40] = 0;
    reversedCut.trackOffsets[41] = 0x7FFFFFF;
    images.push_back({"tracks last first, two entries overwritten", reversedCut.bytes()});
    for (const Disk& base : {imagebuilder::formattedDisk(24), imagebuilder::sampleDisk()})
        for (const imagebuilder::NamedImage& image : imagebuilder::malformedImages(base))
            images.push_back({"malformed: " + image.name, image.bytes});
    for (const imagebuilder::NamedDisk& other : imagebuilder::otherLayouts())
        images.push_back({"layout: " + other.name, other.disk.bytes()});
    images.push_back({"three disks", imagebuilder::concat({sample, sample, sample})});
    // 4352 bytes is a track of sixteen records, each with 16 bytes of header and 256 of data. The
    // cut falls 1000 bytes into the track after thirty of them: three whole records (816 bytes),
    // then a fourth with 168 of its data bytes.
    images.push_back({"cut mid-track", cut(sample, 688 + 30 * 4352 + 1000)});
    images.push_back({"cut in the table's first track", cut(sample, 700)});
    images.push_back({"the header alone", cut(sample, 688)});

    Disk bigger = imagebuilder::sampleDisk();
    // A size past the file must not be enough by itself to refuse an image whose track table is
    // sound. Random bytes with such a size are named SizePastFile in the test below.
    bigger.sizeField = 0x7FFFFFF0;
    images.push_back({"size field far past the file", bigger.bytes()});
    images.push_back({"size field far past a file cut mid-track", cut(bigger.bytes(), 688 + 10 * 4352 + 100)});
    Disk zeroed = imagebuilder::sampleDisk();
    for (int t = 10; t < 30; ++t)
        zeroed.trackOffsets[t] = 0;
    images.push_back({"track table entries zeroed", zeroed.bytes()});
    Disk scattered = imagebuilder::sampleDisk();
    // The values come out distinct and near the top of 32 bits, 0xFFFFFFFC for track 3, while
    // entry 70 points into the header itself, below 688.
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
    Disk empty;
    empty.sizeField = 0;
    images.push_back({"a header of zeros", empty.bytes()});
    Disk named = imagebuilder::formattedDisk(80);
    // The name lies at the very start of the header, so this file opens with a zip's signature.
    // The signature alone must therefore not settle the kind: the same four bytes before random
    // data are expected to be Zip.
    named.name = std::string("PK\x03\x04", 4);
    images.push_back({"a disk named like a zip", named.bytes()});
    Disk text = imagebuilder::formattedDisk(80);
    text.name = "README.TXT";
    images.push_back({"a disk named like text", text.bytes()});
    // One byte short of a header, where the answer stays D88, whereas 1000 bytes of the same
    // letter are Text below.
    images.push_back({"too short for a header", Bytes(687, 'A')});
    images.push_back({"empty", Bytes()});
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

// signature, then random bytes up to count.
Bytes startingWith(const std::string& signature, size_t count, uint32_t seed = 1)
{
    Bytes bytes = randomBytes(count, seed);
    // Copying overwrites and does not grow the vector, so count must be at least the signature's
    // length.
    std::copy(signature.begin(), signature.end(), bytes.begin());
    return bytes;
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
    // Signatures with zero bytes in them are given with their length, as a plain literal would end
    // at the first zero. The run of one letter has 0x41414141 in its size field, far past its 1000
    // bytes, and is still Text: recognised content comes before the size.
    const Case cases[] = {
        {"a zip archive", startingWith(std::string("PK\x03\x04\x14\0\0\0", 8), 5000), ImageKind::Zip},
        {"an empty zip archive", startingWith(std::string("PK\x05\x06", 4), 1000), ImageKind::Zip},
        {"an LHA archive", startingWith("\x2A\x5F-lh5-", 4000), ImageKind::Lha},
        {"an LHA archive of another method", startingWith("\x2A\x5F-lz4-", 4000), ImageKind::Lha},
        {"a cabinet", startingWith(std::string("MSCF\0\0\0\0", 8), 4000), ImageKind::Cabinet},
        {"a 7z archive", startingWith("7z\xBC\xAF\x27\x1C", 4000), ImageKind::SevenZip},
        {"gzip data", startingWith("\x1F\x8B\x08", 350000), ImageKind::Gzip},
        {"a PNG-like header with a huge size", png, ImageKind::Png},
        {"a JPEG picture", startingWith("\xFF\xD8\xFF\xE0", 100000), ImageKind::Jpeg},
        {"text", textFile(5000), ImageKind::Text},
        {"a run of one letter", Bytes(1000, 'A'), ImageKind::Text},
        {"random bytes", randomBytes(300000, 88), ImageKind::SizePastFile},
        {"random bytes, the size field within the file", [] {
             Bytes bytes = randomBytes(300000, 88);
             // The four bytes make 688, a size that fits in the file, which leaves the random
             // track table as the ground for refusal.
             bytes[28] = 0xB0, bytes[29] = 0x02, bytes[30] = 0x00, bytes[31] = 0x00;
             return bytes;
         }(),
         ImageKind::TrackTable},
        {"no track and a size field past any disk", [] {
             Bytes bytes(4000, 0);
             // The size field becomes 0x40000000, 1 GiB, against a file of 4000 bytes, and no
             // table entry speaks for a disk.
             bytes[31] = 0x40;
             return bytes;
         }(),
         ImageKind::SizePastFile},
    };
    for (const Case& c : cases) {
        D88Image reader;
        ASSERT_TRUE(reader.openBytes(c.bytes));
        // The std::string makes this a comparison of characters; two char pointers would be
        // compared by address.
        EXPECT_EQ(name(reader.look().kind), std::string(name(c.kind))) << c.what;
        EXPECT_EQ(reader.look().fileSize, static_cast<int64_t>(c.bytes.size())) << c.what;
        EXPECT_EQ(reader.look().sizeField, readLe32(c.bytes.data() + 28)) << c.what;
    }
}

TEST(Look, FromAPathAsFromMemory)
{
    const Bytes zip = startingWith(std::string("PK\x03\x04", 4), 3000);
    for (const Bytes& bytes : {zip, imagebuilder::sampleDisk().bytes()}) {
        D88Image fromFile;
        D88Image fromMemory;
        ASSERT_TRUE(fromFile.open(writeImage(bytes).c_str()));
        ASSERT_TRUE(fromMemory.openBytes(bytes));
        EXPECT_EQ(fromFile.look().kind, fromMemory.look().kind);
        EXPECT_EQ(fromFile.look().fileSize, static_cast<int64_t>(bytes.size()));
    }
    // The judgement goes with the image: a closed reader, or one holding
    // another image, says D88 again.
    D88Image reader;
    ASSERT_TRUE(reader.openBytes(zip));
    EXPECT_EQ(reader.look().kind, ImageKind::Zip);
    // open(nullptr) succeeds and leaves no image, so the zip's judgement has to be dropped with
    // it.
    ASSERT_TRUE(reader.open(nullptr));
    EXPECT_EQ(reader.look().kind, ImageKind::D88);
    ASSERT_TRUE(reader.openBytes(zip));
    ASSERT_TRUE(reader.openBytes(imagebuilder::sampleDisk().bytes()));
    EXPECT_EQ(reader.look().kind, ImageKind::D88);
    EXPECT_STREQ(name(static_cast<ImageKind>(99)), "?");
}
