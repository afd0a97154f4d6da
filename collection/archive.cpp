// archive.cpp -- the members of an archive, read through libarchive from
// memory: zip, LHA, cabinet and 7z archives, and gzip data (one member).
// Nothing is written anywhere.
//
// Names. zip, LHA and cabinet names without a Unicode flag are Shift_JIS
// bytes in the collections this reads: the per-format option
// hdrcharset=CP932 makes libarchive decode them (a zip name with the UTF-8
// flag, a cabinet name with the UTF attribute, stays UTF-8; a zip name with
// a Unicode path field 0x7075 takes that field's path, found here in the
// central directory, since libarchive keeps the Shift_JIS name then). 7z names are
// UTF-16 (the option is refused for 7z, and not given). A gzip member's
// name is the FNAME of the gzip header, its bytes decoded here with the
// project's table (cp932ToUtf8), or the archive's name without ".gz". The
// conversions need a UTF-8 LC_CTYPE (under the C locale a name that is not
// ASCII comes back NULL): each thread reading an archive uses a C.UTF-8
// locale of its own (uselocale), the process's locale is left as it is.
//
// Refused, with a result each, by the collection's rules (memberRefusal,
// unsafeMemberName in d88/collection.h): a member larger than kLargestInput,
// one that expands more than kLargestRatio times the bytes of the archive
// read for it (once it is past kRatioFloor bytes), a name with a ".." part,
// an absolute path, a control character; an archive inside an archive
// inside an archive.

#include "collection/archive.h"

#include "d88/words.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <clocale>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <locale.h>
#include <map>
#include <mutex>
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
    return cp932ToUtf8(name);
}

