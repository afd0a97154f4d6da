// archive.cpp -- the members of an archive, read through libarchive from
// memory: zip, LHA, cabinet and 7z archives, and gzip data (one member).
// Nothing is written anywhere.
//
// Names. zip, LHA and cabinet names without a Unicode flag are Shift_JIS
// bytes in the collections this reads: the per-format option
// hdrcharset=CP932 makes libarchive decode them (a zip name with the UTF-8
// flag, a cabinet name with the UTF attribute, stays UTF-8). 7z names are
// UTF-16 (the option is refused for 7z, and not given). A gzip member's
// name is the FNAME of the gzip header, its bytes decoded here with the
// project's table (cp932ToUtf8), or the archive's name without ".gz". The
// conversions need a UTF-8 LC_CTYPE (under the C locale a name that is not
// ASCII comes back NULL): each thread reading an archive uses a C.UTF-8
// locale of its own (uselocale), the process's locale is left as it is.
//
// Refused, with a result each: a member larger than kLargestInput, one
// that expands more than kLargestRatio times the bytes of the archive read
// for it (once it is past kRatioFloor bytes), a name with a ".." part, an
// absolute path (leading '/' or '\', a drive letter), a control character;
// an archive inside an archive inside an archive.

#include "collection/archive.h"

#include "d88/words.h"

#include <archive.h>
#include <archive_entry.h>

#include <clocale>
#include <cstring>
#include <locale.h>

namespace d88 {

namespace {

// Members of at most this many bytes are never refused for their ratio:
// a blank disk image compresses a thousandfold.
constexpr int64_t kRatioFloor = int64_t{16} << 20;

// The thread's locale while an archive is read: C.UTF-8, set back after.
class Utf8Locale {
public:
    Utf8Locale()
    {
        utf8_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (utf8_ != static_cast<locale_t>(0))
            old_ = uselocale(utf8_);
    }
    ~Utf8Locale()
    {
        if (utf8_ != static_cast<locale_t>(0)) {
            uselocale(old_);
            freelocale(utf8_);
        }
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t utf8_ = static_cast<locale_t>(0);
    locale_t old_ = static_cast<locale_t>(0);
};

// The name in a gzip header (FNAME), as UTF-8; "" when it has none.
std::string gzipName(const std::vector<uint8_t>& bytes)
{
    constexpr uint8_t kExtra = 0x04, kName = 0x08;
    if (bytes.size() < 10 || (bytes[3] & kName) == 0)
        return "";
    size_t at = 10;
    if ((bytes[3] & kExtra) != 0) {
        if (at + 2 > bytes.size())
            return "";
        at += 2 + size_t{bytes[at]} + size_t{bytes[at + 1]} * 256;
    }
    std::string name;
    for (; at < bytes.size() && bytes[at] != 0 && name.size() < 4096; ++at)
        name += static_cast<char>(bytes[at]);
    return cp932ToUtf8(name);
}

// What is unsafe in a member's name, or false.
bool unsafeName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':'))
        return true;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            if (name.compare(start, i - start, "..") == 0)
                return true;
            start = i + 1;
        }
    }
    return false;
}

Result failure(const std::string& shown, Problem problem, const std::string& detail = "")
{
    Result result;
    result.shown = shown;
    result.problem = problem;
    result.detail = detail;
    return result;
}

std::string errorText(archive* reader)
{
    const char* text = archive_error_string(reader);
    return text != nullptr ? text : "no reason given";
}

// Sets up reader for an archive of kind; false when it can't be.
bool supportKind(archive* reader, ImageKind kind)
{
    int status = ARCHIVE_OK;
    switch (kind) {
    case ImageKind::Zip:
        status = archive_read_support_format_zip(reader);
        if (status == ARCHIVE_OK)
            status = archive_read_set_format_option(reader, "zip", "hdrcharset", "CP932");
        break;
    case ImageKind::Lha:
        status = archive_read_support_format_lha(reader);
        if (status == ARCHIVE_OK)
            status = archive_read_set_format_option(reader, "lha", "hdrcharset", "CP932");
        break;
    case ImageKind::Cabinet:
        status = archive_read_support_format_cab(reader);
        if (status == ARCHIVE_OK)
            status = archive_read_set_format_option(reader, "cab", "hdrcharset", "CP932");
        break;
    case ImageKind::SevenZip: status = archive_read_support_format_7zip(reader); break;
    case ImageKind::Gzip:
        status = archive_read_support_filter_gzip(reader);
        if (status == ARCHIVE_OK)
            status = archive_read_support_format_raw(reader);
        break;
    default: return false;
    }
    return status == ARCHIVE_OK;
}

