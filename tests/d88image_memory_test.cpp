// Unit tests of the D88Image reader on images held in memory (openBytes,
// openView): every query answers as the file of the same bytes, the bytes
// are taken over or read in place, and any open replaces the image before.

#include "d88image_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace readertest;

// ---- Images held in memory ----

namespace {

// Two readers asked the same things in step: every answer is compared at
// once, and the first query whose answers differ is kept, with where it was
// asked.
class InStep {
public:
    InStep(D88Image& first, D88Image& second) : readers_{&first, &second} {}

    const std::string& difference() const { return difference_; }
    void at(std::string where) { where_ = std::move(where); }

    // query(reader) gives a number.
    template <typename Query>
    void ask(const char* what, Query query)
    {
        if (query(*readers_[0]) != query(*readers_[1]))
            note(what);
    }

    // query(reader, into, capacity) reads into a buffer of exactly capacity
    // bytes, filled with 0xA5 first: bytes written past the count it gives,
    // or not written, differ as well as the count.
    template <typename Query>
    void read(const char* what, int32_t capacity, Query query)
    {
        for (Bytes& buffer : buffers_)
            buffer.assign(static_cast<size_t>(capacity), 0xA5);
        if (query(*readers_[0], buffers_[0].data(), capacity) !=
                query(*readers_[1], buffers_[1].data(), capacity) ||
            buffers_[0] != buffers_[1])
            note(what);
    }

    D88Image& first() { return *readers_[0]; }

private:
    void note(const char* what)
    {
        if (difference_.empty())
            difference_ = where_ + " " + what;
    }

    D88Image* readers_[2];
    Bytes buffers_[2];
    std::string where_;
    std::string difference_;
};

// Asks both readers everything about each disk (and the disks just outside
// the table): the disk's fields, every track's table entry and listings, and
// for each record listed (the first 64 of a track) the sector whole, cut
// short, where it lies, and a run of sectors from it on; then a run of the
// standard layout from R 1 of each track into the next.
void askEverything(InStep& both)
{
    both.at("image");
    both.ask("imageSize", [](D88Image& image) { return image.imageSize(); });
    both.ask("diskCount", [](D88Image& image) { return image.diskCount(); });
    const int32_t disks = both.first().diskCount();
    for (int32_t d = -1; d <= disks; ++d) {
        both.at("disk " + std::to_string(d));
        both.ask("selectDisk", [d](D88Image& image) { return image.selectDisk(d); });
        both.ask("diskName", [](D88Image& image) { return std::string(image.diskName()); });
        both.ask("mediaType", [](D88Image& image) { return image.mediaType(); });
        both.ask("diskOffset", [](D88Image& image) { return image.diskOffset(); });
        both.ask("diskSize", [](D88Image& image) { return image.diskSize(); });
        for (int32_t t = -1; t <= kTrackCount; ++t) {
            both.at("disk " + std::to_string(d) + " track " + std::to_string(t));
            both.ask("trackOffset", [t](D88Image& image) { return image.trackOffset(t); });
            both.read("readSectorIds", 4 * 256, [t](D88Image& image, uint8_t* into, int32_t capacity) {
                return image.readSectorIds(t, into, capacity);
            });
            both.read("readSectorHeaders", 16 * 256, [t](D88Image& image, uint8_t* into, int32_t capacity) {
                return image.readSectorHeaders(t, into, capacity);
            });
            both.read("readSectors from R 1", 17 * 256, [t](D88Image& image, uint8_t* into, int32_t wanted) {
                return image.readSectors(t, t / 2, t % 2, 1, 1, into, wanted);
            });
            uint8_t headers[16 * 64];
            const int32_t listed = both.first().readSectorHeaders(t, headers, sizeof headers);
            for (int32_t i = 0; i + 16 <= listed; i += 16) {
                const int32_t c = headers[i], h = headers[i + 1], r = headers[i + 2], n = headers[i + 3];
                both.at("disk " + std::to_string(d) + " track " + std::to_string(t) + " ID " +
                        std::to_string(c) + "," + std::to_string(h) + "," + std::to_string(r) + "," +
                        std::to_string(n));
                const auto sector = [&](D88Image& image, uint8_t* into, int32_t capacity) {
                    return image.readSector(t, c, h, r, n, into, capacity);
                };
                // Room for the data size the record claims and a little more;
                // then less than that.
                both.read("readSector", readLe16(headers + i + 14) + 16, sector);
                both.read("readSector cut short", 100, sector);
                both.ask("locateSector", [&](D88Image& image) {
                    int64_t position = -1;
                    int32_t length = -1;
                    const bool found = image.locateSector(t, c, h, r, n, &position, &length);
                    return std::make_tuple(found, position, length);
                });
                both.read("readSectors", 600, [&](D88Image& image, uint8_t* into, int32_t wanted) {
                    return image.readSectors(t, c, h, r, n, into, wanted);
                });
            }
        }
    }
    both.at("image");
    both.ask("readError", [](D88Image& image) { return image.readError(); });
}

// The images the memory open is held against: the sample, several disks end
// to end, disks of other layouts, one image of each malformed kind, a track
// larger than the read buffer, records that end with the file, size fields
// that end the disk table each way, and files too short for a header.
std::vector<imagebuilder::NamedImage> comparedImages()
{
    std::vector<imagebuilder::NamedImage> images;
    const Disk sample = imagebuilder::sampleDisk();
    images.push_back({"sample", sample.bytes()});
    Disk chains = imagebuilder::formattedDisk(24);
    imagebuilder::placeFile(chains, {1, 0x27}, Bytes(3000, 0x31));
    imagebuilder::placeFile(chains, {3, 0x28, 0x05}, Bytes(5000, 0x32));
    std::vector<Bytes> several = {sample.bytes(), chains.bytes(), namedDisk("THIRD", 0x20).bytes()};
    for (const imagebuilder::NamedDisk& other : imagebuilder::otherLayouts()) {
        images.push_back({other.name, other.disk.bytes()});
        several.push_back(other.disk.bytes());
    }
    images.push_back({"several disks", imagebuilder::concat(several)});
    for (imagebuilder::NamedImage& image : imagebuilder::malformedImages(chains))
        images.push_back(std::move(image));

    Disk large;
    for (int r = 1; r <= 70; ++r)
        large.tracks[0].push_back(sector(0, 0, static_cast<uint8_t>(r), 7, 70, 65535, static_cast<uint8_t>(r)));
    images.push_back({"a track of 4.4 MiB", large.bytes()});

    // Records that end exactly where the file does: a header with no data,
    // and a header whose data is all cut off.
    Disk flush;
    flush.tracks[0] = {sector(0, 0, 1, 1, 2, 256, 0x01), sector(0, 0, 2, 1, 2, 0)};
    images.push_back({"an empty record last", flush.bytes()});
    flush.tracks[0][1].sizeField = 256;
    images.push_back({"a record with its data cut off", flush.bytes()});

    for (const std::vector<uint32_t>& sizes :
         {std::vector<uint32_t>{0}, {960, 5000, 960}, std::vector<uint32_t>(70, 960), {960, 0xFFFFFC40u}}) {
        std::vector<Bytes> disks;
        for (uint32_t size : sizes) {
            Disk disk = namedDisk("D", 0);
            disk.sizeField = size;
            disks.push_back(disk.bytes());
        }
        images.push_back({"size fields " + std::to_string(sizes.front()) + " and on", imagebuilder::concat(disks)});
    }
    for (size_t length : {size_t{0}, size_t{1}, size_t{687}, size_t{688}})
        images.push_back({std::to_string(length) + " bytes", Bytes(length, 0x55)});
    return images;
}

}  // namespace

