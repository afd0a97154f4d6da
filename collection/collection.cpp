// collection.cpp -- see d88/collection.h: the facts of a disk, the walk over
// the paths given, and the reading of one input.

#include "d88/collection.h"
#include "read_whole.h"

#include "collection/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <system_error>

namespace d88 {

namespace {

// The walk below one directory, at depth levels under the path given, with
// the directories being walked (the path given first) in open.
void walk(const std::string& shown, const std::filesystem::path& directory, int32_t depth,
          std::vector<std::filesystem::path>& open, std::vector<Input>& out)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // The error_code overload turns a failure into a value, so a directory that can't be listed
    // becomes one input of its own and the walk of its siblings goes on.
    fs::directory_iterator entries(directory, error);
    if (error) {
        out.push_back({shown, directory, Problem::CantOpen, error.value()});
        return;
    }
    std::vector<fs::path> names;
    // increment(error) stands in for ++, which would throw on a failure. The test after the loop
    // sees the error whether the break or the end iterator stopped it.
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error)
            break;
        names.push_back(entries->path());
    }
    // A listing that breaks off gives up the names it had: the directory is then one input with
    // CantRead, never a part of its entries.
    if (error) {
        out.push_back({shown, directory, Problem::CantRead, error.value()});
        return;
    }
    if (names.empty()) {
        out.push_back({shown, directory, Problem::Empty, 0});
        return;
    }
    // The file system hands entries over in no set order; sorting them is what makes two walks of
    // the same tree give the same inputs.
    std::sort(names.begin(), names.end(),
              [](const fs::path& a, const fs::path& b) { return walkBefore(a.filename().u8string(), b.filename().u8string()); });
    for (const fs::path& path : names) {
        // A '/' is added only where shown doesn't end in one: "disks" and "disks/" both give
        // "disks/a.d88". Only the entry's name is escaped here, since shown was escaped already
        // and a second pass could change its backslashes.
        const std::string child = shown + (shown.empty() || shown.back() == '/' ? "" : "/") +
                                  escapedText(path.filename().u8string());
        // status follows symbolic links, so a link to a directory is walked like a directory,
        // which is why loops have to be looked for below.
        const fs::file_status status = fs::status(path, error);
        if (error) {
            out.push_back({child, path, Problem::CantOpen, error.value()});
        } else if (fs::is_directory(status)) {
            // equivalent compares the directories themselves, not their names, so a link back to
            // one is found under any name. A comparison that fails counts as no loop.
            bool loop = false;
            for (const fs::path& walked : open)
                loop = loop || fs::equivalent(walked, path, error);
            if (loop)
                out.push_back({child, path, Problem::Loop, 0});
            else if (walkTooDeep(depth + 1))
                out.push_back({child, path, Problem::TooDeep, 0});
            else {
                // open is a stack of the directories from the path given down to this one. The pop
                // after the walk keeps siblings out of it, so a directory reached by two links
                // side by side is walked twice and is no loop.
                open.push_back(path);
                walk(child, path, depth + 1, open, out);
                open.pop_back();
            }
        } else if (fs::is_regular_file(status)) {
            out.push_back({child, path, Problem::None, 0});
        } else {
            out.push_back({child, path, Problem::NotAFile, 0});
        }
    }
}

}  // namespace

// Reads until the data ends, without asking for a size first, so a path that has none to give (a
// FIFO) can be read too. It appends to bytes, which should come in empty; error is set only for
// CantOpen and CantRead.
Problem readWhole(const std::filesystem::path& path, std::vector<uint8_t>& bytes, int* error, int64_t largest)
{
    // Cleared so that a value left by an earlier call isn't reported for this file; where the
    // library sets none, ENOENT or EIO stands in.
    errno = 0;
#ifdef _WIN32
    FILE* file = _wfopen(path.c_str(), L"rb");
#else
    FILE* file = std::fopen(path.c_str(), "rb");
#endif
    if (file == nullptr) {
        *error = errno != 0 ? errno : ENOENT;
        return Problem::CantOpen;
    }
    constexpr size_t kChunk = 1 << 20;
    Problem problem = Problem::None;
    for (;;) {
        const size_t have = bytes.size();
        if (static_cast<int64_t>(have) > largest) {
            problem = Problem::TooLarge;
            break;
        }
        // Room for a whole chunk is made, then cut back to what arrived. A file of 2.5 MiB takes
        // three reads, the last one short; one of exactly 1 MiB takes a second read of 0 bytes.
        bytes.resize(have + kChunk);
        const size_t got = std::fread(bytes.data() + have, 1, kChunk, file);
        bytes.resize(have + got);
        // A short read means the end of the file or a failure, and only ferror tells which.
        if (got < kChunk) {
            if (std::ferror(file) != 0) {
                *error = errno != 0 ? errno : EIO;
                problem = Problem::CantRead;
            }
            break;
        }
    }
    std::fclose(file);  // read only: nothing to lose
    // Assigning a new vector gives the memory back, where clear() would keep the capacity.
    if (problem != Problem::None)
        bytes = std::vector<uint8_t>();
    return problem;
}

