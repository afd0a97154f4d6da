// new_image.cpp -- see new_image.h.

#include "common/new_image.h"

#include "common/complain.h"
#include "common/paths.h"
#include "common/replace.h"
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
    // The stream out stays open and belongs to the caller; in is closed here on every path once it
    // has been opened.
    FILE* in = openFile(from, "rb");
    if (in == nullptr)
        return words(Say::CantReadImageAgain, {reason(errno)});
    std::vector<uint8_t> piece(size_t{1} << 16);
    size_t got = 0;
    bool written = true;
    // A short write clears written, and the condition tests that before reading again, so errno
    // still belongs to the failed write when the loop ends.
    while (written && (got = std::fread(piece.data(), 1, piece.size(), in)) > 0)
        written = std::fwrite(piece.data(), 1, got, out) == got;
    // Saved at once, because closing the input may change errno before the message is made.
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
    // A refusal is reported after the copy has succeeded, so a failure to copy is the one named
    // when both apply. It also means job.patches is not dereferenced for a refused plan; otherwise
    // it must not be null.
    if (!job.refused.empty())
        return job.refused;
    // Each position is an offset from the start of the file. The patches go in list order, so
    // where two overlap the later one's bytes stay.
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
    // Opens the temporary file by its path, so out must have been closed first: bytes still in its
    // buffer would not be seen here.
    D88Image image;
    if (!image.open(written.u8string().c_str()))
        return words.checkFailure({CheckKind::Unreadable, 0});
    // The check does the reading, so readError is looked at after it. A read error takes the place
    // of whatever the check found, since data that could not be read would make its verdict
    // misleading. job.check must be set, as calling an empty std::function throws.
    const std::string failure = job.check(image);
    if (image.readError() != 0)
        return words(Say::CheckUnreadableWhy, {reason(image.readError())});
    return failure;
}

// The temporary file, written whole and checked: "" or what failed.
std::string writeTemporary(const NewImage& job, FILE* out, const std::filesystem::path& temporary,
                           const Words& words)
{
    // Takes over out and closes it whatever happens. Each step runs only while failure is empty,
    // so the first thing that went wrong is what the user is told.
    std::string failure = copyFile(job.image, out, words);
    if (failure.empty())
        failure = applyPatches(job, out, words);
    if (failure.empty() && !syncFile(out))
        failure = words(Say::CantWriteWhy, {reason(errno)});
    // Closed even after a failure, so the stream does not leak. A failed close is reported only
    // when nothing failed earlier, and it keeps the file from being verified and renamed.
    const bool closed = std::fclose(out) == 0;
    if (failure.empty() && !closed)
        failure = words(Say::CantWriteWhy, {reason(errno)});
    if (failure.empty())
        failure = verify(temporary, job, words);
    return failure;
}

}  // namespace

Written writeImage(const NewImage& job, const Words& words)
{
    Written result;
    std::filesystem::path temporary;
    FILE* out = createTemporary(job.output, job.program, &temporary);
    if (out == nullptr) {
        // Nothing was created, so there is no temporary file to remove on this path.
        result.failure = words(Say::CantCreateTemporary, {job.outputName, temporary.u8string(), reason(errno)});
        return result;
    }
    result.failure = writeTemporary(job, out, temporary, words);
    // Looked at as late as possible, because something may have appeared at the output path during
    // the copy and the check. The rename would replace it without asking; job.force allows that.
    if (result.failure.empty() && !job.force && entryExists(job.output))
        result.failure = words(Say::AppearedMeanwhile, {job.outputName});
    if (result.failure.empty()) {
        std::string why;
        switch (renameLasting(temporary, job.output, &why)) {
        case Renamed::Lasting:
            result.renamed = true;
            break;
        // The output is already in place here, so renamed is true together with a failure text.
        // Callers need both fields to tell this case from one where nothing was written.
        case Renamed::NotSynced:
            result.renamed = true;
            result.failure = words(Say::CantSyncDirectory, {why});
            break;
        case Renamed::No:
            result.failure = words(Say::CantRename, {job.outputName, why});
            break;
        }
    }
    std::error_code ignored;
    // After a rename the temporary name is gone, so removal applies only when it did not happen.
    // Its own error is dropped to keep the failure already recorded.
    if (!result.failure.empty() && !result.renamed)
        std::filesystem::remove(temporary, ignored);
    return result;
}

bool openImageFile(const char* program, const char* path, D88Image& image, const Words& words)
{
    std::error_code error;
    // Cleared so that a value left by some earlier call is not given as the reason below.
    errno = 0;
    if (std::filesystem::is_regular_file(argumentPath(path), error) && image.open(path))
        return true;
    // The image's own read error comes first, then errno. With neither set, as for a directory
    // that was examined without trouble, the words are that it is not a file.
    const std::string why = image.readError() != 0 ? reason(image.readError())
                            : errno != 0           ? reason(errno)
                                                   : words(Say::NotAFile);
    complain(program, words(Say::CantRead, {path, why}));
    return false;
}

int writeAndSay(const NewImage& job, const Words& words)
{
    const Written written = writeImage(job, words);
    // A failure with renamed set must be handled before the general case, which would say that
    // nothing was written.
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