TEST(OpenBytes, AnswersAsTheFileOfTheSameBytes)
{
    for (const imagebuilder::NamedImage& image : comparedImages()) {
        D88Image fromFile;
        ASSERT_TRUE(fromFile.open(writeImage(image.bytes).c_str())) << image.name;
        D88Image fromMemory;
        ASSERT_TRUE(fromMemory.openBytes(image.bytes)) << image.name;
        InStep both(fromFile, fromMemory);
        askEverything(both);
        // Again, on readers that have selected disks and built indexes before.
        askEverything(both);
        EXPECT_EQ(both.difference(), "") << image.name;
        EXPECT_EQ(fromMemory.readError(), 0) << image.name;
        EXPECT_EQ(fromMemory.imageSize(), static_cast<int64_t>(image.bytes.size())) << image.name;

        // The same bytes read in place answer alike too.
        D88Image fromView;
        ASSERT_TRUE(fromView.openView(image.bytes.data(), image.bytes.size())) << image.name;
        D88Image again;
        ASSERT_TRUE(again.open(imagePath().c_str())) << image.name;
        InStep view(again, fromView);
        askEverything(view);
        askEverything(view);
        EXPECT_EQ(view.difference(), "") << image.name << ", read in place";
        EXPECT_EQ(fromView.imageSize(), static_cast<int64_t>(image.bytes.size())) << image.name;
    }
}

