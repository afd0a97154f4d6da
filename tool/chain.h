// chain.h -- the walk along one file's cluster chain on disk 0.
//
// The data area of a disk is seen as clusters of eight 256-byte sectors (size
// code 1), two per track: cluster a lies on track index a / 2 + a % 2 + 1
// (cylinder t / 2, head t % 2), in sectors 1-8 when a is odd and 9-16 when it
// is even. Byte 1 of a cluster, the link byte, names the next cluster of the
// same file (0x01-0x9C), marks the file's last cluster (0xF0-0xFF: the low
// four bits are the number of sectors the file uses), or is 0: no link.
// Bytes 2-2047 are file data. A file is known only by the number of its first
// cluster.
//
// ChainWalk reads the clusters of one file number in chain order and says
// what each link means; it writes nothing. The extraction writes files from
// the steps; a chain map records them. Both see the very same chain.

#ifndef D88_TOOL_CHAIN_H
#define D88_TOOL_CHAIN_H

#include "d88/d88image.h"

#include <cstdint>

constexpr int32_t kClusterSize = 2048;
constexpr int32_t kClusterBufferSize = 2 * kClusterSize;
constexpr int32_t kClusterDataSize = kClusterSize - 2;  // bytes 2-2047
constexpr int32_t kHighestCluster = 0x9C;               // second half of track 79
constexpr int32_t kFirstFileNumber = 0x01;
constexpr int32_t kLastFileNumber = 0x26;               // 38 file numbers

// Where cluster a lies: its track index, and the R of its first sector.
inline int32_t clusterTrack(int32_t a)
{
    return a / 2 + a % 2 + 1;
}

inline int32_t clusterFirstSector(int32_t a)
{
    return a % 2 == 1 ? 1 : 9;
}

// What the link byte of a cluster says, tested in this order.
enum class LinkKind {
    Empty,       // 0: no link (at a first cluster: no file under this number)
    EndMark,     // 0xF0-0xFF: the file's last cluster
    OutOfRange,  // 0x9D-0xEF: no such cluster
    Loop,        // a cluster this chain has visited already, the current one included
    Next,        // the next cluster of the file
};

struct ClusterStep {
    int32_t cluster = 0;          // the cluster just read
    uint8_t link = 0;             // its link byte
    LinkKind kind = LinkKind::Empty;
    bool first = false;           // the first cluster of the file number
    bool whole = false;           // all 2,048 bytes of the cluster were read
    const uint8_t* data = nullptr;  // the file data in the cluster buffer (byte 2 on)
    int32_t dataLength = 0;       // bytes of file data the cluster holds: 2,046 for
                                  // Next, k * 256 - 2 for an end mark (0 for 0xF0),
                                  // 0 otherwise
};

class ChainWalk {
public:
    ChainWalk(D88Image& image, uint8_t* buffer);
    /*
         A walk over the current disk of image, reading clusters into buffer,
       which must hold kClusterBufferSize bytes. Both stay the caller's and
       must outlive the walk.
    */

    void start(int32_t fileNumber);
    /*
         Begins the chain of fileNumber (1 to 156): clears the buffer and the
       set of visited clusters. Any other number gives an empty chain.
    */

    ClusterStep next();
    /*
         Reads the current cluster and classifies its link. On Next the walk
       moves on to the linked cluster; any other kind ends the chain, and
       calling next again repeats the last step. A cluster whose sectors are
       not all found leaves the rest of the buffer as it was: the bytes of the
       chain's previous cluster, or zeros at the first. Since a visited
       cluster ends the chain, a chain has at most 156 clusters.
    */

private:
    D88Image& image_;
    uint8_t* buffer_;
    int32_t current_ = 0;
    bool first_ = true;
    bool ended_ = false;
    ClusterStep last_;
    bool visited_[kHighestCluster + 1] = {};
};

// Follows the chain of fileNumber and hands every cluster of it to sink, a
// type with these members (no base class needed):
//
//   bool beginFile(int32_t fileNumber)  the chain has a file: its first
//                                       cluster's link is not 0. Return false
//                                       to skip the chain.
//   bool cluster(const ClusterStep&)    each cluster in chain order, the one
//                                       that ends the chain included. Return
//                                       false to abandon the rest of it.
//   void endFile(int32_t fileNumber)    after the last cluster handed over,
//                                       when beginFile returned true.
//
// The extraction writes files from the steps; the chain map records them.
// Both therefore follow each chain the very same way.
template <typename Sink>
void followChain(ChainWalk& walk, int32_t fileNumber, Sink& sink)
{
    walk.start(fileNumber);
    ClusterStep step = walk.next();
    if (step.kind == LinkKind::Empty)
        return;  // no file under this number
    if (!sink.beginFile(fileNumber))
        return;
    while (sink.cluster(step) && step.kind == LinkKind::Next)
        step = walk.next();
    sink.endFile(fileNumber);
}

#endif
