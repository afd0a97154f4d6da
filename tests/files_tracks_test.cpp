// files_tracks_test.cpp -- unit tests of the files library's track reader:
// its listing holds every record of a track, however many (it starts small
// and grows), and a listing cut by the end of the image is told from a
// whole one by the image's own size.

#include "d88/d88image.h"
#include "d88/files.h"
#include "image_builder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace d88;
using imagebuilder::Bytes;

TEST(TrackReader, ListsEveryRecordOfATrackHoweverMany)
{
    for (int records : {1, 16, 63, 64, 65, 200, 4000}) {
        SCOPED_TRACE(records);
        imagebuilder::Disk disk;
        for (int i = 0; i < records; ++i)
            disk.tracks[5].push_back(imagebuilder::sector(2, 1, static_cast<uint8_t>(i % 256 + 1), 1,
                                                          static_cast<uint16_t>(records), 16));
        D88Image image;
        const Bytes bytes = disk.bytes();
        image.openView(bytes.data(), bytes.size());
        ASSERT_TRUE(image.selectDisk(0));
        TrackReader reader(image);
        const TrackSummary* summary = reader.summary(5);
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(summary->records, records);
        EXPECT_FALSE(summary->cutShort);
        EXPECT_EQ(summary->duplicateIds, records > 256);
        ASSERT_EQ(reader.list(5), records);
        for (int i = 0; i < records; i += 61)
            EXPECT_EQ(reader.record(i)[kSectorROffset], i % 256 + 1) << "record " << i;
        EXPECT_EQ(reader.record(records - 1)[kSectorROffset], (records - 1) % 256 + 1);
        EXPECT_EQ(reader.summary(4), nullptr);  // no such track
    }
}

TEST(TrackReader, TellsAListingCutByTheEndOfTheImage)
{
    imagebuilder::Disk disk;
    disk.tracks[2] = imagebuilder::standardTrack(2);
    Bytes bytes = disk.bytes();
    for (size_t cut : {size_t{0}, size_t{100}}) {
        SCOPED_TRACE(cut);
        const Bytes image(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(cut));
        D88Image reader;
        reader.openView(image.data(), image.size());
        ASSERT_TRUE(reader.selectDisk(0));
        TrackReader tracks(reader);
        const TrackSummary* summary = tracks.summary(2);
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(summary->records, 16);
        // 100 bytes short: the last sector's data is cut, though its header is whole.
        EXPECT_EQ(summary->cutShort, cut != 0);
    }
}