TEST(OpenView, ReadsTheCallersBytesInPlace)
{
    // One buffer for one image after another, as a caller that reads many
    // images uses it.
    Bytes buffer = imagebuilder::concat({namedDisk("FIRST", 0).bytes(), namedDisk("SECOND", 0x10).bytes()});
    const Bytes copy = buffer;
    D88Image image;
    ASSERT_TRUE(image.openView(buffer.data(), buffer.size()));
    EXPECT_EQ(image.bytes(), buffer.data());
    EXPECT_EQ(image.byteCount(), buffer.size());
    ASSERT_EQ(image.diskCount(), 2);
    ASSERT_TRUE(image.selectDisk(1));
    EXPECT_STREQ(image.diskName(), "SECOND");
    EXPECT_EQ(image.mediaType(), 0x10);
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), 0x11);
    EXPECT_EQ(buffer, copy);  // read, never written

    Disk next = namedDisk("NEXT", 0x20);
    next.tracks[0][0].data.assign(256, 0x77);
    buffer = next.bytes();
    ASSERT_TRUE(image.openView(buffer.data(), buffer.size()));
    ASSERT_EQ(image.diskCount(), 1);
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_STREQ(image.diskName(), "NEXT");
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), 0x77);

    // No bytes at all: an image with no disk.
    ASSERT_TRUE(image.openView(nullptr, 0));
    EXPECT_EQ(image.diskCount(), 0);
    EXPECT_EQ(image.imageSize(), 0);
    EXPECT_NE(image.bytes(), nullptr);
    EXPECT_EQ(image.byteCount(), 0u);
    EXPECT_FALSE(image.selectDisk(0));
}

TEST(SelectDisk, TheCurrentDiskAgainFindsWhatItFoundAndAnotherItsOwn)
{
    // Two disks whose track 0 lies at the same offset from each disk's start,
    // with other bytes: what the first disk's lookups found is never taken
    // for the second's, and selecting a disk again finds its own.
    Disk first = namedDisk("FIRST", 0);
    Disk second = namedDisk("SECOND", 0);
    second.tracks[0][0].data.assign(256, 0x22);
    Bytes bytes = imagebuilder::concat({first.bytes(), second.bytes()});
    D88Image image;
    ASSERT_TRUE(image.openView(bytes.data(), bytes.size()));
    for (int32_t disk : {0, 0, 1, 1, 0, 1, 0}) {
        ASSERT_TRUE(image.selectDisk(disk));
        EXPECT_EQ(firstByte(image, 0, 0, 0, 1), disk == 0 ? 0x11 : 0x22) << "disk " << disk;
    }
    // A failed selection in between leaves no disk; the next one reads anew.
    EXPECT_FALSE(image.selectDisk(2));
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), -1);
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), 0x11);
}

TEST(OpenBytes, TakesTheBytesOverWithoutACopy)
{
    Bytes file = imagebuilder::concat({namedDisk("FIRST", 0).bytes(), namedDisk("SECOND", 0x10).bytes()});
    const Bytes copy = file;
    const uint8_t* const held = file.data();
    D88Image image;
    ASSERT_TRUE(image.openBytes(std::move(file)));
    EXPECT_EQ(image.bytes(), held);
    ASSERT_EQ(image.byteCount(), copy.size());
    EXPECT_EQ(Bytes(image.bytes(), image.bytes() + image.byteCount()), copy);
    ASSERT_EQ(image.diskCount(), 2);
    ASSERT_TRUE(image.selectDisk(1));
    EXPECT_STREQ(image.diskName(), "SECOND");
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), 0x11);

    // Passed by name, the vector is copied and stays the caller's.
    Bytes kept = copy;
    ASSERT_TRUE(image.openBytes(kept));
    EXPECT_NE(image.bytes(), kept.data());
    EXPECT_EQ(kept, copy);
}

TEST(OpenBytes, OpeningReplacesTheImageBeforeEitherWay)
{
    const std::string path = writeImage(namedDisk("ON DISK", 0x20).bytes());
    D88Image image;
    ASSERT_TRUE(image.open(path.c_str()));
    EXPECT_EQ(image.bytes(), nullptr);
    EXPECT_EQ(image.byteCount(), 0u);
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), 0x11);

    Disk held = namedDisk("HELD", 0x10);
    held.tracks[0][0].data.assign(256, 0x77);
    ASSERT_TRUE(image.openBytes(held.bytes()));
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_STREQ(image.diskName(), "HELD");
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), 0x77);

    ASSERT_TRUE(image.open(path.c_str()));
    EXPECT_EQ(image.bytes(), nullptr);
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_STREQ(image.diskName(), "ON DISK");
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), 0x11);

    ASSERT_TRUE(image.openBytes(held.bytes()));
    EXPECT_TRUE(image.open(nullptr));
    EXPECT_EQ(image.bytes(), nullptr);
    EXPECT_EQ(image.imageSize(), -1);
    EXPECT_EQ(image.diskCount(), 0);
    EXPECT_FALSE(image.selectDisk(0));
}

TEST(OpenBytes, EmptyVectorIsAnImageWithNoDisk)
{
    D88Image image;
    ASSERT_TRUE(image.openBytes({}));
    EXPECT_EQ(image.diskCount(), 0);
    EXPECT_EQ(image.imageSize(), 0);
    EXPECT_EQ(image.readError(), 0);
    EXPECT_NE(image.bytes(), nullptr);  // held, though there is nothing to hold
    EXPECT_EQ(image.byteCount(), 0u);
    EXPECT_FALSE(image.selectDisk(0));
    EXPECT_EQ(image.mediaType(), -1);
    EXPECT_EQ(firstByte(image, 0, 0, 0, 1), -1);
}