// Reads the current member's data into bytes, refusing one too large or
// expanding too far. Returns the problem; detail holds libarchive's text.
Problem readMember(archive* reader, std::vector<uint8_t>& bytes, std::string* detail)
{
    const int64_t before = archive_filter_bytes(reader, -1);
    constexpr size_t kChunk = 1 << 16;
    for (;;) {
        const size_t have = bytes.size();
        bytes.resize(have + kChunk);
        const la_ssize_t got = archive_read_data(reader, bytes.data() + have, kChunk);
        if (got < 0) {
            bytes.clear();
            *detail = errorText(reader);
            return Problem::Archive;
        }
        bytes.resize(have + static_cast<size_t>(got));
        if (got == 0)
            return Problem::None;
        const auto size = static_cast<int64_t>(bytes.size());
        if (size > kLargestInput) {
            bytes.clear();
            return Problem::TooLarge;
        }
        const int64_t packed = archive_filter_bytes(reader, -1) - before;
        if (size > kRatioFloor && size / (packed > 0 ? packed : 1) > kLargestRatio) {
            bytes.clear();
            return Problem::Ratio;
        }
    }
}

}  // namespace

bool archivesRead()
{
    return true;
}

bool isArchive(ImageKind kind)
{
    return kind == ImageKind::Zip || kind == ImageKind::Lha || kind == ImageKind::Cabinet ||
           kind == ImageKind::SevenZip || kind == ImageKind::Gzip;
}

std::vector<Result> archiveResults(const std::string& shown, const std::vector<uint8_t>& bytes, int32_t level)
{
    if (level >= 2)
        return {failure(shown, Problem::NestedTooDeep)};
    const ImageKind kind = signatureKind(bytes.data(), bytes.size());
    const Utf8Locale locale;
    archive* reader = archive_read_new();
    if (reader == nullptr)
        return {failure(shown, Problem::Archive, "out of memory")};
    std::vector<Result> results;
    if (!supportKind(reader, kind) || archive_read_open_memory(reader, bytes.data(), bytes.size()) != ARCHIVE_OK) {
        results.push_back(failure(shown, Problem::Archive, errorText(reader)));
        archive_read_free(reader);
        return results;
    }
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN) {  // ARCHIVE_FAILED or ARCHIVE_FATAL: the rest can't be trusted
            results.push_back(failure(shown, Problem::Archive, errorText(reader)));
            break;
        }
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;  // directories, links: no image
        std::string name;
        if (kind == ImageKind::Gzip) {
            name = gzipName(bytes);
            if (name.empty()) {
                const size_t slash = shown.find_last_of('/');
                name = shown.substr(slash == std::string::npos ? 0 : slash + 1);
                if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0)
                    name.resize(name.size() - 3);
                else
                    name = "data";
            }
        } else {
            const char* utf8 = archive_entry_pathname_utf8(entry);
            if (utf8 == nullptr) {
                results.push_back(failure(shown + "//?", Problem::Archive, "a member name that can't be decoded"));
                continue;
            }
            name = utf8;
            if (kind == ImageKind::Lha)  // MS-DOS's separator, decoded: no trail byte is left to mistake
                for (char& c : name)
                    c = c == '\\' ? '/' : c;
        }
        const std::string member = shown + "//" + name;
        if (unsafeName(name)) {
            results.push_back(failure(member, Problem::UnsafeName));
            continue;
        }
        if (archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) > kLargestInput) {
            results.push_back(failure(member, Problem::TooLarge));
            continue;
        }
        std::vector<uint8_t> data;
        std::string detail;
        const Problem problem = readMember(reader, data, &detail);
        if (problem != Problem::None) {
            results.push_back(failure(member, problem, detail));
            if (problem == Problem::Archive)
                break;
            continue;
        }
        for (Result& result : bytesResults(member, std::move(data), level + 1))
            results.push_back(std::move(result));
    }
    archive_read_free(reader);
    return results;
}

}  // namespace d88
