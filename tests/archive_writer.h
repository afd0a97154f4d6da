// archive_writer.h -- archives made at test time by libarchive's writer, in
// memory: the caller sets the format, its options and the filters, this
// writes the members (regular files, mode 0644) and gives the bytes.

#ifndef D88_TESTS_ARCHIVE_WRITER_H
#define D88_TESTS_ARCHIVE_WRITER_H

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testarchive {

using Bytes = std::vector<uint8_t>;
using Members = std::vector<std::pair<std::string, Bytes>>;

inline la_ssize_t appendTo(archive*, void* data, const void* buffer, size_t length)
{
    auto* out = static_cast<Bytes*>(data);
    out->insert(out->end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + length);
    return static_cast<la_ssize_t>(length);
}

// How a member's name reaches the writer: as UTF-8, which the writer
// converts as the format's options say (under a UTF-8 locale), or as the
// bytes given, unconverted.
enum class Names { Utf8, AsGiven };

inline Bytes writeArchive(const Members& members, const std::function<void(archive*)>& setUp, Names names = Names::Utf8)
{
    Bytes out;
    archive* writer = archive_write_new();
    setUp(writer);
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open(writer, &out, nullptr, appendTo, nullptr);
    for (const auto& [name, bytes] : members) {
        archive_entry* entry = archive_entry_new();
        if (names == Names::Utf8)
            archive_entry_set_pathname_utf8(entry, name.c_str());
        else
            archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
        archive_write_header(writer, entry);
        archive_write_data(writer, bytes.data(), bytes.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}

}  // namespace testarchive

#endif