uint32_t le16(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

uint32_t le32(const uint8_t* p)
{
    return le16(p) | le16(p + 2) << 16;
}

// The Unicode paths of a zip's central directory: for each entry whose name
// zipMemberName takes from its Unicode path field (0x7075), its name as
// libarchive decodes it (from Shift_JIS) -> that path, where no other entry's name
// reads the same (a name decoded, or a UTF-8 one, is all that libarchive
// gives to tell the entries apart). libarchive 3.6 keeps the Shift_JIS
// name over that field once hdrcharset is given; the field wins here, as it
// must. Every offset is checked against the bytes; a directory that can't
// be found gives none.
std::map<std::string, std::string> unicodePaths(const uint8_t* bytes, size_t count)
{
    std::map<std::string, std::string> paths;
    std::map<std::string, int> names;  // how many entries read so
    constexpr size_t kEnd = 22;  // the end of central directory record, without its comment
    if (count < kEnd)
        return paths;
    size_t end = count - kEnd;
    const size_t lowest = count > kEnd + 65535 ? count - kEnd - 65535 : 0;
    while (le32(bytes + end) != 0x06054B50) {
        if (end == lowest)
            return paths;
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
        const std::string decoded = (flags & 0x0800) != 0 ? stored : cp932ToUtf8(stored);
        ++names[decoded];
        const std::string named = zipMemberName(flags, stored, bytes + extra, extraLength);
        if (named != decoded)
            paths[decoded] = named;
        at = next;
    }
    for (auto path = paths.begin(); path != paths.end();)
        path = names[path->first] > 1 ? paths.erase(path) : std::next(path);
    return paths;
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

// Reads the current member's data into buffer, which only ever grows (a
// buffer used again is not cleared again), and its length into *length,
// refusing one too large or expanding too far; expected is the size its
// header gives (-1: none). Returns the problem; detail holds libarchive's
// text.
Problem readMember(archive* reader, int64_t expected, std::vector<uint8_t>& buffer, size_t* length,
                   std::string* detail)
{
    const int64_t before = archive_filter_bytes(reader, -1);
    constexpr size_t kChunk = 1 << 16;
    // Room for the whole member when its size is known and small (one more
    // byte shows that it is longer; a header is not trusted with more than
    // kRatioFloor bytes), else for a chunk more each time.
    if (expected >= 0 && expected < kRatioFloor && buffer.size() < static_cast<size_t>(expected) + 1)
        buffer.resize(static_cast<size_t>(expected) + 1);
    size_t have = 0;
    for (;;) {
        if (buffer.size() - have < kChunk / 4)
            buffer.resize(have + kChunk);
        const la_ssize_t got = archive_read_data(reader, buffer.data() + have, buffer.size() - have);
        if (got < 0) {
            *detail = errorText(reader);
            return Problem::Archive;
        }
        have += static_cast<size_t>(got);
        *length = have;
        if (got == 0)
            return Problem::None;
        const Problem refused = memberRefusal(archive_filter_bytes(reader, -1) - before, static_cast<int64_t>(have));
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
    MemberFacts(int32_t level, bool prints) : level_(level), prints_(prints)
    {
#ifndef __EMSCRIPTEN__
        thread_ = std::thread([this]() { work(); });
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
        slots_.push_back(bytesResults(shown, buffer.data(), length, level_, prints_));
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

    // Every result, in the order added; waits for the last.
    std::vector<Result> results()
    {
#ifndef __EMSCRIPTEN__
        {
            const std::lock_guard<std::mutex> hold(lock_);
            ended_ = true;
            waiting_.notify_all();
        }
        thread_.join();
#endif
        std::vector<Result> out;
        for (std::vector<Result>& slot : slots_)
            for (Result& result : slot)
                out.push_back(std::move(result));
        return out;
    }

    ~MemberFacts()
    {
        if (thread_.joinable())
            results();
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
            std::vector<Result> found = bytesResults(job.shown, job.bytes.data(), job.length, level_, prints_);
            const std::lock_guard<std::mutex> hold(lock_);
            *job.slot = std::move(found);
            free_.push_back(std::move(job.bytes));
        }
    }

    int32_t level_;
    bool prints_;  // fingerprint each image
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
                                   bool prints)
{
    if (level >= 2)
        return {failure(shown, Problem::NestedTooDeep)};
    const ImageKind kind = signatureKind(bytes, count);
    const Utf8Locale locale;
    archive* reader = archive_read_new();
    if (reader == nullptr)
        return {failure(shown, Problem::Archive, "out of memory")};
    if (!supportKind(reader, kind) || archive_read_open_memory(reader, bytes, count) != ARCHIVE_OK) {
        std::vector<Result> unopened = {failure(shown, Problem::Archive, errorText(reader))};
        archive_read_free(reader);
        return unopened;
    }
    MemberFacts results(level + 1, prints);
    const std::map<std::string, std::string> unicode =
        kind == ImageKind::Zip ? unicodePaths(bytes, count) : std::map<std::string, std::string>();
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN) {  // ARCHIVE_FAILED or ARCHIVE_FATAL: the rest can't be trusted
            results.add(failure(shown, Problem::Archive, errorText(reader)));
            break;
        }
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;  // directories, links: no image
        std::string name;
        if (kind == ImageKind::Gzip) {
            name = gzipName(bytes, count);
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
                results.add(failure(shown + "//?", Problem::Archive, "a member name that can't be decoded"));
                continue;
            }
            name = utf8;
            const auto field = unicode.find(name);
            if (field != unicode.end())
                name = field->second;
            if (kind == ImageKind::Lha)  // MS-DOS's separator, decoded: no trail byte is left to mistake
                for (char& c : name)
                    c = c == '\\' ? '/' : c;
        }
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
        const Problem problem = readMember(reader, expected, data, &length, &detail);
        if (problem != Problem::None) {
            results.add(failure(member, problem, detail));
            results.giveBack(std::move(data));
            if (problem == Problem::Archive)
                break;
            continue;
        }
        results.add(member, std::move(data), length);
    }
    archive_read_free(reader);
    return results.results();
}

}  // namespace d88
