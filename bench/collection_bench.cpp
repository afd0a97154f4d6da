// collection_bench -- d88info over a whole collection, measured and printed
// (never asserted): 2,000 generated images (bench/batch.h: plain 2D disks,
// sets of two, 40 tracks, other layouts, images cut short) in a directory,
// read by one `d88info --json` process per image, four at a time
// (xargs -P4), and by one `d88info --format=jsonl` run on 1 and on 4
// threads, with and without --hashes; then the same images in one deflate zip, read by d88info and by
// libarchive alone (every member's bytes, nothing else), on one thread.
//
//     d88-collection-bench [IMAGES] [DIRECTORY]

#include "batch.h"
#include "image_builder.h"

#include <archive.h>
#include <archive_entry.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Wall-clock seconds of one command run through the shell, so the start of the shell and of every
// process it launches is part of the figure. The time is returned whether or not the command
// succeeded.
double secondsOf(const std::string& command)
{
    const auto start = std::chrono::steady_clock::now();
    // A non-zero status is reported only for commands without "--format"; the runs with it are
    // timed in silence. The xargs run passes "--json" instead, so its failures do reach stderr.
    if (std::system(command.c_str()) != 0 && command.find("--format") == std::string::npos)
        std::fprintf(stderr, "collection_bench: '%s' failed\n", command.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The write callback libarchive calls with each finished block. `data` is the pointer given to
// archive_write_open, here the vector that collects the zip; returning the full length tells
// libarchive that the whole block was taken.
la_ssize_t appendTo(archive*, void* data, const void* buffer, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(data);
    out->insert(out->end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + length);
    return static_cast<la_ssize_t>(length);
}

// Every member's bytes read by libarchive alone: the floor of any reader of
// the zip. Returns the seconds.
double libarchiveAlone(const std::vector<uint8_t>& zip, int64_t* bytes)
{
    // The clock starts before the reader is set up, so opening the archive counts too.
    const auto start = std::chrono::steady_clock::now();
    archive* reader = archive_read_new();
    archive_read_support_format_zip(reader);
    archive_read_open_memory(reader, zip.data(), zip.size());
    archive_entry* entry = nullptr;
    std::vector<uint8_t> buffer(1 << 16);
    // Anything but ARCHIVE_OK ends the loop, the end of the archive included. The sizes are added
    // to *bytes without resetting it, so the caller starts it at 0.
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK)
        for (la_ssize_t got; (got = archive_read_data(reader, buffer.data(), buffer.size())) > 0;)
            *bytes += got;
    archive_read_free(reader);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::filesystem::path dir = argc > 2 ? argv[2] : "collection-bench";
    const std::string info = D88INFO_PATH;
    // Clears what an earlier run left: after 2,000 images, a run of 500 would otherwise still find
    // 1,500 old ones in the directory and count them.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "images");
    const std::vector<imagebuilder::Bytes> images = batch::collection(count);
    std::vector<uint8_t> zip;
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    // Keeps libarchive from padding the last block to its full block size, which would add
    // trailing bytes to the zip and to its printed size.
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open(writer, &zip, nullptr, appendTo, nullptr);
    int64_t total = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        char name[32];
        // Zero-padded to five digits, so image 7 is 00007.d88 and names sort in index order up to
        // 99999.
        std::snprintf(name, sizeof name, "%05zu.d88", i);
        imagebuilder::writeFile((dir / "images" / name).string(), images[i]);
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name);
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The size has to be set before the header is written, as the data that follows is held to
        // it.
        archive_entry_set_size(entry, static_cast<la_int64_t>(images[i].size()));
        archive_write_header(writer, entry);
        archive_write_data(writer, images[i].data(), images[i].size());
        archive_entry_free(entry);
        total += static_cast<int64_t>(images[i].size());
    }
    // Closing writes the zip's central directory through appendTo, so `zip` is complete only from
    // here on.
    archive_write_close(writer);
    archive_write_free(writer);
    imagebuilder::writeFile((dir / "images.zip").string(), zip);
    // The zip and the JSON lines lie beside this directory, not in it, so the runs over the images
    // don't pick them up.
    const std::string images_dir = (dir / "images").string();
    const std::string lines = (dir / "lines.jsonl").string();

    secondsOf(info + " --format=jsonl " + images_dir + " > " + lines);  // warms the page cache, counts the disks
    int64_t disks = 0;
    if (FILE* file = std::fopen(lines.c_str(), "r")) {
        char line[4096];
        // Counted from the output because images and disks differ in number: of every 20 images, 3
        // hold two disks and 1 is cut short.
        while (std::fgets(line, sizeof line, file) != nullptr)
            disks += std::string(line).find("\"disk\": ") != std::string::npos ? 1 : 0;
        std::fclose(file);
    }
    std::printf("collection: %d images, %lld disks, %.1f MiB; zip %.1f MiB\n", count,
                static_cast<long long>(disks), static_cast<double>(total) / 1048576.0,
                static_cast<double>(zip.size()) / 1048576.0);
    const double xargs = secondsOf("find " + images_dir + " -name '*.d88' -print0 | xargs -0 -n1 -P4 " + info +
                                   " --json > /dev/null");
    const double one = secondsOf(info + " --format=jsonl --jobs=1 " + images_dir + " > /dev/null");
    const double four = secondsOf(info + " --format=jsonl --jobs=4 " + images_dir + " > /dev/null");
    const double all = secondsOf(info + " --format=jsonl " + images_dir + " > /dev/null");
    const double hashedOne = secondsOf(info + " --format=jsonl --hashes --jobs=1 " + images_dir + " > /dev/null");
    const double hashedFour = secondsOf(info + " --format=jsonl --hashes --jobs=4 " + images_dir + " > /dev/null");
    // Every run reads the same images, so one disk count serves all: 2,300 disks in 0.5 s is 4,600
    // disks/s.
    const auto rate = [&](double s) { return static_cast<double>(disks) / s; };
    std::printf("xargs -P4 d88info --json:      %7.3f s  %9.0f disks/s\n", xargs, rate(xargs));
    std::printf("d88info --format --jobs=1:     %7.3f s  %9.0f disks/s\n", one, rate(one));
    // Here the other run's time is on top, so higher is faster: 3.0 s against 0.5 s prints 6.0x.
    std::printf("d88info --format --jobs=4:     %7.3f s  %9.0f disks/s  (%.1fx xargs -P4)\n", four, rate(four),
                xargs / four);
    std::printf("d88info --format (all cores):  %7.3f s  %9.0f disks/s\n", all, rate(all));
    // With hashes over without, so higher is slower: 0.6 s against 0.5 s prints 1.2x.
    std::printf("d88info --format --hashes -j1: %7.3f s  %9.0f disks/s  (%.1fx without)\n", hashedOne,
                rate(hashedOne), hashedOne / one);
    std::printf("d88info --format --hashes -j4: %7.3f s  %9.0f disks/s  (%.1fx without)\n", hashedFour,
                rate(hashedFour), hashedFour / four);
    int64_t bytes = 0;
    const double alone = libarchiveAlone(zip, &bytes);
    const double zipped = secondsOf(info + " --format=jsonl " + (dir / "images.zip").string() + " > /dev/null");
    std::printf("libarchive alone, the zip:     %7.3f s  (%lld bytes)\n", alone, static_cast<long long>(bytes));
    // The ratio also carries the start of a shell and a process, which libarchiveAlone, running
    // inside this one, doesn't pay.
    std::printf("d88info --format, the zip:     %7.3f s  %9.0f disks/s  (%.2fx libarchive alone)\n", zipped,
                rate(zipped), zipped / alone);
    return 0;
}
