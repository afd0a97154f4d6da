// archive.cpp -- the members of an archive, read through libarchive from
// memory: zip, LHA, cabinet, 7z and tar archives, and data compressed by
// gzip, xz or bzip2: a tar (read as one archive, one level) when its first
// 512 bytes are a tar header as the judgement has it, or else one member.
// Nothing is written anywhere.
//
// Names. A name whose archive says nothing of its encoding is read by the
// collection's rule (memberName in d88/collection.h): UTF-8 when it is valid
// UTF-8 with a character of several bytes, else Shift_JIS when every byte
// decodes, else its bytes as \xNN escapes. libarchive is made to hand the
// bytes back whole: zip and LHA names are read as ISO-8859-1 (which every
// byte is; a name libarchive can't convert would end an LHA archive), a
// zip's then matched with its central directory (where the UTF-8 flag and
// the Unicode path field 0x7075 are, zipMemberName), an LHA's taken from its
// headers here (libarchive has turned MS-DOS's '\' to '/' by then, trail
// bytes included). A cabinet name with the UTF attribute stays UTF-8, one
// without it is Shift_JIS (hdrcharset=CP932); 7z names are UTF-16. A tar's
// names are UTF-8 in a pax header; in others, bytes read by the same rule.
// The member of compressed data that is no tar is named after the gzip
// header's FNAME (by the same rule), or after the archive, without ".gz",
// ".xz" or ".bz2"; else "data". Two members never share a path
// (distinctMemberName). The
// conversions need a UTF-8 LC_CTYPE (under the C locale a name that is not
// ASCII comes back NULL): each thread reading an archive uses a C.UTF-8
// locale of its own (uselocale), the process's locale is left as it is.
//
// Refused, with a result each, by the collection's rules (memberRefusal,
// unsafeMemberName in d88/collection.h): a member larger than kLargestInput,
// one that expands more than kLargestRatio times the bytes of the archive
// read for it (once it is past kRatioFloor bytes), a name with a ".." part,
// an absolute path, a control character; an archive inside an archive
// inside an archive. The reading of an archive stops, with a line for it,
// past kMostEntries entries or once its members have expanded past its
// total (archiveRefusal); the archives inside one share its total (Spent).
// Memory that runs out is thrown as std::bad_alloc to readInput, which
// makes it the input's line, but in the thread of members, where it is the
// member's line.

#include "collection/archive.h"

#include "d88/words.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <locale.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>

