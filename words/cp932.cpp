// cp932.cpp -- Shift_JIS (code page 932) text decoded, with a table of the
// project's own (cp932_table.cpp); see d88/words.h.

#include "d88/words.h"

#include "cp932_table.h"

namespace d88 {

namespace {

// The row of lead byte b in the table, or -1 when b leads no pair.
int32_t leadIndex(uint8_t b)
{
    if (b >= 0x81 && b <= 0x9F)
        return b - 0x81;
    if (b >= 0xE0 && b <= 0xFC)
        return 31 + (b - 0xE0);
    return -1;
}

// The column of trail byte b, or -1 when b can't follow a lead byte.
int32_t trailIndex(uint8_t b)
{
    if (b >= 0x40 && b <= 0x7E)
        return b - 0x40;
    if (b >= 0x80 && b <= 0xFC)
        return 63 + (b - 0x80);
    return -1;
}

}  // namespace

Cp932Char cp932At(const uint8_t* bytes, size_t count)
{
    if (count == 0)
        return {kReplacement, 0, false};
    const uint8_t first = bytes[0];
    if (first < 0x80)
        return {first, 1, true};
    if (first >= 0xA1 && first <= 0xDF)
        return {static_cast<char32_t>(0xFF61 + (first - 0xA1)), 1, true};  // half-width katakana
    const int32_t lead = leadIndex(first);
    if (lead < 0 || count < 2)
        return {kReplacement, 1, false};  // 80, A0, FD-FF, or a lead byte at the end
    const int32_t trail = trailIndex(bytes[1]);
    if (trail < 0)
        return {kReplacement, 1, false};  // the byte after the lead is read on its own
    const uint16_t code = kCp932DoubleByte[lead][trail];
    if (code != 0)
        return {code, 2, true};
    // A pair that is no character: an ASCII trail byte is read on its own.
    return {kReplacement, bytes[1] < 0x80 ? 1 : 2, false};
}

void appendUtf8(std::string& out, char32_t code)
{
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = kReplacement;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string cp932ToUtf8(const std::string& bytes)
{
    std::string out;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t at = 0; at < bytes.size();) {
        const Cp932Char c = cp932At(data + at, bytes.size() - at);
        appendUtf8(out, c.code);
        at += static_cast<size_t>(c.length);
    }
    return out;
}

}  // namespace d88
