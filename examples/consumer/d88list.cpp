// d88list -- lists the disks of D88 images, reads every sector they hold and
// counts the files of each, with the layout verdict in words, using nothing
// but the interfaces of the installed reader, files and words libraries.
// Every image is read into one buffer and opened there.
//
//     d88list IMAGE...

#include <d88/d88image.h>
#include <d88/files.h>
#include <d88/words.h>

#include <cstdio>
#include <vector>

namespace {

// Reads the file at path into bytes; false when it can't be read.
bool readFile(const char* path, std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    bytes.clear();
    uint8_t piece[65536];
    size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0)
        bytes.insert(bytes.end(), piece, piece + got);
    const bool read = !std::ferror(file);
    std::fclose(file);
    return read;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: d88list IMAGE...\n");
        return 2;
    }
    const d88::Words words;
    std::vector<uint8_t> buffer;  // every image in turn
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        if (!readFile(argv[i], buffer)) {
            std::fprintf(stderr, "d88list: can't read %s\n", argv[i]);
            status = 1;
            continue;
        }
        d88::D88Image image;
        image.openView(buffer.data(), buffer.size());
        d88::TrackReader tracks(image);
        for (int32_t disk = 0; disk < image.diskCount(); ++disk) {
            if (!image.selectDisk(disk))
                continue;
            long sectors = 0;
            long bytes = 0;
            for (int32_t track = 0; track < d88::kTrackCount; ++track) {
                uint8_t ids[4 * 256];
                const int32_t listed = image.readSectorIds(track, ids, sizeof ids);
                for (int32_t k = 0; k < listed; k += 4) {
                    static uint8_t data[65536];
                    bytes += image.readSector(track, ids[k], ids[k + 1], ids[k + 2], ids[k + 3], data, sizeof data);
                    ++sectors;
                }
            }
            std::printf("disk %d \"%s\" media 0x%02X: %ld sectors, %ld bytes", static_cast<int>(disk),
                        image.diskName(), static_cast<unsigned>(image.mediaType()), sectors, bytes);
            long fileBytes = 0;
            const std::vector<d88::DiskFile> files = d88::extractFiles(image, disk);
            for (const d88::DiskFile& file : files)
                fileBytes += static_cast<long>(file.bytes.size());
            const d88::Layout layout = d88::judgeLayout(image, disk, tracks);
            std::printf(", %zu files of %ld bytes; layout: %s\n", files.size(), fileBytes,
                        words.layoutVerdict(layout).c_str());
        }
    }
    return status;
}