namespace d88 {

namespace {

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
std::string gzipName(const uint8_t* bytes, size_t count)
{
    constexpr uint8_t kExtra = 0x04, kName = 0x08;
    if (count < 10 || (bytes[3] & kName) == 0)
        return "";
    size_t at = 10;
    if ((bytes[3] & kExtra) != 0) {
        if (at + 2 > count)
            return "";
        at += 2 + size_t{bytes[at]} + size_t{bytes[at + 1]} * 256;
    }
    std::string name;
    for (; at < count && bytes[at] != 0 && name.size() < 4096; ++at)
        name += static_cast<char>(bytes[at]);
    return memberName(name);
}

uint32_t le16(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

uint32_t le32(const uint8_t* p)
{
    return le16(p) | le16(p + 2) << 16;
}

// text read as ISO-8859-1 by libarchive, back to its bytes (each code point
// below 0x100 is one byte); false when it holds another character.
bool latin1Bytes(const std::string& text, std::string* bytes)
{
    bytes->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            *bytes += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
            *bytes += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
        } else {
            return false;
        }
    }
    return true;
}

// bytes as ISO-8859-1 text, in UTF-8: what libarchive makes of a zip name
// without the UTF-8 flag.
std::string latin1Text(const std::string& bytes)
{
    std::string text;
    for (char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        if (c < 0x80) {
            text += b;
        } else {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

// The names of a zip's entries, from its central directory: the name as
// libarchive gives it (a name without the UTF-8 flag read as ISO-8859-1,
// so that its bytes come back whole; a '\\' in it as '/', or not) -> the name zipMemberName makes of the
// entry, for each name that no other entry gives differently; and the names
// of the entries whose name under the UTF-8 flag is no UTF-8, which
// libarchive gives no name (it reads the entries in the order of their local
// headers). Every offset is checked against the bytes; a directory that can't
// be found gives none.
struct ZipNames {
    std::map<std::string, std::string> paths;
    std::vector<std::string> unnamed;  // the names of entries libarchive gives none, in its order
};

ZipNames zipNames(const uint8_t* bytes, size_t count)
{
    ZipNames out;
    std::map<std::string, std::string>& paths = out.paths;
    std::vector<std::pair<uint32_t, std::string>> unnamed;  // at the offset of its local header
    std::set<std::string> ambiguous;
    constexpr size_t kEnd = 22;  // the end of central directory record, without its comment
    if (count < kEnd)
        return out;
    size_t end = count - kEnd;
    const size_t lowest = count > kEnd + 65535 ? count - kEnd - 65535 : 0;
    while (le32(bytes + end) != 0x06054B50) {
        if (end == lowest)
            return out;
        --end;
    }
    size_t at = le32(bytes + end + 16);
    const size_t stop = std::min<size_t>(end, at + size_t{le32(bytes + end + 12)});
    while (at + 46 <= stop && le32(bytes + at) == 0x02014B50) {
        const uint32_t flags = le16(bytes + at + 8);
        const size_t nameLength = le16(bytes + at + 28), extraLength = le16(bytes + at + 30),
                     commentLength = le16(bytes + at + 32);
        const size_t name = at + 46, extra = name + nameLength, next = extra + extraLength + commentLength;
        if (next > stop)
            break;
        const std::string stored(reinterpret_cast<const char*>(bytes + name), nameLength);
        const std::string given = (flags & 0x0800) != 0 ? stored : latin1Text(stored);
        const std::string named = zipMemberName(flags, stored, bytes + extra, extraLength);
        std::string slashes = stored;  // valid UTF-8 when escapedText leaves it as it is
        std::replace(slashes.begin(), slashes.end(), '\\', '/');
        if ((flags & 0x0800) != 0 && escapedText(slashes) != slashes)
            unnamed.emplace_back(le32(bytes + at + 42), named);
        std::string slashed = given;  // libarchive's too: '\\' taken as MS-DOS's separator
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        for (const std::string& key : {given, slashed}) {
            const auto found = paths.emplace(key, named);
            if (!found.second && found.first->second != named)
                ambiguous.insert(key);
        }
        at = next;
    }
    for (const std::string& given : ambiguous)
        paths.erase(given);
    std::stable_sort(unnamed.begin(), unnamed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : unnamed)
        out.unnamed.push_back(std::move(entry.second));
    return out;
}

// The names of an LHA archive's headers, in their order, each as memberName
// reads it (the directory of an extended header, its 0xFF separators as
// '/', before the name): the bytes libarchive would have to decode, and
// can't give back whole. Header levels 0, 1 and 2; a header that can't be
// followed ends the list (the names after it are libarchive's).
std::vector<std::string> lhaNames(const uint8_t* bytes, size_t count)
{
    std::vector<std::string> names;
    size_t at = 0;
    while (at + 22 <= count && bytes[at + 2] == '-' && bytes[at + 6] == '-') {  // "-lh0-": past the end's 0
        const int level = bytes[at + 20];
        const uint64_t packed = le32(bytes + at + 7);
        std::string name, directory;
        size_t extended = 0;  // the first extended header's size field
        uint64_t next = 0;    // the next header
        if (level == 0 || level == 1) {
            const size_t size = size_t{bytes[at]} + 2, length = bytes[at + 21];
            if (size < 22 + length || at + size > count)
                break;
            name.assign(reinterpret_cast<const char*>(bytes + at + 22), length);
            next = uint64_t{at} + size + packed;
            extended = level == 1 ? at + size - 2 : 0;
        } else if (level == 2) {
            const size_t size = le16(bytes + at);
            if (size < 26 || at + size > count)
                break;
            next = uint64_t{at} + size + packed;
            extended = at + 24;
        } else {
            break;
        }
        for (size_t guard = 0; extended != 0 && extended + 2 <= count && guard < 4096; ++guard) {
            const size_t size = le16(bytes + extended);
            if (size == 0)
                break;
            const size_t type = extended + 2;
            if (size < 3 || type + size > count)
                break;
            const std::string data(reinterpret_cast<const char*>(bytes + type + 1), size - 3);
            if (bytes[type] == 0x01)
                name = data;
            else if (bytes[type] == 0x02)
                directory = data;
            extended = type + size - 2;
        }
        for (char& c : directory)
            c = static_cast<unsigned char>(c) == 0xFF ? '/' : c;
        if (!directory.empty() && directory.back() != '/')
            directory += '/';
        names.push_back(memberName(directory + name, true));
        if (next > count)
            break;
        at = static_cast<size_t>(next);  // past at: a header has at least 22 bytes
    }
    return names;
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

// Why reader stopped: Problem::OutOfMemory when it could not allocate, else
// Problem::Archive (its text says why).
Problem readerProblem(archive* reader)
{
    return archive_errno(reader) == ENOMEM ? Problem::OutOfMemory : Problem::Archive;
}

// Sets up reader for an archive of kind, compressed data as a tar when
// tar is true, else as one member; false when it can't be.
bool supportKind(archive* reader, ImageKind kind, bool tar)
{
    int status = ARCHIVE_OK;
    switch (kind) {
    case ImageKind::Zip:
        status = archive_read_support_format_zip(reader);
        if (status == ARCHIVE_OK)
            status = archive_read_set_format_option(reader, "zip", "hdrcharset", "ISO-8859-1");
        break;
    case ImageKind::Lha:
        status = archive_read_support_format_lha(reader);
        if (status == ARCHIVE_OK)
            status = archive_read_set_format_option(reader, "lha", "hdrcharset", "ISO-8859-1");
        break;
    case ImageKind::Cabinet:
        status = archive_read_support_format_cab(reader);
        if (status == ARCHIVE_OK)
            status = archive_read_set_format_option(reader, "cab", "hdrcharset", "CP932");
        break;
    case ImageKind::SevenZip: status = archive_read_support_format_7zip(reader); break;
    case ImageKind::Tar: status = archive_read_support_format_tar(reader); break;
    case ImageKind::Gzip:
    case ImageKind::Xz:
    case ImageKind::Bzip2:
        status = kind == ImageKind::Gzip ? archive_read_support_filter_gzip(reader)
                 : kind == ImageKind::Xz ? archive_read_support_filter_xz(reader)
                                         : archive_read_support_filter_bzip2(reader);
        if (status == ARCHIVE_OK)
            status = tar ? archive_read_support_format_tar(reader) : archive_read_support_format_raw(reader);
        break;
    default: return false;
    }
    return status == ARCHIVE_OK;
}

// Whether the count bytes at bytes, compressed data of kind, hold a tar:
// whether their first 512 bytes, decompressed, are a tar header as the
// judgement tells one (signatureKind). libarchive's own bid would take data
// that starts with a block of zeros for an empty tar, and give no member.
bool compressedTar(ImageKind kind, const uint8_t* bytes, size_t count)
{
    archive* reader = archive_read_new();
    if (reader == nullptr)
        return false;
    uint8_t head[512];
    size_t have = 0;
    archive_entry* entry = nullptr;
    if (supportKind(reader, kind, false) && archive_read_open_memory(reader, bytes, count) == ARCHIVE_OK &&
        archive_read_next_header(reader, &entry) >= ARCHIVE_WARN) {
        while (have < sizeof head) {
            const la_ssize_t got = archive_read_data(reader, head + have, sizeof head - have);
            if (got <= 0)
                break;
            have += static_cast<size_t>(got);
        }
    }
    archive_read_free(reader);
    return signatureKind(head, have) == ImageKind::Tar;
}

// The name of the one member of compressed data (a raw member): the gzip
// header's, else the archive's own without the kind's suffix, else "data".
std::string rawMemberName(const std::string& shown, ImageKind kind, const uint8_t* bytes, size_t count)
{
    std::string name = kind == ImageKind::Gzip ? gzipName(bytes, count) : "";
    if (!name.empty())
        return name;
    const std::string suffix = kind == ImageKind::Gzip ? ".gz" : kind == ImageKind::Xz ? ".xz" : ".bz2";
    const size_t slash = shown.find_last_of('/');
    name = shown.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    else
        name = "data";
    return name;
}

// Reads the current member's data into buffer, which only ever grows (a
// buffer used again is not cleared again), and its length into *length,
// refusing one too large or expanding too far; expected is the size its
// header gives (-1: none). Returns the problem; detail holds libarchive's
// text.
Problem readMember(archive* reader, int64_t expected, std::vector<uint8_t>& buffer, size_t* length,
                   std::string* detail, const ArchiveBounds& bounds)
{
    const int64_t before = archive_filter_bytes(reader, -1);
    constexpr size_t kChunk = 1 << 16;
    // Room for the whole member when its size is known and small (one more
    // byte shows that it is longer; a header is not trusted with more than
    // kRatioFloor bytes), else for a chunk more each time.
    if (expected >= 0 && expected < bounds.ratioFloor && buffer.size() < static_cast<size_t>(expected) + 1)
        buffer.resize(static_cast<size_t>(expected) + 1);
    size_t have = 0;
    for (;;) {
        if (buffer.size() - have < kChunk / 4)
            buffer.resize(have + kChunk);
        const la_ssize_t got = archive_read_data(reader, buffer.data() + have, buffer.size() - have);
        if (got < 0) {
            *detail = errorText(reader);
            return readerProblem(reader);
        }
        have += static_cast<size_t>(got);
        *length = have;
        if (got == 0)
            return Problem::None;
        const Problem refused = memberRefusal(archive_filter_bytes(reader, -1) - before, static_cast<int64_t>(have), bounds);
        if (refused != Problem::None)
            return refused;
    }
}

// The facts of the members of one archive, found by a thread of their own
// while the calling thread reads the next members out of the archive: each
// member waits in a queue of kQueued at most, so that an archive being read
// holds at most kQueued + 2 members in memory. The results keep the order of
// the members. In the node build, which runs no threads, each member is
// read where it is added.
class MemberFacts {
public:
    MemberFacts(int32_t level, bool prints, const ArchiveBounds& bounds, Spent* spent)
        : level_(level), prints_(prints), bounds_(bounds), spent_(spent)
    {
        free_.reserve(kQueued + 2);  // so that handing a buffer back never allocates
#ifndef __EMSCRIPTEN__
        try {
            thread_ = std::thread([this]() { work(); });
        } catch (const std::system_error&) {  // no room for its stack: memory ran out
            throw std::bad_alloc();
        }
#endif
    }

    // A result that needs no reading: a refusal, a damaged archive.
    void add(Result result)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        slots_.emplace_back();
        slots_.back().push_back(std::move(result));
    }

    // A buffer for the next member: one handed back, or a new one.
    std::vector<uint8_t> buffer()
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (free_.empty())
            return {};
        std::vector<uint8_t> out = std::move(free_.back());
        free_.pop_back();
        return out;
    }

    // A member's first length bytes in buffer, whose results are found in
    // turn; the buffer is kept for another member after.
    void add(std::string shown, std::vector<uint8_t> buffer, size_t length)
    {
#ifdef __EMSCRIPTEN__
        slots_.push_back(bytesResults(shown, buffer.data(), length, level_, prints_, bounds_, spent_));
        free_.push_back(std::move(buffer));
#else
        std::unique_lock<std::mutex> hold(lock_);
        room_.wait(hold, [this]() { return queue_.size() < kQueued; });
        slots_.emplace_back();
        queue_.push_back({std::move(shown), std::move(buffer), length, &slots_.back()});
        waiting_.notify_all();
#endif
    }

    // A buffer no member holds, kept for another.
    void giveBack(std::vector<uint8_t> buffer)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        free_.push_back(std::move(buffer));
    }

    // Every result, in the order added; waits for the last. Throws
    // std::bad_alloc when a member's line could not even be made.
    std::vector<Result> results()
    {
        finish();
        if (outOfMemory_)
            throw std::bad_alloc();  // the archive's reader gives the input's line
        std::vector<Result> out;
        for (std::vector<Result>& slot : slots_)
            for (Result& result : slot)
                out.push_back(std::move(result));
        return out;
    }

    ~MemberFacts()
    {
        finish();
    }

    MemberFacts(const MemberFacts&) = delete;
    MemberFacts& operator=(const MemberFacts&) = delete;

private:
    static constexpr size_t kQueued = 2;

    struct Job {
        std::string shown;
        std::vector<uint8_t> bytes;
        size_t length = 0;
        std::vector<Result>* slot = nullptr;  // in slots_, a deque: it stays where it is
    };

    // Waits for the thread to find the last results.
    void finish()
    {
#ifndef __EMSCRIPTEN__
        if (!thread_.joinable())
            return;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            ended_ = true;
            waiting_.notify_all();
        }
        thread_.join();
#endif
    }

    void work()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> hold(lock_);
                waiting_.wait(hold, [this]() { return !queue_.empty() || ended_; });
                if (queue_.empty())
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
                room_.notify_all();
            }
            std::vector<Result> found;
            try {
                found = bytesResults(job.shown, job.bytes.data(), job.length, level_, prints_, bounds_, spent_);
            } catch (const std::bad_alloc&) {  // a member's line: nothing may leave this thread
                found = std::vector<Result>();
                try {
                    found.push_back(failure(job.shown, Problem::OutOfMemory));
                } catch (const std::bad_alloc&) {
                    outOfMemory_ = true;
                }
            }
            const std::lock_guard<std::mutex> hold(lock_);
            *job.slot = std::move(found);
            free_.push_back(std::move(job.bytes));
        }
    }

    int32_t level_;
    bool prints_;  // fingerprint each image
    ArchiveBounds bounds_;
    Spent* spent_;  // the outermost archive's, which outlives this
    bool outOfMemory_ = false;  // a member's reading ran out of memory
    std::deque<std::vector<Result>> slots_;
    std::deque<Job> queue_;
    std::vector<std::vector<uint8_t>> free_;  // buffers to use again: kQueued + 2 at most
    std::mutex lock_;
    std::condition_variable waiting_;
    std::condition_variable room_;
    bool ended_ = false;
    std::thread thread_;
};

}  // namespace

