// members.cpp -- see d88/collection.h: the rules of a collection's members
// and walks (names, refusals, depth, the sentences of problems), in every
// build: the archives read here and the zips the page reads ask them alike.

#include "d88/collection.h"
#include "d88/hash.h"

#include <algorithm>

#include <cstring>
#include <set>

namespace d88 {

namespace {

uint32_t le16(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

// Built from two le16 halves, so the host's byte order and the alignment of p do not matter: 78 56
// 34 12 gives 0x12345678. The caller makes sure that four bytes can be read.
uint32_t le32(const uint8_t* p)
{
    return le16(p) | le16(p + 2) << 16;
}

// The length of the UTF-8 character at text[i]: 0 when the bytes there are
// no character (a stray trail byte, a lead byte cut short, an overlong form,
// a surrogate, past U+10FFFF).
size_t utf8Length(const std::string& text, size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    // C0 and C1 could only begin overlong forms, and F5 upward only characters past U+10FFFF, so
    // they get 0 like the stray trail bytes 80 to BF.
    const size_t length = lead < 0x80                    ? 1
                          : lead >= 0xC2 && lead <= 0xDF ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    // A one-byte character at the end of text has no second byte; the lead stands in for it, which
    // keeps the read in range and does not affect the tests below.
    const auto second = static_cast<unsigned char>(text[i + 1 < text.size() ? i + 1 : i]);
    // These leads narrow the range of their second byte: E0 80 AF would be an overlong U+002F, ED
    // A0 80 the surrogate U+D800, F4 90 80 80 would be U+110000.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

// Lower case is left out because escapedText writes its escapes with capital digits only; "\x5c"
// is thus ordinary text, "\x5C" an escape.
bool upperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Whether every byte of bytes is part of a Shift_JIS character.
bool wholeCp932(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t i = 0; i < bytes.size();) {
        const Cp932Char c = cp932At(p + i, bytes.size() - i);
        // A length of 0 has to end the loop, since i would never advance.
        if (!c.decoded || c.length == 0)
            return false;
        i += static_cast<size_t>(c.length);
    }
    return true;
}

constexpr uint32_t kUtf8Flag = 0x0800;
constexpr uint32_t kUnicodePathField = 0x7075;  // Info-ZIP's: version (1), CRC-32 of the name stored, UTF-8 path

}  // namespace

std::string escapedText(const std::string& bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = utf8Length(bytes, i);
        // Text that already reads like an escape has its backslash escaped, so that it can't be
        // confused with a real one: the four characters \x41 come out as \x5Cx41, while the single
        // byte 83 comes out as \x83.
        const bool lookalike = bytes[i] == '\\' && i + 3 < bytes.size() && bytes[i + 1] == 'x' &&
                               upperHex(bytes[i + 2]) && upperHex(bytes[i + 3]);
        if (length == 0 || lookalike) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
            ++i;
        } else {
            out.append(bytes, i, length);
            i += length;
        }
    }
    return out;
}

std::string memberName(const std::string& bytes, bool dosSeparators)
{
    // Separators are changed before escaping, or the backslashes that escapedText adds would
    // become slashes too.
    const auto separated = [dosSeparators](std::string text) {
        if (dosSeparators)
            for (char& c : text)
                c = c == '\\' ? '/' : c;
        return escapedText(text);
    };
    bool multiByte = false, utf8 = true;
    for (size_t i = 0; utf8 && i < bytes.size();) {
        const size_t length = utf8Length(bytes, i);
        utf8 = length > 0;
        multiByte = multiByte || length > 1;
        i += length;
    }
    // Plain ASCII says nothing about the encoding and goes on to the Shift_JIS test; one valid
    // multi-byte character, with no invalid byte anywhere, decides for UTF-8.
    if (utf8 && multiByte)
        return separated(bytes);
    // Decoding comes before the separators are changed, because 5C can be the second byte of a
    // Shift_JIS character (95 5C is one character) and must not turn into a slash.
    if (wholeCp932(bytes))
        return separated(cp932ToUtf8(bytes));
    return separated(bytes);
}

