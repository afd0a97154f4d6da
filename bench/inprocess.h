// inprocess.h -- the in-process run of the benchmarks, shared by d88-bench
// (native) and d88-inprocess (WebAssembly, run by bench/inprocess.mjs), so
// that both measure the very same work.

#ifndef D88_BENCH_INPROCESS_H
#define D88_BENCH_INPROCESS_H

#include "d88/d88image.h"
#include "d88/files.h"
#include "image_builder.h"

#include <cstdint>
#include <vector>

namespace inprocess {

using namespace d88;

// A full 2D disk: file n's chain is n, then 38 + n, 76 + n, 114 + n up to
// 156: 156 clusters in all, every cluster's bytes different.
inline imagebuilder::Disk fullDisk()
{
    imagebuilder::Disk disk = imagebuilder::formattedDisk(80);
    for (int n = 1; n <= 38; ++n) {
        std::vector<int> chain;
        for (int a = n; a <= 156; a += 38)
            chain.push_back(a);
        for (size_t i = 0; i < chain.size(); ++i) {
            const uint8_t link = i + 1 < chain.size() ? static_cast<uint8_t>(chain[i + 1]) : 0xF8;
            imagebuilder::setCluster(disk, chain[i],
                                     imagebuilder::clusterBytes(link, static_cast<uint8_t>(chain[i])));
        }
    }
    return disk;
}

struct Result {
    uint64_t outputBytes = 0;  // the bytes of every file
    int32_t chains = 0;
    Fit fit = Fit::No;
};

// One reader's whole look at disk 0 of an open image, through the files
// library: every file into memory, the chain map and the layout verdict.
inline Result look(D88Image& image)
{
    Result result;
    for (const DiskFile& file : extractFiles(image, 0))
        result.outputBytes += file.bytes.size();
    result.chains = static_cast<int32_t>(mapChains(image, 0).files.size());
    TrackReader tracks(image);
    result.fit = judgeLayout(image, 0, tracks).fit;
    return result;
}

}  // namespace inprocess

#endif
