// d88info_e2e_archives.cpp -- d88info --format=jsonl over archives: zip,
// tar, and tar or lone data compressed by gzip, xz and bzip2 (written here by
// libarchive's writer), LHA (stored members written here
// by hand, header levels 0, 1 and 2), cabinet, 7z and gzip (written by
// Debian's gcab, 7zz and gzip at test time, where installed: the case skips
// itself, saying so, where one is missing), an archive inside an archive;
// every member named exactly right, and hostile archives refused with a line
// each. A build of the tool that reads no archives (Windows, node) skips
// these cases.

#include "archive_writer.h"
#include "d88/hash.h"
#include "d88info_e2e.h"
#include "json_value.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <utility>
#include <vector>

namespace infoe2e {
namespace {

// The names, as UTF-8 and as the Shift_JIS bytes an archive of the era holds.
struct Name {
    std::string utf8;
    std::string shiftJis;
};

const std::vector<Name> kNames = {
    {"plain.d88", "plain.d88"},
    {"\xE3\x82\xBD\xE8\xA1\xA8\xE3\x83\x9D.d88", "\x83\x5C\x95\x5C\x83\x7C.d88"},  // ソ表ポ: 5C and 7C trail bytes
    {"\xEF\xBE\x8A\xEF\xBE\x9D\xEF\xBD\xB6\xEF\xBD\xB8.d88", "\xCA\xDD\xB6\xB8.d88"},  // ﾊﾝｶｸ: half-width kana
    {"\xE2\x91\xA0\xE2\x85\xA0.d88", "\x87\x40\x87\x54.d88"},                        // ①Ⅰ: NEC characters
    {"dir/\xE8\xA1\xA8", "dir/\x95\x5C"},                                             // 表: a name ending in 5C
};

// An image whose one disk is named after member i, so that a line can't
// be matched with another member's; of tracks tracks.
Bytes memberImage(size_t i, int tracks = 80)
{
    Disk disk = imagebuilder::formattedDisk(tracks);
    disk.name = "MEMBER" + std::to_string(i);
    return disk.bytes();
}

// The thread's locale is C.UTF-8 while it lasts: libarchive's writer takes
// names in the locale's encoding.
class Utf8Locale {
public:
    Utf8Locale() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))), old_(uselocale(utf8_)) {}
    ~Utf8Locale()
    {
        uselocale(old_);
        freelocale(utf8_);
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t utf8_;
    locale_t old_;
};

// A deflate zip of members by libarchive's writer, the names written as
// Shift_JIS with no UTF-8 flag (hdrcharset CP932) or as UTF-8 with it.
Bytes zipArchive(const std::vector<std::pair<std::string, Bytes>>& members, bool utf8Flag)
{
    const Utf8Locale locale;
    return testarchive::writeArchive(members, [utf8Flag](archive* writer) {
        archive_write_set_format_zip(writer);
        archive_write_set_option(writer, "zip", "hdrcharset", utf8Flag ? "UTF-8" : "CP932");
    });
}

// How writtenArchive writes: a tar format (ustar with Shift_JIS names as
// the era's tools wrote them, GNU tar with UTF-8 bytes and no flag, pax
// with UTF-8 names in its extended headers) or a lone member (raw).
enum class Written { Ustar, Gnutar, Pax, Raw };

// Members by libarchive's writer in the way given, compressed by filter
// ("gzip", "xz", "bzip2", or "" for none).
Bytes writtenArchive(const std::vector<std::pair<std::string, Bytes>>& members, Written way, const std::string& filter)
{
    const Utf8Locale locale;
    return testarchive::writeArchive(members, [way, &filter](archive* writer) {
        switch (way) {
        case Written::Ustar:
            archive_write_set_format_ustar(writer);
            archive_write_set_option(writer, "ustar", "hdrcharset", "CP932");
            break;
        case Written::Gnutar: archive_write_set_format_gnutar(writer); break;
        case Written::Pax: archive_write_set_format_pax(writer); break;
        case Written::Raw: archive_write_set_format_raw(writer); break;
        }
        if (!filter.empty())
            archive_write_add_filter_by_name(writer, filter.c_str());
    });
}

