// chain.cpp -- the walk along a chain, and the names of files; see
// d88/files.h.

#include "d88/files.h"

#include <cstring>

namespace d88 {

bool selectChainDisk(D88Image& image, int32_t disk)
{
    const bool selected = image.selectDisk(disk);
    image.setSectorRange(1, 16);
    return selected;
}

std::string fileName(int32_t number)
{
    std::string name;
    auto rest = static_cast<uint32_t>(number);
    do {
        name.insert(name.begin(), "0123456789ABCDEF"[rest % 16]);
        rest /= 16;
    } while (rest != 0);
    return std::string(name.size() < 3 ? 3 - name.size() : 0, '0') + name;
}

int32_t fileNumber(const std::string& name)
{
    if (name.size() != 3)
        return 0;
    int32_t number = 0;
    for (char c : name) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return 0;
        number = number * 16 + digit;
    }
    return number >= kFirstFileNumber && number <= kLastFileNumber ? number : 0;
}

EditedName editedName(const std::string& name)
{
    EditedName edited;
    edited.fault = NameFault::NotNumbered;
    // The shape first: three hexadecimal digits, then " (K)" and ".EXT",
    // each optional, in this order, and nothing else.
    const auto isHex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.size() < 3 || !isHex(name[0]) || !isHex(name[1]) || !isHex(name[2]))
        return edited;
    size_t at = 3;
    if (name.compare(at, 2, " (") == 0) {
        size_t digits = 0;
        at += 2;
        while (at < name.size() && isDigit(name[at]) && digits <= 4) {
            ++at;
            ++digits;
        }
        if (digits == 0 || digits > 4 || at == name.size() || name[at] != ')')
            return edited;
        ++at;
    }
    if (at < name.size()) {
        if (name[at] != '.' || at + 1 == name.size() || name.find('.', at + 1) != std::string::npos)
            return edited;
    }
    const int32_t number = fileNumber(name.substr(0, 3));
    if (number == 0) {
        edited.fault = NameFault::OutOfRange;
        return edited;
    }
    edited.number = number;
    edited.renamed = name.size() != 3;
    edited.fault = NameFault::None;
    return edited;
}

ChainWalk::ChainWalk(D88Image& image, uint8_t* buffer) : image_(image), buffer_(buffer)
{
    // A cluster read fills the first half only: the second stays zero, for
    // an end mark that yields bytes past the cluster.
    std::memset(buffer_, 0, kClusterBufferSize);
}

void ChainWalk::start(int32_t fileNumber)
{
    std::memset(buffer_, 0, kClusterSize);
    std::memset(visited_, 0, sizeof visited_);
    current_ = fileNumber;
    first_ = true;
    ended_ = false;
    if (fileNumber < 1 || fileNumber > kHighestCluster) {
        // No cluster has this number: the chain is empty.
        last_ = ClusterStep();
        last_.cluster = fileNumber;
        last_.first = true;
        ended_ = true;
    }
}

ClusterStep ChainWalk::next()
{
    if (ended_)
        return last_;
    const int32_t a = current_;
    const int32_t track = clusterTrack(a);
    const int32_t firstSector = clusterFirstSector(a);
    // The extraction doesn't examine what arrives: a missing sector leaves
    // the buffer as it was. Only a writer of clusters asks.
    const bool whole =
        image_.readSectors(track, track / 2, track % 2, firstSector, 1, buffer_, kClusterSize) ==
        kClusterSize;
    visited_[a] = true;

    ClusterStep step;
    step.cluster = a;
    step.whole = whole;
    step.link = buffer_[1];
    step.first = first_;
    step.data = buffer_ + 2;
    first_ = false;
    if (step.link == 0) {
        step.kind = LinkKind::Empty;
    } else if ((step.link & 0xF0) == 0xF0) {
        step.kind = LinkKind::EndMark;
        const int32_t sectors = step.link & 0x0F;
        step.dataLength = sectors == 0 ? 0 : sectors * 256 - 2;
    } else if (step.link > kHighestCluster) {
        step.kind = LinkKind::OutOfRange;
    } else if (visited_[step.link]) {
        step.kind = LinkKind::Loop;
    } else {
        step.kind = LinkKind::Next;
        step.dataLength = kClusterDataSize;
        current_ = step.link;
        return step;
    }
    ended_ = true;
    last_ = step;
    return step;
}

}  // namespace d88
