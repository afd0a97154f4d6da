// catalogue.cpp -- the messages by id and the filling of their templates;
// see d88/words.h, d88/english.def and d88/japanese.def.

#include "d88/words.h"

#include <array>
#include <cstdlib>

namespace d88 {

namespace {

// Each table here expands the same id list that makes the Say enumerators, with D88_SAY defined
// anew each time, so entry i of a table belongs to the message whose Say value is i. The lookups
// below index by that value alone.
const char* const kNames[] = {
#define D88_SAY(id, text) #id,
#include "d88/english.def"
#undef D88_SAY
};

const char* const kEnglish[] = {
#define D88_SAY(id, text) text,
#include "d88/english.def"
#undef D88_SAY
};

static_assert(sizeof kNames / sizeof kNames[0] == static_cast<size_t>(kSayCount), "a name for each message");
static_assert(sizeof kEnglish / sizeof kEnglish[0] == static_cast<size_t>(kSayCount), "a text for each message");

// Another language's texts, each with its id, so that one left out or out of
// english.def's order is found when this compiles.
struct Translation {
    Say id;
    const char* text;
};

// It is constexpr so that inOrderAndWhole can walk it in the static_assert below.
constexpr Translation kJapaneseTexts[] = {
#define D88_SAY(id, text) {Say::id, text},
#include "d88/japanese.def"
#undef D88_SAY
};

template <size_t N>
constexpr bool inOrderAndWhole(const Translation (&texts)[N])
{
    // The length is compared first because a list that only lacks its last entries would pass the
    // loop. With the length right and each id equal to its index, none can be missing, doubled or
    // swapped.
    if (N != static_cast<size_t>(kSayCount))
        return false;
    for (size_t i = 0; i < N; ++i)
        if (static_cast<size_t>(texts[i].id) != i)
            return false;
    return true;
}

static_assert(inOrderAndWhole(kJapaneseTexts), "japanese.def words every message of english.def, in its order");

struct LanguageName {
    Language language;
    const char* name;
};

constexpr LanguageName kLanguageNames[] = {{Language::English, "en"}, {Language::Japanese, "ja"}};

// Guards every index into the tables: a Say made by a cast from an integer can hold a value
// outside the list, negative ones included.
bool known(Say id)
{
    const auto index = static_cast<int32_t>(id);
    return index >= 0 && index < kSayCount;
}

std::string hex(uint64_t number, size_t width)
{
    std::string digits;
    // Digits come lowest first and go in at the front; the loop runs at least once so that 0 gives
    // "0". The width is a minimum: 5 at width 2 gives "05", and a longer number keeps all its
    // digits.
    do {
        digits.insert(digits.begin(), "0123456789ABCDEF"[number % 16]);
        number /= 16;
    } while (number != 0);
    return std::string(digits.size() < width ? width - digits.size() : 0, '0') + digits;
}

std::string decimal(int64_t number)
{
    // The sign is removed in unsigned arithmetic, since negating the lowest int64_t as a signed
    // value would overflow.
    if (number < 0)
        return "-" + std::to_string(-static_cast<uint64_t>(number));
    return std::to_string(static_cast<uint64_t>(number));
}

// The columns text takes on a terminal: a character of the East Asian wide
// and full-width ranges (kanji, kana, full-width forms) two, any other one
// (half-width kana too); a byte that is no part of a UTF-8 character one.
size_t displayWidth(const std::string& text)
{
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte alone tells the length of the sequence; 0 marks a byte that can't start
        // one, such as a continuation byte.
        const size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                                              : (lead & 0xF8) == 0xF0 ? 4 : 0;
        uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
        // The length is checked against the end of the text before the loop reads any continuation
        // byte. E6 97 A5 goes through the code values 6, 197 and 65E5 (hex), which lies in a wide
        // range and counts as two columns.
        bool whole = length != 0 && i + length <= text.size();
        for (size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Only one byte is passed over, so the bytes after a broken lead are tried again as leads:
        // E3 81 41 counts three columns, one for each byte.
        if (!whole) {
            ++width;
            ++i;
            continue;
        }
        const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0x303E) ||
                          (code >= 0x3041 && code <= 0x33FF) || (code >= 0x3400 && code <= 0x4DBF) ||
                          (code >= 0x4E00 && code <= 0x9FFF) || (code >= 0xA000 && code <= 0xA4CF) ||
                          (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                          (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                          (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
        width += wide ? 2 : 1;
        i += length;
    }
    return width;
}

// A value as a placeholder's format writes it: "," (grouped), "02X" (hex of
// a width), "5" or "-9" (aligned in columns: of bytes, or of display width
// where byWidth), or "" (as it is).
std::string formatted(const Value& value, const std::string& format, bool byWidth)
{
    // A text given to a "," or "X" format comes back unchanged and without padding.
    if (format == ",")
        return value.isNumber() ? (value.number() < 0 ? "-" : "") +
                                      withCommas(value.number() < 0 ? -static_cast<uint64_t>(value.number())
                                                                    : static_cast<uint64_t>(value.number()))
                                : value.text();
    // strtoul stops at the X, so "02X" gives width 2. A negative number is written as its 64-bit
    // two's complement, so -1 becomes sixteen F digits.
    if (!format.empty() && format.back() == 'X') {
        const size_t width = static_cast<size_t>(std::strtoul(format.c_str(), nullptr, 10));
        return value.isNumber() ? hex(static_cast<uint64_t>(value.number()), width) : value.text();
    }
    const std::string text = value.isNumber() ? decimal(value.number()) : value.text();
    if (format.empty())
        return text;
    const bool left = format[0] == '-';
    const size_t width = static_cast<size_t>(std::strtoul(format.c_str() + (left ? 1 : 0), nullptr, 10));
    const size_t columns = byWidth ? displayWidth(text) : text.size();
    // Text that is too wide is kept whole, never cut; returning here also keeps the unsigned
    // subtraction below from wrapping.
    if (columns >= width)
        return text;
    const std::string pad(width - columns, ' ');
    return left ? text + pad : pad + text;
}

}  // namespace

const char* messageName(Say id)
{
    return known(id) ? kNames[static_cast<size_t>(id)] : "";
}

bool messageByName(const std::string& name, Say* id)
{
    for (int32_t i = 0; i < kSayCount; ++i) {
        if (name == kNames[i]) {
            *id = static_cast<Say>(i);
            return true;
        }
    }
    return false;
}

const char* messageTemplate(Say id, Language language)
{
    if (!known(id))
        return "";
    switch (language) {
    case Language::English: return kEnglish[static_cast<size_t>(id)];
    case Language::Japanese: return kJapaneseTexts[static_cast<size_t>(id)].text;
    }
    // Reached by a Language value that is none of the enumerators.
    return "";
}

const char* languageName(Language language)
{
    for (const LanguageName& known : kLanguageNames)
        if (known.language == language)
            return known.name;
    return "";
}

bool languageByName(const std::string& name, Language* language)
{
    for (const LanguageName& known : kLanguageNames) {
        if (name == known.name) {
            *language = known.language;
            return true;
        }
    }
    return false;
}

namespace {

// The text of message id with the count values at values put in.
std::string filled(Language language, Say id, const Value* values, size_t count)
{
    const std::string text = messageTemplate(id, language);
    // Placeholders count from 1. A field that doesn't start with a number parses as 0, finds no
    // value and so writes nothing.
    const auto value = [&](size_t n) -> const Value* { return n >= 1 && n <= count ? values + (n - 1) : nullptr; };
    // Values are appended here and never scanned again, so braces inside a value are not taken for
    // placeholders.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Doubled braces are tested before placeholders, so "{{1}}" comes out as "{1}" with no
        // value put in.
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            out += c;
            ++i;
            continue;
        }
        const size_t close = c == '{' ? text.find('}', i) : std::string::npos;
        // A lone closing brace, or an opening one that is never closed, is written as it stands,
        // like any ordinary character.
        if (close == std::string::npos) {
            out += c;
            continue;
        }
        const std::string field = text.substr(i + 1, close - i - 1);
        // Leaves i on the closing brace; the loop's own step then moves past it.
        i = close;
        // The position of the first character after the number, which selects plural or format;
        // npos for a bare {1}.
        const size_t digits = field.find_first_not_of("0123456789");
        const Value* v = value(static_cast<size_t>(std::strtoul(field.c_str(), nullptr, 10)));
        if (v == nullptr)
            continue;
        if (digits != std::string::npos && field[digits] == '?') {
            // {N?one|other}: English's plural, by the number.
            const std::string forms = field.substr(digits + 1);
            const size_t bar = forms.find('|');
            // Only the number 1 takes the first form; 0, -1 and a text take the second. Without a
            // bar the whole of forms is written for any value.
            const bool one = v->isNumber() && v->number() == 1;
            out += bar == std::string::npos ? forms : one ? forms.substr(0, bar) : forms.substr(bar + 1);
        } else {
            // English pads by bytes, as it always has; its values are ASCII.
            out += formatted(*v, digits != std::string::npos && field[digits] == ':' ? field.substr(digits + 1) : "",
                             language != Language::English);
        }
    }
    return out;
}

}  // namespace

std::string say(Language language, Say id, std::initializer_list<Value> values)
{
    return filled(language, id, values.begin(), values.size());
}

std::string say(Language language, Say id, const std::vector<Value>& values)
{
    return filled(language, id, values.data(), values.size());
}

std::string withCommas(uint64_t number)
{
    std::string digits = std::to_string(number);
    // Works from the right, so a comma never shifts a position still to come: 1234567 gets one at
    // 4, then at 1, giving "1,234,567". The index is signed because it drops below zero for short
    // numbers, and stopping at 0 keeps "100" from starting with a comma.
    for (int64_t at = static_cast<int64_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

}  // namespace d88