uint16_t crc16(const Bytes& bytes)
{
    uint16_t crc = 0;
    for (uint8_t b : bytes) {
        crc = static_cast<uint16_t>(crc ^ b);
        for (int k = 0; k < 8; ++k)
            crc = static_cast<uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

void le(Bytes& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// An LHA archive of stored (-lh0-) members with header level 0, 1 or 2,
// names as the bytes given (Shift_JIS), '\' between directories in levels 0
// and 1 as MS-DOS wrote them, 0xFF in level 2's directory header.
Bytes lhaArchive(const std::vector<std::pair<std::string, Bytes>>& members, int level)
{
    Bytes out;
    for (const auto& [name, data] : members) {
        Bytes h;
        if (level < 2) {
            std::string stored = name;
            for (size_t i = 0; i < stored.size(); ++i)
                if (stored[i] == '/')
                    stored[i] = '\\';  // MS-DOS's separator, in levels 0 and 1
            h.push_back(0);  // header size, below
            h.push_back(0);  // checksum, below
            for (char c : std::string("-lh0-"))
                h.push_back(static_cast<uint8_t>(c));
            le(h, data.size(), 4);
            le(h, data.size(), 4);
            le(h, 0x5A210000, 4);  // DOS time: 2025-01-01
            h.push_back(0x20);
            h.push_back(static_cast<uint8_t>(level));
            h.push_back(static_cast<uint8_t>(stored.size()));
            for (char c : stored)
                h.push_back(static_cast<uint8_t>(c));
            le(h, crc16(data), 2);
            if (level == 1) {
                h.push_back('M');
                le(h, 0, 2);  // no extended header
            }
            h[0] = static_cast<uint8_t>(h.size() - 2);
            uint8_t sum = 0;
            for (size_t i = 2; i < h.size(); ++i)
                sum = static_cast<uint8_t>(sum + h[i]);
            h[1] = sum;
        } else {
            const size_t slash = name.rfind('/');
            const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
            std::string directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
            for (char& c : directory)
                if (c == '/')
                    c = '\xFF';
            le(h, 0, 2);  // total header size, below
            for (char c : std::string("-lh0-"))
                h.push_back(static_cast<uint8_t>(c));
            le(h, data.size(), 4);
            le(h, data.size(), 4);
            le(h, 1735689600, 4);  // 2025-01-01, Unix time
            h.push_back(0x20);
            h.push_back(2);
            le(h, crc16(data), 2);
            h.push_back('U');
            le(h, 5, 2);
            h.push_back(0x00);  // the header's CRC, below
            const size_t crcAt = h.size();
            le(h, 0, 2);
            le(h, 3 + file.size(), 2);
            h.push_back(0x01);  // file name
            for (char c : file)
                h.push_back(static_cast<uint8_t>(c));
            if (!directory.empty()) {
                le(h, 3 + directory.size(), 2);
                h.push_back(0x02);  // directory name
                for (char c : directory)
                    h.push_back(static_cast<uint8_t>(c));
            }
            le(h, 0, 2);  // no more
            h[0] = static_cast<uint8_t>(h.size() & 0xFF);
            h[1] = static_cast<uint8_t>(h.size() >> 8);
            const uint16_t crc = crc16(h);
            h[crcAt] = static_cast<uint8_t>(crc & 0xFF);
            h[crcAt + 1] = static_cast<uint8_t>(crc >> 8);
        }
        out.insert(out.end(), h.begin(), h.end());
        out.insert(out.end(), data.begin(), data.end());
    }
    out.push_back(0);
    return out;
}

uint32_t crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

// A member of a zip written here, with its name's bytes as they are stored,
// its UTF-8 flag, and an Info-ZIP Unicode path field (0x7075) when unicode
// is not empty, whose CRC is that of crcOf.
struct ZipMember {
    std::string stored;
    bool utf8Flag = false;
    std::string unicode;
    std::string crcOf;
    Bytes data;
    uint32_t claimed = 0;  // when not 0, the size the headers give instead of the data's
};

// A zip of stored members, written byte by byte: local headers, the central
// directory, its end.
Bytes storedZip(const std::vector<ZipMember>& members)
{
    Bytes out, central;
    for (const ZipMember& m : members) {
        Bytes extra;
        if (!m.unicode.empty()) {
            le(extra, 0x7075, 2);
            le(extra, 5 + m.unicode.size(), 2);
            extra.push_back(1);
            le(extra, crc32(m.crcOf), 4);
            extra.insert(extra.end(), m.unicode.begin(), m.unicode.end());
        }
        const uint32_t crc = crc32(std::string(m.data.begin(), m.data.end()));
        const size_t offset = out.size();
        Bytes common;  // from "version needed" to the extra field's length
        le(common, 10, 2);
        le(common, m.utf8Flag ? 0x0800 : 0, 2);
        le(common, 0, 2);  // stored
        le(common, 0x5A210000, 4);
        le(common, crc, 4);
        le(common, m.data.size(), 4);
        le(common, m.claimed != 0 ? m.claimed : m.data.size(), 4);
        le(common, m.stored.size(), 2);
        le(common, extra.size(), 2);
        le(out, 0x04034B50, 4);
        out.insert(out.end(), common.begin(), common.end());
        out.insert(out.end(), m.stored.begin(), m.stored.end());
        out.insert(out.end(), extra.begin(), extra.end());
        out.insert(out.end(), m.data.begin(), m.data.end());
        le(central, 0x02014B50, 4);
        le(central, 0x031E, 2);  // made by: Unix, 3.0
        central.insert(central.end(), common.begin(), common.end());
        le(central, 0, 2);  // comment
        le(central, 0, 2);  // disk
        le(central, 0, 2);  // internal attributes
        le(central, 0100644u << 16, 4);
        le(central, offset, 4);
        central.insert(central.end(), m.stored.begin(), m.stored.end());
        central.insert(central.end(), extra.begin(), extra.end());
    }
    const size_t start = out.size();
    out.insert(out.end(), central.begin(), central.end());
    le(out, 0x06054B50, 4);
    le(out, 0, 4);
    le(out, members.size(), 2);
    le(out, members.size(), 2);
    le(out, central.size(), 4);
    le(out, start, 4);
    le(out, 0, 2);
    return out;
}

class InfoArchives : public Info {
protected:
    void SetUp() override
    {
        Info::SetUp();
        put("probe.zip", zipArchive({{"a.d88", memberImage(0)}}, false));
        const Result probe = run({"--format=jsonl", "probe.zip"});
        if (probe.out.find("\"error\": \"not_image\"") != std::string::npos)
            GTEST_SKIP() << "this build of d88info reads no archives";
    }

    // The lines of a run, each as "PATH NAME" (the disk's name) or "PATH
    // error".
    std::vector<std::string> shown(const std::vector<std::string>& args, int status = 0)
    {
        const Result r = run(args);
        EXPECT_EQ(r.status, status) << r.out << r.err;
        std::vector<std::string> out;
        for (const std::string& line : lines(r.out)) {
            const json::Value v = json::parse(line);
            EXPECT_TRUE(v.valid) << line;
            out.push_back(v["path"].text + " " + (v.has("error") ? v["error"].text : v["name"].text));
        }
        return out;
    }

    // Whether a command can be run here (it is installed).
    bool have(const std::string& command)
    {
        return runCommand({"sh", "-c"}, {"command -v " + command + " >/dev/null"}).status == 0;
    }

    // What each kind of archive of the names must show, under prefix.
    std::vector<std::string> expected(const std::string& prefix, size_t count = 0)
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < (count == 0 ? kNames.size() : count); ++i)
            out.push_back(prefix + "//" + kNames[i].utf8 + " MEMBER" + std::to_string(i));
        return out;
    }

    std::vector<std::pair<std::string, Bytes>> members(bool shiftJis)
    {
        std::vector<std::pair<std::string, Bytes>> out;
        for (size_t i = 0; i < kNames.size(); ++i)
            out.emplace_back(shiftJis ? kNames[i].shiftJis : kNames[i].utf8, memberImage(i));
        return out;
    }

    // Writes the members as files below dir, named in UTF-8 (for the tools
    // that archive files).
    void putMembers(const std::string& dir)
    {
        for (size_t i = 0; i < kNames.size(); ++i)
            put(dir + "/" + kNames[i].utf8, memberImage(i));
        put("raw/" + kNames[1].shiftJis, memberImage(1));  // for gzip, which keeps a name's bytes
    }
};

// A member's line gives the size and digests of the member's own bytes, as
// lists of known files give them, never the archive's.
TEST_F(InfoArchives, MembersCarryTheirOwnFingerprints)
{
    put("two.zip", zipArchive({{"a.d88", memberImage(0)}, {"b.d88", memberImage(1)}}, false));
    const Result r = run({"--format=jsonl", "--hashes", "two.zip"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> got = lines(r.out);
    ASSERT_EQ(got.size(), 2u) << r.out;
    for (size_t i = 0; i < got.size(); ++i) {
        const json::Value line = json::parse(got[i]);
        const Bytes member = memberImage(i);
        const d88::Fingerprint print = d88::fingerprintOf(member.data(), member.size());
        EXPECT_EQ(line["file_size"].number, static_cast<int64_t>(member.size())) << got[i];
        EXPECT_EQ(line["crc32"].text, d88::hexOf(print.crc32)) << got[i];
        EXPECT_EQ(line["md5"].text, d88::hexOf(print.md5.data(), print.md5.size())) << got[i];
        EXPECT_EQ(line["sha1"].text, d88::hexOf(print.sha1.data(), print.sha1.size())) << got[i];
    }
}

// zip names without the UTF-8 flag are Shift_JIS, with it UTF-8: both shown
// exactly, 0x5C and 0x7C trail bytes, half-width kana and NEC characters too.
TEST_F(InfoArchives, ZipNames)
{
    put("sjis.zip", zipArchive(members(false), false));
    put("utf8.zip", zipArchive(members(false), true));
    EXPECT_EQ(shown({"--format=jsonl", "sjis.zip"}), expected("sjis.zip"));
    EXPECT_EQ(shown({"--format=jsonl", "utf8.zip"}), expected("utf8.zip"));
}

// The Unicode path field 0x7075 wins over the Shift_JIS name when its CRC
// is that of the name stored, and is ignored when it is not (the name was
// changed after the field was written); the UTF-8 flag makes the name UTF-8,
// whatever another entry's field says of a name that reads the same.
TEST_F(InfoArchives, ZipUnicodePathField)
{
    const std::string sjis = kNames[1].shiftJis, utf8 = kNames[1].utf8;
    put("fields.zip", storedZip({{sjis, false, "field.d88", sjis, memberImage(0)},
                                 {kNames[3].shiftJis, false, "stale.d88", "other", memberImage(1)},
                                 {kNames[2].shiftJis, false, "", "", memberImage(3)}}));
    EXPECT_EQ(shown({"--format=jsonl", "fields.zip"}),
              (std::vector<std::string>{"fields.zip//field.d88 MEMBER0", "fields.zip//" + kNames[3].utf8 + " MEMBER1",
                                        "fields.zip//" + kNames[2].utf8 + " MEMBER3"}));
    // A UTF-8 name that reads as the Shift_JIS one does: each entry is told
    // by its own bytes, the field goes to the one it was written for.
    put("same.zip", storedZip({{sjis, false, "field.d88", sjis, memberImage(0)}, {utf8, true, "", "", memberImage(2)}}));
    EXPECT_EQ(shown({"--format=jsonl", "same.zip"}),
              (std::vector<std::string>{"same.zip//field.d88 MEMBER0", "same.zip//" + utf8 + " MEMBER2"}));
}

// LHA names are Shift_JIS in every header level.
TEST_F(InfoArchives, LhaNamesInEveryHeaderLevel)
{
    for (int level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        const std::string name = "level" + std::to_string(level) + ".lzh";
        put(name, lhaArchive(members(true), level));
        EXPECT_EQ(shown({"--format=jsonl", name}), expected(name));
    }
}

// A cabinet by gcab, a 7z archive by 7zz, gzip data by gzip; and a zip of
// cabinets, one level deep.
TEST_F(InfoArchives, CabinetSevenZipGzipAndNesting)
{
    putMembers("files");
    const std::vector<std::pair<std::string, std::string>> tools = {
        {"gcab", "cd files && gcab -c ../set.cab *.d88"},
        {"7zz", "cd files && 7zz a -bd -bso0 ../set.7z ."},
        {"gzip", "gzip -c -n files/plain.d88 > plain.d88.gz && cp files/plain.d88 named.d88 && gzip -N named.d88 && "
                 "cd raw && gzip -c '" + kNames[1].shiftJis + "' > ../sjis.gz"},
    };
    for (const auto& [tool, command] : tools) {
        if (!have(tool)) {
            std::printf("skipped: %s is not installed\n", tool.c_str());
            continue;
        }
        ASSERT_EQ(runCommand({"sh", "-c"}, {command}).status, 0) << command;
    }
    if (have("gcab")) {
        // gcab archives the files given: those at the top, not dir/表.
        EXPECT_EQ(shown({"--format=jsonl", "set.cab"}),
                  (std::vector<std::string>{"set.cab//plain.d88 MEMBER0", expected("x")[3].replace(0, 1, "set.cab"),
                                            expected("x")[1].replace(0, 1, "set.cab"),
                                            expected("x")[2].replace(0, 1, "set.cab")}));
        put("cabs.zip", zipArchive({{"inner.cab", contents("set.cab")}}, false));
        const std::vector<std::string> nested = shown({"--format=jsonl", "cabs.zip"});
        ASSERT_EQ(nested.size(), 4u);
        EXPECT_EQ(nested[0], "cabs.zip//inner.cab//plain.d88 MEMBER0");
    }
    if (have("7zz")) {
        const std::vector<std::string> got = shown({"--format=jsonl", "set.7z"});
        EXPECT_EQ(got.size(), kNames.size());
        for (const std::string& want : expected("set.7z"))
            EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << want;
    }
    if (have("gzip")) {
        // No name in the header: the file's own, without ".gz"; a Shift_JIS
        // name in it, decoded.
        EXPECT_EQ(shown({"--format=jsonl", "plain.d88.gz", "named.d88.gz", "sjis.gz"}),
                  (std::vector<std::string>{"plain.d88.gz//plain.d88 MEMBER0", "named.d88.gz//named.d88 MEMBER0",
                                            "sjis.gz//" + kNames[1].utf8 + " MEMBER1"}));
    }
}

// Cabinet names: gcab writes the names of the files it is given as they are,
// with the UTF attribute; with the attribute cleared (as the era's tools
// wrote them), Shift_JIS bytes are read as Shift_JIS. Bytes that are no
// UTF-8 under the attribute get a line that says so.
TEST_F(InfoArchives, CabinetNamesWithAndWithoutTheUtfAttribute)
{
    if (!have("gcab"))
        GTEST_SKIP() << "gcab is not installed";
    put("files/" + kNames[1].shiftJis, memberImage(1));
    put("files/" + kNames[3].utf8, memberImage(3));
    ASSERT_EQ(runCommand({"sh", "-c"}, {"cd files && gcab -c ../sjis.cab '" + kNames[1].shiftJis + "' && gcab -c ../utf8.cab '" +
                                            kNames[3].utf8 + "'"})
                  .status,
              0);
    Bytes cleared = contents("sjis.cab");
    const std::string bytes(cleared.begin(), cleared.end());
    const size_t at = bytes.find(kNames[1].shiftJis);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(cleared[at - 2] & 0x80, 0x80) << "gcab set the UTF attribute";
    cleared[at - 2] = static_cast<uint8_t>(cleared[at - 2] & ~0x80);
    put("cleared.cab", cleared);
    EXPECT_EQ(shown({"--format=jsonl", "cleared.cab", "utf8.cab"}),
              (std::vector<std::string>{"cleared.cab//" + kNames[1].utf8 + " MEMBER1", "utf8.cab//" + kNames[3].utf8 + " MEMBER3"}));
    EXPECT_EQ(shown({"--format=jsonl", "sjis.cab"}, 1), (std::vector<std::string>{"sjis.cab//? archive"}));
}

// Tar names: Shift_JIS in a ustar header (the era's), UTF-8 bytes in a GNU
// tar one (today's, no flag), UTF-8 in a pax header: every one shown
// exactly.
TEST_F(InfoArchives, TarNames)
{
    for (const auto& [name, way] : {std::pair<std::string, Written>{"sjis.tar", Written::Ustar},
                                    {"utf8.tar", Written::Gnutar}, {"pax.tar", Written::Pax}}) {
        put(name, writtenArchive(members(false), way, ""));
        EXPECT_EQ(shown({"--format=jsonl", name}), expected(name));
    }
}

// A tar compressed by gzip, xz or bzip2 is one archive (its members one
// level down, a zip in it read too); compressed data that is no tar is one
// member, named after the file without its suffix, or "data".
TEST_F(InfoArchives, CompressedTarsAndCompressedImages)
{
    const Bytes zip = zipArchive({{"in.d88", memberImage(2)}}, false);
    const std::vector<std::pair<std::string, Bytes>> two = {{"a.d88", memberImage(0)}, {"sub/b.d88", memberImage(1)}};
    put("two.tar", writtenArchive(two, Written::Gnutar, ""));
    put("mixed.tgz", writtenArchive({{"a.d88", memberImage(0)}, {"set.zip", zip}}, Written::Pax, "gzip"));
    put("two.tar.xz", writtenArchive(two, Written::Ustar, "xz"));
    put("two.tar.bz2", writtenArchive(two, Written::Gnutar, "bzip2"));
    EXPECT_EQ(shown({"--format=jsonl", "two.tar", "mixed.tgz", "two.tar.xz", "two.tar.bz2"}),
              (std::vector<std::string>{"two.tar//a.d88 MEMBER0", "two.tar//sub/b.d88 MEMBER1", "mixed.tgz//a.d88 MEMBER0",
                                        "mixed.tgz//set.zip//in.d88 MEMBER2", "two.tar.xz//a.d88 MEMBER0",
                                        "two.tar.xz//sub/b.d88 MEMBER1", "two.tar.bz2//a.d88 MEMBER0",
                                        "two.tar.bz2//sub/b.d88 MEMBER1"}));
    const std::vector<std::pair<std::string, Bytes>> one = {{"x", memberImage(3)}};
    put("disk.d88.xz", writtenArchive(one, Written::Raw, "xz"));
    put("disk.d88.bz2", writtenArchive(one, Written::Raw, "bzip2"));
    put("disk.xz.bin", contents("disk.d88.xz"));
    put("zip.xz", writtenArchive({{"x", zip}}, Written::Raw, "xz"));
    // Zeros look like the end of a tar, but are no tar: one member.
    put("zeros.bz2", writtenArchive({{"x", Bytes(4096, 0)}}, Written::Raw, "bzip2"));
    EXPECT_EQ(shown({"--format=jsonl", "disk.d88.xz", "disk.d88.bz2", "disk.xz.bin", "zip.xz", "zeros.bz2"}, 1),
              (std::vector<std::string>{"disk.d88.xz//disk.d88 MEMBER3", "disk.d88.bz2//disk.d88 MEMBER3",
                                        "disk.xz.bin//data MEMBER3", "zip.xz//zip//in.d88 MEMBER2",
                                        "zeros.bz2//zeros not_image"}));
    // Cut short: the members read before the cut, then a line for the
    // member or the archive where it was cut.
    Bytes cut = contents("two.tar.xz");
    cut.resize(cut.size() * 2 / 3);
    put("cut.tar.xz", cut);
    const std::vector<std::string> got = shown({"--format=jsonl", "cut.tar.xz"}, 1);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().rfind("cut.tar.xz", 0), 0u) << got.back();
    EXPECT_EQ(got.back().substr(got.back().size() - 8), " archive") << got.back();
}

// Debian's tar, xz and bzip2, where installed, as collections are made
// today.
TEST_F(InfoArchives, TarsByDebiansTools)
{
    for (const char* tool : {"tar", "xz", "bzip2"})
        if (!have(tool))
            GTEST_SKIP() << tool << " is not installed";
    putMembers("files");
    ASSERT_EQ(runCommand({"sh", "-c"}, {"cd files && tar cJf ../set.tar.xz plain.d88 dir && tar cjf ../set.tbz2 plain.d88 dir && "
                                        "xz -k plain.d88 && mv plain.d88.xz .. && cd ../raw && tar cf ../sjis.tar *"})
                  .status,
              0);
    const std::vector<std::string> set = {"//plain.d88 MEMBER0", "//dir/" + kNames[4].utf8.substr(4) + " MEMBER4"};
    EXPECT_EQ(shown({"--format=jsonl", "set.tar.xz", "set.tbz2", "plain.d88.xz", "sjis.tar"}),
              (std::vector<std::string>{"set.tar.xz" + set[0], "set.tar.xz" + set[1], "set.tbz2" + set[0], "set.tbz2" + set[1],
                                        "plain.d88.xz//plain.d88 MEMBER0", "sjis.tar//" + kNames[1].utf8 + " MEMBER1"}));
}

// gzip data of bytes in stored deflate blocks, written here, with name's
// bytes as the header's FNAME.
Bytes gzipOf(const std::string& name, const Bytes& data)
{
    Bytes out = {0x1F, 0x8B, 0x08, 0x08, 0, 0, 0, 0, 0, 0x03};
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    for (size_t at = 0; at < data.size() || at == 0;) {
        const size_t length = std::min<size_t>(data.size() - at, 65535);
        out.push_back(static_cast<uint8_t>(at + length == data.size() ? 1 : 0));
        le(out, length, 2);
        le(out, ~length & 0xFFFF, 2);
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
        if (length == 0)
            break;
    }
    le(out, crc32(std::string(data.begin(), data.end())), 4);
    le(out, data.size(), 4);
    return out;
}

// The kinds of name a member may have, as stored, and as they must be shown
// without a flag (UTF-8 when valid with a character of several bytes, else
// Shift_JIS when every byte decodes, else \xNN escapes) and under zip's
// UTF-8 flag (as they are, bytes that are no UTF-8 escaped).
struct NameKind {
    const char* what;
    std::string stored;
    std::string noFlag;
    std::string flagged;
};

const std::vector<NameKind> kNameKinds = {
    {"ASCII", "plain.d88", "plain.d88", "plain.d88"},
    {"UTF-8", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.d88", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.d88",
     "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.d88"},  // ゲーム
    {"UTF-8 in a directory", "dir/\xE8\xA1\xA8.d88", "dir/\xE8\xA1\xA8.d88", "dir/\xE8\xA1\xA8.d88"},
    {"Shift_JIS", "\x83\x5C\x95\x5C\x83\x7C.d88", "\xE3\x82\xBD\xE8\xA1\xA8\xE3\x83\x9D.d88",
     "\\x83\\\\x95\\\\x83|.d88"},  // ソ表ポ: 5C and 7C trail bytes
    {"half-width kana", "\xCA\xDD\xB6\xB8.d88", "\xEF\xBE\x8A\xEF\xBE\x9D\xEF\xBD\xB6\xEF\xBD\xB8.d88",
     "\\xCA\xDD\xB6\\xB8.d88"},  // DD B6 is UTF-8
    {"EUC-JP that Shift_JIS reads", "\xA5\xB2.d88", "\xEF\xBD\xA5\xEF\xBD\xB2.d88", "\\xA5\\xB2.d88"},
    {"EUC-JP that neither reads", "\xA5\xB2\xA1\xBC\xA5\xE0.d88", "\\xA5\\xB2\\xA1\\xBC\\xA5\\xE0.d88",
     "\\xA5\\xB2\\xA1\\xBC\\xA5\\xE0.d88"},  // ゲーム
    {"neither", "\xFD\xFE.d88", "\\xFD\\xFE.d88", "\\xFD\\xFE.d88"},  // 0xFF: libarchive refuses a level 1 LHA header
    {"ASCII after them", "z.d88", "z.d88", "z.d88"},
};

// Every kind of name in a zip with and without the UTF-8 flag, in LHA
// header levels 0, 1 and 2, and in gzip headers: no member lost (the ASCII
// name after the others included), each shown as the rule says.
TEST_F(InfoArchives, EveryKindOfNameInEveryArchive)
{
    std::vector<ZipMember> flagged, plain;
    std::vector<std::pair<std::string, Bytes>> lha;
    std::vector<std::string> gzips, wantFlagged, wantPlain, wantGzip;
    for (size_t i = 0; i < kNameKinds.size(); ++i) {
        const NameKind& k = kNameKinds[i];
        flagged.push_back({k.stored, true, "", "", memberImage(i, 2)});
        plain.push_back({k.stored, false, "", "", memberImage(i, 2)});
        lha.emplace_back(k.stored, memberImage(i, 2));
        wantFlagged.push_back("flag.zip//" + k.flagged + " MEMBER" + std::to_string(i));
        wantPlain.push_back("//" + k.noFlag + " MEMBER" + std::to_string(i));
        gzips.push_back(std::to_string(i) + ".gz");
        put(gzips.back(), gzipOf(k.stored, memberImage(i, 2)));
        wantGzip.push_back(gzips.back() + "//" + k.noFlag + " MEMBER" + std::to_string(i));
    }
    // One run for them all: gzip's name has no directory, the kind with one
    // shows its '/' as it is.
    put("flag.zip", storedZip(flagged));
    put("plain.zip", storedZip(plain));
    std::vector<std::string> args = {"--format=jsonl", "flag.zip"}, want = wantFlagged;
    const auto under = [&](const std::string& archive) {
        args.push_back(archive);
        for (const std::string& line : wantPlain)
            want.push_back(archive + line);
    };
    under("plain.zip");
    for (int level : {0, 1, 2}) {
        const std::string name = "level" + std::to_string(level) + ".lzh";
        put(name, lhaArchive(lha, level));
        under(name);
    }
    args.insert(args.end(), gzips.begin(), gzips.end());
    want.insert(want.end(), wantGzip.begin(), wantGzip.end());
    EXPECT_EQ(shown(args), want);
}

// Two members that read alike (the same bytes twice; Shift_JIS and UTF-8
// of one name) keep apart: the first has the path, the next ones "~2", "~3".
// And a member libarchive would pass over has a line.
TEST_F(InfoArchives, MembersThatReadAlikeKeepApart)
{
    const std::string sjis = kNames[1].shiftJis, utf8 = kNames[1].utf8;
    put("twice.zip", storedZip({{sjis, false, "", "", memberImage(0, 2)},
                                {utf8, true, "", "", memberImage(1, 2)},
                                {sjis, false, "", "", memberImage(2, 2)}}));
    // A level 2 header of 256 bytes (its size's first byte 0), which
    // libarchive takes for the end mark: a line that says so, not silence.
    const std::string long256 = std::string(218, 'n') + ".d88";
    put("twice.lzh", lhaArchive({{"a.d88", memberImage(3, 2)}, {"a.d88", memberImage(4, 2)}, {long256, memberImage(5, 2)},
                                 {sjis, memberImage(6, 2)}},
                                2));
    EXPECT_EQ(shown({"--format=jsonl", "twice.zip", "twice.lzh"}, 1),
              (std::vector<std::string>{"twice.zip//" + utf8 + " MEMBER0", "twice.zip//" + utf8 + "~2 MEMBER1",
                                        "twice.zip//" + utf8 + "~3 MEMBER2", "twice.lzh//a.d88 MEMBER3",
                                        "twice.lzh//a.d88~2 MEMBER4", "twice.lzh//" + long256 + " archive"}));
}

// An input that holds nothing has a line that says so: a zip of no entry, a
// zip of directories only, an empty folder (a folder that holds only that
// one has no line of its own).
TEST_F(InfoArchives, InputsThatHoldNothingHaveALine)
{
    Bytes end;
    le(end, 0x06054B50, 4);
    end.resize(22, 0);
    put("empty.zip", end);
    put("dirs.zip", storedZip({{"dir/", false, "", "", {}}, {"dir/sub/", false, "", "", {}}}));
    ASSERT_EQ(runCommand({"sh", "-c"}, {"mkdir -p empty outer/inner"}).status, 0);
    const Result r = run({"--format=jsonl", "empty.zip", "dirs.zip", "empty", "outer"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "{\"version\": 1, \"path\": \"empty.zip\", \"error\": \"empty\", \"reason\": \"it holds no file: an empty archive or "
                     "folder, or one of folders only\"}\n"
                     "{\"version\": 1, \"path\": \"dirs.zip\", \"error\": \"empty\", \"reason\": \"it holds no file: an empty archive or "
                     "folder, or one of folders only\"}\n"
                     "{\"version\": 1, \"path\": \"empty\", \"error\": \"empty\", \"reason\": \"it holds no file: an empty archive or "
                     "folder, or one of folders only\"}\n"
                     "{\"version\": 1, \"path\": \"outer/inner\", \"error\": \"empty\", \"reason\": \"it holds no file: an empty archive or "
                     "folder, or one of folders only\"}\n");
    if (have("7zz")) {
        ASSERT_EQ(runCommand({"sh", "-c"}, {"cd empty && 7zz a -bd -bso0 ../empty.7z ."}).status, 0);
        EXPECT_EQ(shown({"--format=jsonl", "empty.7z"}, 1), (std::vector<std::string>{"empty.7z empty"}));
    }
}

#ifndef _WIN32
// Files named in Shift_JIS bytes, as unpacking on Linux leaves them: each
// path shown with its bytes as escapes, so that three files are three paths.
TEST_F(InfoArchives, FileNamesThatAreNoUtf8)
{
    put("fs/\x83\x5C.d88", memberImage(0, 2));
    put("fs/\x94\x5C.d88", memberImage(1, 2));
    put("fs/\x95\x5C.d88", memberImage(2, 2));
    put("fs/a\\x41.d88", memberImage(3, 2));
    put("fs/\xE8\xA1\xA8.d88", memberImage(4, 2));
    EXPECT_EQ(shown({"--format=jsonl", "fs"}),
              (std::vector<std::string>{"fs/a\\x5Cx41.d88 MEMBER3", "fs/\\x83\\.d88 MEMBER0", "fs/\\x94\\.d88 MEMBER1",
                                        "fs/\\x95\\.d88 MEMBER2", "fs/\xE8\xA1\xA8.d88 MEMBER4"}));
}
#endif

// Hostile archives: a line each for a name that climbs out, an absolute
// path, a control character, an archive three deep, a damaged archive; the
// other members are read, and the status is 1.
TEST_F(InfoArchives, HostileArchivesAreRefusedALineEach)
{
    put("names.zip", zipArchive({{"../up.d88", memberImage(0)},
                                 {"/abs.d88", memberImage(1)},
                                 {"a\x01" "b.d88", memberImage(2)},
                                 {"dir/../../x.d88", memberImage(3)},
                                 {"ok.d88", memberImage(4)}},
                                false));
    EXPECT_EQ(shown({"--format=jsonl", "names.zip"}, 1),
              (std::vector<std::string>{"names.zip//../up.d88 unsafe_name", "names.zip///abs.d88 unsafe_name",
                                        "names.zip//a\x01" "b.d88 unsafe_name", "names.zip//dir/../../x.d88 unsafe_name",
                                        "names.zip//ok.d88 MEMBER4"}));
    const Bytes inner = zipArchive({{"a.d88", memberImage(0)}}, false);
    const Bytes middle = zipArchive({{"inner.zip", inner}}, false);
    put("deep.zip", zipArchive({{"middle.zip", middle}, {"b.d88", memberImage(1)}}, false));
    EXPECT_EQ(shown({"--format=jsonl", "deep.zip"}, 1),
              (std::vector<std::string>{"deep.zip//middle.zip//inner.zip nested_too_deep", "deep.zip//b.d88 MEMBER1"}));
    // A member whose headers say it holds more than 2 GiB; one that expands
    // more than a hundredfold (32 MiB of zeros in 5 KB of LZMA); one that
    // deflate squeezes as far as it can (17 MiB of zeros with a byte every
    // 64 KiB, about a thousandfold), refused once past the floor.
    put("large.zip", storedZip({{"large.d88", false, "", "", Bytes(100, 0), 0x90000000u}}));
    const std::vector<std::string> large = shown({"--format=jsonl", "large.zip"}, 1);
    ASSERT_FALSE(large.empty());
    EXPECT_EQ(large[0], "large.zip//large.d88 too_large");
    Bytes sparse(size_t{17} << 20, 0);
    for (size_t at = 0; at < sparse.size(); at += size_t{1} << 16)
        sparse[at] = 1;
    put("sparse.zip", zipArchive({{"sparse.d88", sparse}, {"b.d88", memberImage(1)}}, false));
    EXPECT_EQ(shown({"--format=jsonl", "sparse.zip"}, 1),
              (std::vector<std::string>{"sparse.zip//sparse.d88 ratio", "sparse.zip//b.d88 MEMBER1"}));
    if (have("7zz")) {
        put("zeros/zero.d88", Bytes(size_t{32} << 20, 0));
        ASSERT_EQ(runCommand({"sh", "-c"}, {"cd zeros && 7zz a -bd -bso0 ../zero.7z zero.d88"}).status, 0);
        EXPECT_EQ(shown({"--format=jsonl", "zero.7z"}, 1), (std::vector<std::string>{"zero.7z//zero.d88 ratio"}));
    } else {
        std::printf("skipped the ratio: 7zz is not installed\n");
    }
    Bytes cut = zipArchive({{"a.d88", memberImage(0)}, {"b.d88", memberImage(1)}}, false);
    cut.resize(cut.size() / 2);
    put("cut.zip", cut);
    EXPECT_EQ(shown({"--format=jsonl", "cut.zip", "probe.zip"}, 1),
              (std::vector<std::string>{"cut.zip//a.d88 MEMBER0", "cut.zip//b.d88 archive", "probe.zip//a.d88 MEMBER0"}));
}

// Out of memory, under a limit on what the tool may map: a line for the
// input being read (its members' buffers, 4 x 15 MiB, don't fit), and the
// run goes on with the next input; no abort, every line whole. Not where the
// tool runs under a runner, an emulator or node, nor with a sanitizer, whose
// shadow memory no such limit leaves room for.
TEST_F(InfoArchives, OutOfMemoryIsALineForItsInput)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps more than any limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    GTEST_SKIP() << "a sanitizer maps more than any limit allows";
#endif
#endif
    if (const char* why = e2e::noPreload("limit"))
        GTEST_SKIP() << why;
    std::vector<std::pair<std::string, Bytes>> zeros;
    for (int i = 0; i < 4; ++i)
        zeros.emplace_back("z" + std::to_string(i) + ".d88", Bytes(size_t{15} << 20, 0));
    put("big.zip", zipArchive(zeros, false));
    put("after.zip", zipArchive({{"b.d88", memberImage(1)}}, false));
    e2e::RunOptions limited;
    limited.addressSpaceLimit = uint64_t{96} << 20;  // the tool itself takes about 55 MiB
    const Result r = run({"--format=jsonl", "--jobs=1", "probe.zip", "big.zip", "after.zip"}, limited);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.signal, 0);
    std::vector<std::string> got;
    for (const std::string& line : lines(r.out)) {
        const json::Value v = json::parse(line);
        ASSERT_TRUE(v.valid) << line;
        got.push_back(v["path"].text + " " + (v.has("error") ? v["error"].text : v["name"].text));
    }
    ASSERT_GE(got.size(), 3u) << r.out << r.err;
    EXPECT_EQ(got.front(), "probe.zip//a.d88 MEMBER0");
    EXPECT_EQ(got.back(), "after.zip//b.d88 MEMBER1");
    for (size_t i = 1; i + 1 < got.size(); ++i)  // the archive's line, or a line for each member
        EXPECT_EQ(got[i].substr(0, 7), "big.zip") << got[i];
    EXPECT_EQ(got[got.size() - 2].substr(got[got.size() - 2].size() - 14), " out_of_memory") << r.out;
}

}  // namespace
}  // namespace infoe2e
