// new_image.cpp -- see new_image.h.

#include "common/new_image.h"

#include "common/complain.h"
#include "common/paths.h"
#include "common/new_file.h"
#include "d88/d88image.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

using namespace d88;

namespace tool {

namespace {

// Copies the file at from to the open stream out; "" or what failed.
std::string copyFile(const std::filesystem::path& from, FILE* out, const Words& words)
{
    FILE* in = openFile(from, "rb");
    if (in == nullptr)
        return words(Say::CantReadImageAgain, {reason(errno)});
    // The copy goes through a 64 KiB buffer, so an image of 100000 bytes takes reads of 65536 and
    // 34464 bytes, then one of 0 that ends the loop.
    std::vector<uint8_t> piece(size_t{1} << 16);
    size_t got = 0;
    bool written = true;
    // A short write ends the loop before another read is tried, so that read can't overwrite the
    // errno the write left.
    while (written && (got = std::fread(piece.data(), 1, piece.size(), in)) > 0)
        written = std::fwrite(piece.data(), 1, got, out) == got;
    // Both are taken before fclose, which may change errno and after which the stream can't be
    // asked for its error flag.
    const int error = errno;
    const bool read = !std::ferror(in);
    std::fclose(in);
    if (!read)
        return words(Say::CantReadImageAgain, {reason(error)});
    if (!written)
        return words(Say::CantWriteWhy, {reason(error)});
    return "";
}

// Puts the patches' bytes into the copy out, where the reader found each
// sector written; "" or what failed.
std::string applyPatches(const NewImage& job, FILE* out, const Words& words)
{
    // Tested before job.patches is dereferenced: the pointer may be null only when refused is set.
    if (!job.refused.empty())
        return job.refused;
    // Each position counts from the start of the file, so it doesn't matter that copyFile left the
    // stream at its end. Where patches overlap, the later one wins.
    for (const Patch& patch : *job.patches)
        if (std::fseek(out, static_cast<long>(patch.position), SEEK_SET) != 0 ||
            std::fwrite(patch.bytes.data(), 1, patch.bytes.size(), out) != patch.bytes.size())
            return words(Say::CantWriteWhy, {reason(errno)});
    return "";
}

// Reads the new image back and checks it with the caller's check; "" or
// what failed.
std::string verify(const std::filesystem::path& written, const NewImage& job, const Words& words)
{
    D88Image image;
    if (!image.open(written.u8string().c_str()))
        return words.checkFailure({CheckKind::Unreadable, 0});
    const std::string failure = job.check(image);
    // Looked at after the check has run, because the check does the reading. A read error takes
    // precedence over the check's own sentence, which would then rest on data that never arrived.
    if (image.readError() != 0)
        return words(Say::CheckUnreadableWhy, {reason(image.readError())});
    return failure;
}

// The new file, written whole and checked: "" or what failed.
std::string writeTemporary(const NewImage& job, NewFile& file, const Words& words)
{
    std::string failure = copyFile(job.image, file.stream(), words);
    if (failure.empty())
        failure = applyPatches(job, file.stream(), words);
    // verify opens the file a second time by its path and would miss bytes still in this stream's
    // buffer. The stream has to stay open meanwhile, since the path of an unnamed file goes
    // through its descriptor.
    if (failure.empty() && std::fflush(file.stream()) != 0)
        failure = words(Say::CantWriteWhy, {reason(errno)});
    if (failure.empty())
        failure = verify(file.readPath(), job, words);
    return failure;
}

}  // namespace

Written writeImage(const NewImage& job, const Words& words)
{
    Written result;
    NewFile file;  // discarded on every way out but a kept one
    if (!file.create(job.output, job.program)) {
        result.failure = words(Say::CantCreateTemporary, {job.outputName, file.name().u8string(), reason(errno)});
        return result;
    }
    result.failure = writeTemporary(job, file, words);
    if (!result.failure.empty())
        return result;
    std::string why;
    // keep() fills why for each result but Lasting and Exists, so the Exists case builds its
    // sentence from the output's name alone.
    switch (file.keep(job.force, &why)) {
    case NewFile::Kept::Lasting:
        result.renamed = true;
        break;
    case NewFile::Kept::NotSynced:
        result.renamed = true;
        result.failure = words(Say::CantSyncDirectory, {why});
        break;
    case NewFile::Kept::Exists:
        result.failure = words(Say::AppearedMeanwhile, {job.outputName});
        break;
    case NewFile::Kept::NotWritten:
        result.failure = words(Say::CantWriteWhy, {why});
        break;
    case NewFile::Kept::No:
        result.failure = words(Say::CantRename, {job.outputName, why});
        break;
    }
    return result;
}

bool openImageFile(const char* program, const char* path, D88Image& image, const Words& words)
{
    std::error_code error;
    // Cleared so that an older error isn't reported here. For a directory the status call
    // succeeds, open() is skipped and errno stays 0, which gives "not a file".
    errno = 0;
    if (std::filesystem::is_regular_file(argumentPath(path), error) && image.open(path))
        return true;
    const std::string why = image.readError() != 0 ? reason(image.readError())
                            : errno != 0           ? reason(errno)
                                                   : words(Say::NotAFile);
    complain(program, words(Say::CantRead, {path, why}));
    return false;
}

int writeAndSay(const NewImage& job, const Words& words)
{
    const Written written = writeImage(job, words);
    // Has to come before the plain failure test, which would otherwise say that nothing was
    // written although OUTPUT is in place.
    if (!written.failure.empty() && written.renamed) {
        complain(job.program, words(Say::WroteBut, {job.outputName, written.failure}));
        return 1;
    }
    if (!written.failure.empty()) {
        complain(job.program, words(Say::FailedNothingWritten, {written.failure}));
        return 1;
    }
    complain(job.program, words(Say::Wrote, {job.outputName}));
    return 0;
}

}  // namespace tool
