// recorder.h -- inside the files library: the one record of a chain that
// every call keeps (not installed).

#ifndef D88_FILES_RECORDER_H
#define D88_FILES_RECORDER_H

#include "d88/files.h"

#include <cstdint>
#include <map>
#include <vector>

namespace d88 {

// Records a chain as followChain hands it over, into chain, and with bytes
// not null every byte of it there too (exactly what the extraction writes).
// With reads not null (kHighestCluster + 1 entries, by cluster), what each
// cluster was found to be, and with reachedBy the files reaching it, over
// every chain recorded into them.
struct ChainRecorder {
    FileChain* chain = nullptr;
    std::vector<uint8_t>* bytes = nullptr;
    std::vector<ClusterRead>* reads = nullptr;
    std::map<int32_t, std::vector<int32_t>>* reachedBy = nullptr;

    bool beginFile(int32_t number);
    bool cluster(const ClusterStep& step);
    void endFile(int32_t) {}
};

// The chains of file numbers 1 to 38 of the current disk, with their bytes,
// indexed by file number (entry 0 and the numbers with no file have number 0).
std::vector<DiskFile> walkFiles(D88Image& image);

}  // namespace d88

#endif