const char* name(Problem problem)
{
    switch (problem) {
    case Problem::None: return "none";
    case Problem::CantOpen: return "cant_open";
    case Problem::CantRead: return "cant_read";
    case Problem::NotAFile: return "not_a_file";
    case Problem::Loop: return "loop";
    case Problem::TooDeep: return "too_deep";
    case Problem::TooLarge: return "too_large";
    case Problem::NotImage: return "not_image";
    case Problem::Archive: return "archive";
    case Problem::NestedTooDeep: return "nested_too_deep";
    case Problem::UnsafeName: return "unsafe_name";
    case Problem::Ratio: return "ratio";
    case Problem::Empty: return "empty";
    case Problem::TooMuch: return "too_much";
    case Problem::TooMany: return "too_many";
    case Problem::OutOfMemory: return "out_of_memory";
    }
    return "?";
}

std::vector<DiskFacts> diskFacts(D88Image& image)
{
    std::vector<DiskFacts> disks;
    TrackReader reader(image);
    for (int32_t d = 0; d < image.diskCount(); ++d) {
        DiskFacts disk;
        disk.index = d;
        // A disk that can't be selected is still pushed, so a disk's place in the list stays equal
        // to its index.
        if (!image.selectDisk(d)) {
            disks.push_back(disk);
            continue;
        }
        disk.readable = true;
        disk.layout = judgeLayout(image, d, reader);
        disk.size = image.diskSize();
        disk.name = image.diskName();
        disk.mediaType = image.mediaType();
        for (int32_t t = 0; t < kTrackCount; ++t)
            disk.tracks += reader.summary(t) != nullptr ? 1 : 0;
        const DiskChains chains = mapChains(image, d);
        disk.files = static_cast<int32_t>(chains.files.size());
        // A file whose chain is broken still counts in files and bytes: lengths 3000 and 5000, the
        // second without an end mark, give files 2, bytes 8000, broken 1.
        for (const FileChain& file : chains.files) {
            disk.bytes += file.length;
            disk.broken += file.end.kind != LinkKind::EndMark ? 1 : 0;
        }
        disk.shared = static_cast<int32_t>(sharedClusters(chains).size());
        disks.push_back(disk);
    }
    return disks;
}

std::vector<Input> findInputs(const std::vector<GivenPath>& paths)
{
    std::vector<Input> inputs;
    for (const GivenPath& given : paths) {
        std::error_code error;
        const std::string shown = escapedText(given.shown);
        // A path that doesn't exist is no directory either, so it becomes a plain input and its
        // failure shows when readWhole opens it.
        if (std::filesystem::is_directory(given.path, error)) {
            std::vector<std::filesystem::path> open = {given.path};
            walk(shown, given.path, 0, open, inputs);
        } else {
            inputs.push_back({shown, given.path, Problem::None, 0});
        }
    }
    return inputs;
}

std::vector<Result> bytesResults(const std::string& shown, const uint8_t* bytes, size_t count, int32_t level,
                                 bool prints, const ArchiveBounds& bounds, Spent* outer)
{
    if (archivesRead() && isArchive(signatureKind(bytes, count))) {
        std::vector<Result> members = archiveResults(shown, bytes, count, level, prints, bounds, outer);
        // One Archive result under the archive's own name, not a member's, means it never opened.
        // Since a D88 image starts with its disk's name, that name may happen to look like a
        // signature; such bytes go on to be read as an image.
        const bool unopened = members.size() == 1 && members[0].problem == Problem::Archive && members[0].shown == shown;
        if (!unopened || !lookOf(bytes, count, static_cast<int64_t>(count)).d88())
            return members;
    }
    Result result;
    result.shown = shown;
    result.size = static_cast<int64_t>(count);
    D88Image image;
    image.openView(bytes, count);
    result.look = image.look();
    if (!result.look.d88()) {
        result.problem = Problem::NotImage;
    } else {
        result.disks = diskFacts(image);
        result.printed = prints;
        if (prints)
            result.print = fingerprintOf(bytes, count);
    }
    return {result};
}

std::vector<Result> readInput(const Input& input, bool prints, const ArchiveBounds& bounds)
{
    Result failed;
    failed.shown = input.shown;
    failed.problem = input.problem;
    failed.error = input.error;
    // Problems met by the walk pass straight through, with no attempt to open the path.
    if (input.problem != Problem::None)
        return {failed};
    // Every allocation of the reading (the file's bytes, a member's buffer,
    // the results) may fail: the one place where that becomes a result.
    try {
        std::vector<uint8_t> bytes;
        failed.problem = readWhole(input.path, bytes, &failed.error);
        if (failed.problem != Problem::None)
            return {failed};
        // bytes is only lent to the call, so it has to live until the results are made.
        return bytesResults(input.shown, bytes.data(), bytes.size(), 0, prints, bounds);
    } catch (const std::bad_alloc&) {
        // readWhole has set problem to None by the time a later step throws, so it is set again
        // here; the results gathered so far are lost.
        failed.problem = Problem::OutOfMemory;
        failed.error = 0;
        return {failed};
    }
}

}  // namespace d88
