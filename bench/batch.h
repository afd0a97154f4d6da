// batch.h -- the benchmarks' batch run: many small images, one after another
// in one process, each given the facts d88info reports for every disk, as a
// program that surveys a collection would.

#ifndef D88_BENCH_BATCH_H
#define D88_BENCH_BATCH_H

#include "d88/d88image.h"
#include "d88/files.h"
#include "image_builder.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace batch {

using namespace d88;

// What d88info says of one disk, folded into a few numbers (so that the
// work can't be skipped and two runs can be compared).
struct Facts {
    int64_t disks = 0;
    int64_t tracks = 0;    // tracks present
    int64_t fits = 0;      // disks that fit
    int64_t files = 0;     // files in the chains
    int64_t bytes = 0;     // their lengths
    int64_t broken = 0;    // clusters in the broken state
    int64_t shared = 0;    // clusters reached by more than one file
    int64_t names = 0;     // bytes of the disk names

    bool operator==(const Facts& o) const
    {
        return disks == o.disks && tracks == o.tracks && fits == o.fits && files == o.files &&
               bytes == o.bytes && broken == o.broken && shared == o.shared && names == o.names;
    }
};

// Whether every cluster of chain lies on a track of a disk of `tracks` tracks.
inline bool clusterTrackFits(const std::vector<int>& chain, int tracks)
{
    for (int a : chain)
        if (imagebuilder::clusterTrack(a) >= tracks)
            return false;
    return true;
}

// count different small images: mostly 2D disks of 80 tracks holding a few
// files of random lengths, some sets of two disks, some disks of 40 tracks,
// some of other layouts and some cut short. The same images on every run.
inline std::vector<imagebuilder::Bytes> collection(int count)
{
    std::mt19937 random(20261220);
    const std::vector<imagebuilder::NamedDisk> others = imagebuilder::otherLayouts();
    const auto filesDisk = [&](int tracks, const std::string& name) {
        imagebuilder::Disk disk = imagebuilder::formattedDisk(tracks);
        disk.name = name;
        int next = 0x27;  // the free clusters the files continue into
        const int files = 1 + static_cast<int>(random() % 8);
        for (int n = 1; n <= files; ++n) {
            const int more = static_cast<int>(random() % 4);
            std::vector<int> chain = {n};
            for (int k = 0; k < more && next < tracks * 2 - 4; ++k)
                chain.push_back(next++);
            if (clusterTrackFits(chain, tracks))
                imagebuilder::placeFile(disk, chain,
                                        imagebuilder::Bytes(static_cast<size_t>(random() % (chain.size() * 2046) + 1),
                                                            static_cast<uint8_t>(n)));
        }
        return disk;
    };
    std::vector<imagebuilder::Bytes> images;
    for (int i = 0; i < count; ++i) {
        const std::string name = "IMAGE " + std::to_string(i);
        const int kind = i % 20;
        if (kind < 12) {
            images.push_back(filesDisk(80, name).bytes());
        } else if (kind < 15) {
            images.push_back(imagebuilder::concat({filesDisk(80, name + "A").bytes(), filesDisk(80, name + "B").bytes()}));
        } else if (kind < 17) {
            images.push_back(filesDisk(40, name).bytes());
        } else if (kind < 19) {
            imagebuilder::Disk disk = others[static_cast<size_t>(i) % others.size()].disk;
            disk.name = name;
            images.push_back(disk.bytes());
        } else {
            imagebuilder::Bytes cut = filesDisk(80, name).bytes();
            cut.resize(cut.size() / 2 + static_cast<size_t>(random() % 4096));
            images.push_back(cut);
        }
    }
    return images;
}

// Adds what d88info reports of every disk of image to facts: its header,
// the tracks present, the layout verdict, the chains and the map's counts.
inline void addFacts(D88Image& image, Facts& facts)
{
    TrackReader reader(image);
    for (int32_t d = 0; d < image.diskCount(); ++d) {
        if (!image.selectDisk(d))
            continue;
        ++facts.disks;
        facts.names += static_cast<int64_t>(std::string(image.diskName()).size());
        const Layout layout = judgeLayout(image, d, reader);
        facts.fits += layout.fit == Fit::Fits ? 1 : 0;
        for (int32_t t = 0; t < kTrackCount; ++t)
            facts.tracks += reader.summary(t) != nullptr ? 1 : 0;
        const DiskChains chains = mapChains(image, d);
        for (const FileChain& file : chains.files) {
            ++facts.files;
            facts.bytes += file.length;
        }
        const DiskMap map = mapClusters(image, d, chains);
        facts.broken += map.counts[static_cast<int>(ClusterState::Broken)];
        facts.shared += static_cast<int64_t>(sharedClusters(chains).size());
    }
}

}  // namespace batch

#endif