// The name returned is also added to taken, so passing the same set for each member keeps them
// distinct. The number always follows the original name: with "a" and "a~2" taken, "a" becomes
// "a~3".
std::string distinctMemberName(const std::string& name, std::set<std::string>& taken)
{
    std::string out = name;
    for (int64_t n = 2; !taken.insert(out).second; ++n)
        out = name + "~" + std::to_string(n);
    return out;
}

// Expects a name already escaped, as memberName returns it. Refused are the empty name, one that
// starts at a root or has a colon second ("C:"), one with a control byte, and one with a part that
// is exactly ".."; "a..b" passes.
bool unsafeMemberName(const std::string& name)
{
    // A backslash that begins an escape of a byte other than its own is no separator.
    const auto separator = [&name](size_t i) {
        if (name[i] == '/')
            return true;
        if (name[i] != '\\')
            return false;
        const bool escape = i + 3 < name.size() && name[i + 1] == 'x' && upperHex(name[i + 2]) && upperHex(name[i + 3]);
        return !escape || name.compare(i, 4, "\\x5C") == 0;
    };
    if (name.empty() || separator(0) || (name.size() >= 2 && name[1] == ':'))
        return true;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    size_t start = 0;
    // i runs one past the last character so that the final part is tested as well.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || separator(i)) {
            if (name.compare(start, i - start, "..") == 0)
                return true;
            // With "a\x5C.." the separator at 1 sets start to 5, and i to 4 for the loop to step
            // on from; at the end, 7, the two characters from 5 are "..".
            start = i + (name.compare(i, 4, "\\x5C") == 0 ? 4 : 1);  // "\\x5C" is one separator
            i = start - 1;
        }
    }
    return false;
}

Problem memberRefusal(int64_t stored, int64_t size, const ArchiveBounds& bounds)
{
    if (size > kLargestInput)
        return Problem::TooLarge;
    // Sizes up to ratioFloor pass whatever their ratio, and a stored size of 0 counts as 1 to
    // avoid dividing by zero.
    if (size > bounds.ratioFloor && size / (stored > 0 ? stored : 1) > bounds.ratio)
        return Problem::Ratio;
    return Problem::None;
}

int64_t archiveTotal(int64_t archiveSize, const ArchiveBounds& bounds)
{
    const int64_t size = std::max<int64_t>(archiveSize, 0);
    const int64_t ratio = std::max<int64_t>(bounds.totalRatio, 1);
    // Dividing the limit instead of multiplying first keeps size * ratio from overflowing. With
    // total 1000, ratio 10 and floor 50, a size of 200 gives 1000, and a size of 3 gives 30, which
    // the next line raises to 50.
    const int64_t total = size > bounds.total / ratio ? bounds.total : size * ratio;
    return std::min(std::max(total, bounds.totalFloor), bounds.total);
}

Problem archiveRefusal(int64_t archiveSize, int64_t inflated, int64_t entries, const ArchiveBounds& bounds)
{
    if (entries > bounds.entries)
        return Problem::TooMany;
    if (inflated > archiveTotal(archiveSize, bounds))
        return Problem::TooMuch;
    return Problem::None;
}

std::string zipMemberName(uint32_t flags, const std::string& stored, const uint8_t* extra, size_t extraCount)
{
    if ((flags & kUtf8Flag) != 0)
        return escapedText(stored);
    std::string name = memberName(stored, true);
    if (extra == nullptr)
        return name;
    const auto* storedBytes = reinterpret_cast<const uint8_t*>(stored.data());
    // Each extra record is an id and a size of two bytes each, then size bytes of data; a record
    // running past the end stops the walk and the name found so far stands.
    for (size_t e = 0; e + 4 <= extraCount;) {
        const uint32_t id = le16(extra + e), size = le16(extra + e + 2);
        if (e + 4 + size > extraCount)
            break;
        // The CRC ties the UTF-8 path to the stored name, so a field left over from before a
        // renaming is ignored. Version and CRC take 5 bytes, hence the least size, which also
        // keeps size - 5 from wrapping; the path begins at e + 9.
        if (id == kUnicodePathField && size >= 5 && extra[e + 4] == 1 &&
            le32(extra + e + 5) == crc32(storedBytes, stored.size()))
            name = escapedText(std::string(reinterpret_cast<const char*>(extra + e + 9), size - 5));
        e += 4 + size;
    }
    return name;
}

