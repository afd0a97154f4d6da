// shift_jis.cpp -- see shift_jis.h.

#include "common/shift_jis.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace tool {

namespace {

struct Spelling {
    uint16_t code;   // the code point
    uint16_t bytes;  // its bytes: 0x00XX for one, 0xXXYY for two
};

constexpr Spelling kSpellings[] = {
#include "common/shift_jis_table.inc"
};

// The length of the UTF-8 character at text[at] and its code point, or 0
// when no whole character of two to four bytes starts there.
size_t character(const std::string& text, size_t at, uint32_t* code)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    uint32_t value = lead & (0x7Fu >> length);
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3Fu);
    }
    *code = value;
    return length;
}

}  // namespace

std::string shiftJisFromUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        uint32_t code = 0;
        const size_t length = static_cast<unsigned char>(text[at]) < 0x80 ? 0 : character(text, at, &code);
        if (length == 0) {
            out += text[at++];
            continue;
        }
        at += length;
        const auto found = std::lower_bound(std::begin(kSpellings), std::end(kSpellings), code,
                                            [](const Spelling& s, uint32_t c) { return s.code < c; });
        if (found == std::end(kSpellings) || found->code != code) {
            out += '?';
        } else {
            if (found->bytes > 0xFF)
                out += static_cast<char>(found->bytes >> 8);
            out += static_cast<char>(found->bytes & 0xFF);
        }
    }
    return out;
}

}  // namespace tool
