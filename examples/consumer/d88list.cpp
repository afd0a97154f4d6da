// d88list -- lists the disks of a D88 image, reads every sector they hold and
// counts the files of each, using nothing but the interfaces of the installed
// reader and files libraries.
//
//     d88list IMAGE

#include <d88/d88image.h>
#include <d88/files.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: d88list IMAGE\n");
        return 2;
    }
    d88::D88Image image;
    if (!image.open(argv[1])) {
        std::fprintf(stderr, "d88list: can't open %s\n", argv[1]);
        return 1;
    }
    for (int32_t disk = 0; disk < image.diskCount(); ++disk) {
        if (!image.selectDisk(disk))
            continue;
        long sectors = 0;
        long bytes = 0;
        for (int32_t track = 0; track < d88::kTrackCount; ++track) {
            uint8_t ids[4 * 256];
            const int32_t listed = image.readSectorIds(track, ids, sizeof ids);
            for (int32_t i = 0; i < listed; i += 4) {
                static uint8_t data[65536];
                bytes += image.readSector(track, ids[i], ids[i + 1], ids[i + 2], ids[i + 3],
                                          data, sizeof data);
                ++sectors;
            }
        }
        std::printf("disk %d \"%s\" media 0x%02X: %ld sectors, %ld bytes", static_cast<int>(disk),
                    image.diskName(), static_cast<unsigned>(image.mediaType()), sectors, bytes);
        long fileBytes = 0;
        const std::vector<d88::DiskFile> files = d88::extractFiles(image, disk);
        for (const d88::DiskFile& file : files)
            fileBytes += static_cast<long>(file.bytes.size());
        std::printf(", %zu files of %ld bytes\n", files.size(), fileBytes);
    }
    return 0;
}