bool walkTooDeep(int32_t level)
{
    return level > kDeepestWalk;
}

// Compares part by part, so a directory's contents stay together: "a/b" comes before "a.txt",
// though '.' sorts before '/' as a byte.
bool walkBefore(const std::string& a, const std::string& b)
{
    size_t x = 0;
    size_t y = 0;
    for (;;) {
        // A position past the size means that path has no parts left. The shorter path goes first,
        // "a" before "a/b", and equal paths give false, as a sort's ordering requires.
        if (x > a.size() || y > b.size())
            return x > a.size() && y <= b.size();
        const size_t xEnd = std::min(a.find('/', x), a.size());
        const size_t yEnd = std::min(b.find('/', y), b.size());
        const int order = a.compare(x, xEnd - x, b, y, yEnd - y);
        if (order != 0)
            return order < 0;
        x = xEnd + 1;
        y = yEnd + 1;
    }
}

// Goes by the kind alone, so it holds even in a build where isArchive denies every kind.
bool archiveKind(ImageKind kind)
{
    return kind == ImageKind::Zip || kind == ImageKind::Lha || kind == ImageKind::Cabinet ||
           kind == ImageKind::SevenZip || kind == ImageKind::Tar || kind == ImageKind::Gzip ||
           kind == ImageKind::Xz || kind == ImageKind::Bzip2;
}

namespace {

// text on one line: each run of control bytes (a reader's CR, LF, tab), with
// the spaces beside it, one space; none where such a run begins or ends text.
std::string oneLine(const std::string& text)
{
    std::string out;
    bool gap = false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            // For "a \r\n b" the space already written serves for the whole run and the one after
            // it is skipped, giving "a b".
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            gap = true;
        } else if (!(gap && c == ' ')) {
            out += c;
            gap = false;
        }
    }
    // A run at the end has left a space as the last character of out.
    if (gap && !out.empty())
        out.pop_back();
    return out;
}

std::string anyReason(const Result& result, const Words& words)
{
    switch (result.problem) {
    case Problem::None: return "";
    case Problem::CantOpen:
    // The reader's own words come first; the system's text for error is used only when there are
    // none.
    case Problem::CantRead: return !result.detail.empty() ? result.detail : std::strerror(result.error);
    case Problem::NotAFile: return words(Say::NotAFile);
    case Problem::Loop: return words(Say::InputLoop);
    case Problem::TooDeep: return words(Say::InputTooDeep);
    case Problem::TooLarge: return words(Say::InputTooLarge);
    case Problem::NotImage: return words.notImageReason(result.look);
    case Problem::Archive: return words(Say::InputArchive, {result.detail});
    case Problem::NestedTooDeep: return words(Say::InputNestedTooDeep);
    case Problem::UnsafeName: return words(Say::InputUnsafeName);
    case Problem::Ratio: return words(Say::InputRatio, {kLargestRatio});
    case Problem::Empty: return words(Say::InputEmpty);
    case Problem::TooMuch: return words(Say::InputTooMuch);
    case Problem::TooMany: return words(Say::InputTooMany, {kMostEntries});
    case Problem::OutOfMemory: return words(Say::InputOutOfMemory);
    }
    return "";
}

}  // namespace

std::string problemReason(const Result& result, const Words& words)
{
    return oneLine(anyReason(result, words));
}

}  // namespace d88
