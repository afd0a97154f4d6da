// image_builder.cpp -- see image_builder.h.

#include "image_builder.h"

#include <cstdio>
#include <cstring>

namespace imagebuilder {

namespace {

constexpr size_t kHeaderSize = 688;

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

Bytes Disk::bytes() const
{
    Bytes out(kHeaderSize, 0);
    for (size_t i = 0; i < name.size() && i < 17; ++i)
        out[i] = static_cast<uint8_t>(name[i]);
    out[27] = mediaType;
    for (const auto& [index, sectors] : tracks) {
        if (index >= 0 && index < 164)
            putLe32(out, 32 + 4 * static_cast<size_t>(index), static_cast<uint32_t>(out.size()));
        for (const Sector& s : sectors) {
            const size_t at = out.size();
            out.resize(at + 16 + s.data.size(), 0);
            out[at + 0] = s.c;
            out[at + 1] = s.h;
            out[at + 2] = s.r;
            out[at + 3] = s.n;
            putLe16(out, at + 4, s.count);
            putLe16(out, at + 14, s.sizeField ? *s.sizeField : static_cast<uint16_t>(s.data.size()));
            std::memcpy(out.data() + at + 16, s.data.data(), s.data.size());
        }
    }
    out.insert(out.end(), trailer.begin(), trailer.end());
    for (const auto& [index, offset] : trackOffsets)
        putLe32(out, 32 + 4 * static_cast<size_t>(index), offset);
    putLe32(out, 28, sizeField ? *sizeField : static_cast<uint32_t>(out.size()));
    return out;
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

int clusterTrack(int cluster)
{
    return cluster / 2 + cluster % 2 + 1;
}

int clusterFirstSector(int cluster)
{
    return cluster % 2 == 1 ? 1 : 9;
}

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
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(seed * 31 + i * 7 + (i >> 8));
    bytes[0] = 0;
    bytes[1] = link;
    return bytes;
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
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace imagebuilder
