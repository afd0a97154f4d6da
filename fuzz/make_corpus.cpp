// make_corpus -- writes the seed inputs of the fuzz targets: the sample, several
// disks end to end, one image of each malformed kind, and disks of other
// layouts than the extraction reads; where the build has the patch library
// with its deflate, a patch of the sample for the patch's target, as a file
// and as a body (its first byte says which, see fuzz_patch.cpp).
//
//     make_corpus DIRECTORY

#include "image_builder.h"

#ifdef D88_PATCH_SEEDS
#include "d88/d88image.h"
#include "d88/patch.h"
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using imagebuilder::Bytes;
using imagebuilder::Disk;

namespace {

// A small formatted disk: enough tracks for clusters up to 0x2E.
Disk smallDisk()
{
    return imagebuilder::formattedDisk(24);
}

void link(Disk& disk, int cluster, uint8_t next)
{
    imagebuilder::setCluster(disk, cluster,
                             imagebuilder::clusterBytes(next, static_cast<uint8_t>(cluster)));
}

// An LHA archive of one stored (-lh0-) member, header level 0, for the
// collection's target: the format's CRC-16 over the data, the header's sum.
Bytes storedLha(const std::string& name, const Bytes& data)
{
    uint16_t crc = 0;
    for (uint8_t b : data) {
        crc = static_cast<uint16_t>(crc ^ b);
        for (int k = 0; k < 8; ++k)
            crc = static_cast<uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    Bytes h = {0, 0, '-', 'l', 'h', '0', '-'};
    for (int k = 0; k < 2; ++k)  // the packed and the original size
        for (int i = 0; i < 4; ++i)
            h.push_back(static_cast<uint8_t>(data.size() >> (8 * i)));
    h.insert(h.end(), {0, 0, 0x21, 0x5A, 0x20, 0, static_cast<uint8_t>(name.size())});
    h.insert(h.end(), name.begin(), name.end());
    h.push_back(static_cast<uint8_t>(crc & 0xFF));
    h.push_back(static_cast<uint8_t>(crc >> 8));
    h[0] = static_cast<uint8_t>(h.size() - 2);
    for (size_t i = 2; i < h.size(); ++i)
        h[1] = static_cast<uint8_t>(h[1] + h[i]);
    h.insert(h.end(), data.begin(), data.end());
    h.push_back(0);
    return h;
}

// A tar of one member, a ustar header with its checksum, for the
// collection's target.
Bytes storedTar(const std::string& name, const Bytes& data)
{
    Bytes h(512, 0);
    const auto put = [&h](size_t at, const std::string& text) {
        std::copy(text.begin(), text.end(), h.begin() + static_cast<std::ptrdiff_t>(at));
    };
    const auto octal = [](uint64_t value, int digits) {
        std::string text(static_cast<size_t>(digits), '0');
        for (int i = digits - 1; i >= 0 && value != 0; --i, value >>= 3)
            text[static_cast<size_t>(i)] = static_cast<char>('0' + (value & 7));
        return text;
    };
    put(0, name);
    put(100, "0000644");
    put(108, "0000000");
    put(116, "0000000");
    put(124, octal(data.size(), 11));
    put(136, octal(1735689600, 11));
    put(156, "0");
    put(257, std::string("ustar\0" "00", 8));
    uint32_t sum = 0;
    for (size_t i = 0; i < h.size(); ++i)
        sum += i >= 148 && i < 156 ? uint32_t{' '} : h[i];
    put(148, octal(sum, 6) + std::string("\0 ", 2));
    h.insert(h.end(), data.begin(), data.end());
    h.resize((h.size() + 511) / 512 * 512 + 1024, 0);
    return h;
}

std::vector<std::pair<std::string, Bytes>> seeds()
{
    std::vector<std::pair<std::string, Bytes>> out;
    const Bytes sample = imagebuilder::sampleDisk().bytes();
    out.emplace_back("sample", sample);

    Disk chains = smallDisk();
    link(chains, 1, 0x27);
    link(chains, 0x27, 0xF3);  // a chain of two
    link(chains, 2, 0xA0);     // invalid link
    link(chains, 3, 0x28);
    link(chains, 0x28, 0x03);  // a loop
    link(chains, 4, 0xF0);     // an end mark with no sectors
    link(chains, 5, 0x29);     // into an empty cluster
    link(chains, 6, 0xFF);
    link(chains, 7, 0x30);     // to a cluster on a missing track
    out.emplace_back("chains", chains.bytes());

    Disk second = smallDisk();
    second.name = "SECOND";
    second.mediaType = 0x10;
    out.emplace_back("three-disks", imagebuilder::concat({chains.bytes(), second.bytes(), sample}));

    for (const imagebuilder::NamedImage& image : imagebuilder::malformedImages(chains))
        out.emplace_back(image.name, image.bytes);
    for (const imagebuilder::NamedDisk& other : imagebuilder::otherLayouts())
        out.emplace_back(other.name, other.disk.bytes());
    const Bytes lha = storedLha("\x83\x5C.d88", chains.bytes());  // a Shift_JIS name with a 5C trail byte
    out.emplace_back("archive-lha", lha);
    out.emplace_back("archive-lha-nested", storedLha("inner.lzh", lha));
    out.emplace_back("archive-tar", storedTar("\x83\x5C.d88", chains.bytes()));
    out.emplace_back("archive-tar-nested", storedTar("inner.lzh", lha));
    out.emplace_back("short", Bytes(100, 0x41));
    out.emplace_back("empty", Bytes());
#ifdef D88_PATCH_SEEDS
    // The sample translated: 001 of the same length, 003 grown in its
    // chain, 008 into free clusters; and a sector of track 0 changed.
    Disk edited = imagebuilder::sampleDisk();
    imagebuilder::placeFile(edited, {0x01}, Bytes(254, 'T'));
    imagebuilder::placeFile(edited, {0x03, 0x2A}, Bytes(3000, 'L'));
    imagebuilder::placeFile(edited, {0x08, 0x27, 0x28}, Bytes(5000, 'S'));
    edited.tracks[0][0].data.assign(edited.tracks[0][0].data.size(), 0xC3);
    d88::D88Image from;
    d88::D88Image to;
    from.openBytes(sample);
    to.openBytes(edited.bytes());
    const d88::PatchMade made = d88::makePatch(from, 0, to, 0);
    if (made.made()) {
        const Bytes file = d88::writePatch(made.patch);
        const Bytes body = d88::patchBody(made.patch);
        Bytes seed = {0};
        seed.insert(seed.end(), file.begin(), file.end());
        out.emplace_back("patch-file", seed);
        seed = {1};
        seed.insert(seed.end(), body.begin(), body.end());
        out.emplace_back("patch-body", seed);
    }
#endif
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus DIRECTORY\n");
        return 2;
    }
    for (const auto& [name, bytes] : seeds()) {
        const std::string path = std::string(argv[1]) + "/" + name + ".d88";
        if (!imagebuilder::writeFile(path, bytes)) {
            std::fprintf(stderr, "make_corpus: can't write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