bool archivesRead()
{
    return true;
}

bool isArchive(ImageKind kind)
{
    return archiveKind(kind);
}

std::vector<Result> archiveResults(const std::string& shown, const uint8_t* bytes, size_t count, int32_t level,
                                   bool prints, const ArchiveBounds& bounds, Spent* outer)
{
    if (level >= 2)
        return {failure(shown, Problem::NestedTooDeep)};
    const ImageKind kind = signatureKind(bytes, count);
    const Utf8Locale locale;
    const std::unique_ptr<archive, int (*)(archive*)> owned(archive_read_new(), archive_read_free);
    archive* reader = owned.get();  // freed however this ends, std::bad_alloc included
    if (reader == nullptr)
        return {failure(shown, Problem::OutOfMemory)};
    const bool compressed = kind == ImageKind::Gzip || kind == ImageKind::Xz || kind == ImageKind::Bzip2;
    const bool tar = kind == ImageKind::Tar || (compressed && compressedTar(kind, bytes, count));
    if (!supportKind(reader, kind, tar) || archive_read_open_memory(reader, bytes, count) != ARCHIVE_OK) {
        return {failure(shown, readerProblem(reader), errorText(reader))};
    }
    Spent own;  // before results, whose thread uses it
    own.total = archiveTotal(static_cast<int64_t>(count), bounds);
    Spent* spent = outer != nullptr ? outer : &own;
    MemberFacts results(level + 1, prints, bounds, spent);
    int64_t inflated = 0;  // the bytes of this archive's members read so far
    const ZipNames zip = kind == ImageKind::Zip ? zipNames(bytes, count) : ZipNames();
    size_t unnamed = 0;  // of zip.unnamed, taken
    const std::vector<std::string> lha = kind == ImageKind::Lha ? lhaNames(bytes, count) : std::vector<std::string>();
    std::set<std::string> taken;  // the members' paths so far
    size_t headers = 0, files = 0;
    bool ended = false;  // read to its end
    archive_entry* entry = nullptr;
    for (;; ++headers) {
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF && kind == ImageKind::Lha && headers < lha.size()) {
            // A level 2 header whose size is a multiple of 256 starts with
            // a 0, which libarchive takes for the end mark: a line for the
            // member it would not read, and the archive read no further.
            results.add(failure(shown + "//" + lha[headers], Problem::Archive,
                                "libarchive reads a header whose size is a multiple of 256 as the end of the archive"));
            break;
        }
        if (status == ARCHIVE_EOF) {
            ended = true;
            break;
        }
        if (status < ARCHIVE_WARN) {  // ARCHIVE_FAILED or ARCHIVE_FATAL: the rest can't be trusted
            results.add(failure(shown, readerProblem(reader), errorText(reader)));
            break;
        }
        const auto size = static_cast<int64_t>(count);
        if (archiveRefusal(size, 0, static_cast<int64_t>(headers) + 1, bounds) == Problem::TooMany) {
            results.add(failure(shown, Problem::TooMany));  // the rest is not read
            break;
        }
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;  // directories, links: no image
        ++files;
        std::string name;
        const int format = archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK;
        if (format == ARCHIVE_FORMAT_RAW) {
            name = rawMemberName(shown, kind, bytes, count);
        } else {
            const char* utf8 = archive_entry_pathname_utf8(entry);
            const bool unnamedZip = utf8 == nullptr && kind == ImageKind::Zip && unnamed < zip.unnamed.size();
            const char* stored = archive_entry_pathname(entry);
            const bool tarBytes = utf8 == nullptr && format == ARCHIVE_FORMAT_TAR && stored != nullptr;
            if (utf8 == nullptr && !unnamedZip && !tarBytes) {  // a cabinet's or 7z's: "?", "?~2", ...
                results.add(failure(shown + "//" + distinctMemberName("?", taken), Problem::Archive,
                                    "a member name that can't be decoded"));
                continue;
            }
            name = utf8 == nullptr ? std::string() : utf8;
            std::string raw;
            if (tarBytes) {  // no UTF-8: the era's Shift_JIS, or bytes
                name = memberName(stored, false);
            } else if (unnamedZip) {
                name = zip.unnamed[unnamed++];
            } else if (kind == ImageKind::Lha && headers < lha.size()) {
                name = lha[headers];
            } else if (kind == ImageKind::Zip || kind == ImageKind::Lha) {
                const auto known = zip.paths.find(name);
                if (known != zip.paths.end())
                    name = known->second;
                else if (latin1Bytes(name, &raw))  // read as ISO-8859-1: its bytes, whole
                    name = memberName(raw, kind == ImageKind::Lha);
                else
                    name = escapedText(name);
            } else {
                name = escapedText(name);
            }
        }
        name = distinctMemberName(name, taken);
        const std::string member = shown + "//" + name;
        if (unsafeMemberName(name)) {
            results.add(failure(member, Problem::UnsafeName));
            continue;
        }
        if (archive_entry_size_is_set(entry) != 0 && memberRefusal(0, archive_entry_size(entry)) == Problem::TooLarge) {
            results.add(failure(member, Problem::TooLarge));
            continue;
        }
        std::vector<uint8_t> data = results.buffer();
        size_t length = 0;
        std::string detail;
        const int64_t expected = archive_entry_size_is_set(entry) != 0 ? archive_entry_size(entry) : -1;
        const Problem problem = readMember(reader, expected, data, &length, &detail, bounds);
        inflated += static_cast<int64_t>(length);  // length is at most kLargestInput and a chunk
        // The archives inside one are read one after another by its one
        // thread of members, so that what they have spent, in their order,
        // is the same on every run.
        const bool nested = outer != nullptr;
        const int64_t everything = nested ? spent->bytes += static_cast<int64_t>(length) : 0;
        if (problem == Problem::OutOfMemory) {  // the reader can't go on: a line for the archive
            results.giveBack(std::move(data));
            results.add(failure(shown, problem));
            break;
        }
        if (problem != Problem::None) {
            results.add(failure(member, problem, detail));
            results.giveBack(std::move(data));
            if (problem == Problem::Archive)
                break;
        } else {
            results.add(member, std::move(data), length);
        }
        if (archiveRefusal(size, inflated, 0, bounds) == Problem::TooMuch || (nested && everything > spent->total)) {
            results.add(failure(shown, Problem::TooMuch));  // the rest is not read
            break;
        }
    }
    if (ended && files == 0)
        results.add(failure(shown, Problem::Empty));
    return results.results();
}

}  // namespace d88
