// catalogue.cpp -- the messages by id and the filling of their templates;
// see d88/words.h and d88/english.def.

#include "d88/words.h"

#include <cstdlib>

namespace d88 {

namespace {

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

bool known(Say id)
{
    const auto index = static_cast<int32_t>(id);
    return index >= 0 && index < kSayCount;
}

std::string hex(uint64_t number, size_t width)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789ABCDEF"[number % 16]);
        number /= 16;
    } while (number != 0);
    return std::string(digits.size() < width ? width - digits.size() : 0, '0') + digits;
}

std::string decimal(int64_t number)
{
    if (number < 0)
        return "-" + std::to_string(-static_cast<uint64_t>(number));
    return std::to_string(static_cast<uint64_t>(number));
}

// A value as a placeholder's format writes it: "," (grouped), "02X" (hex of
// a width), "5" or "-9" (aligned in columns), or "" (as it is).
std::string formatted(const Value& value, const std::string& format)
{
    if (format == ",")
        return value.isNumber() ? (value.number() < 0 ? "-" : "") +
                                      withCommas(value.number() < 0 ? -static_cast<uint64_t>(value.number())
                                                                    : static_cast<uint64_t>(value.number()))
                                : value.text();
    if (!format.empty() && format.back() == 'X') {
        const size_t width = static_cast<size_t>(std::strtoul(format.c_str(), nullptr, 10));
        return value.isNumber() ? hex(static_cast<uint64_t>(value.number()), width) : value.text();
    }
    const std::string text = value.isNumber() ? decimal(value.number()) : value.text();
    if (format.empty())
        return text;
    const bool left = format[0] == '-';
    const size_t width = static_cast<size_t>(std::strtoul(format.c_str() + (left ? 1 : 0), nullptr, 10));
    if (text.size() >= width)
        return text;
    const std::string pad(width - text.size(), ' ');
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
    }
    return "";
}

namespace {

// The text of message id with the count values at values put in.
std::string filled(Language language, Say id, const Value* values, size_t count)
{
    const std::string text = messageTemplate(id, language);
    const auto value = [&](size_t n) -> const Value* { return n >= 1 && n <= count ? values + (n - 1) : nullptr; };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            out += c;
            ++i;
            continue;
        }
        const size_t close = c == '{' ? text.find('}', i) : std::string::npos;
        if (close == std::string::npos) {
            out += c;
            continue;
        }
        const std::string field = text.substr(i + 1, close - i - 1);
        i = close;
        const size_t digits = field.find_first_not_of("0123456789");
        const Value* v = value(static_cast<size_t>(std::strtoul(field.c_str(), nullptr, 10)));
        if (v == nullptr)
            continue;
        if (digits != std::string::npos && field[digits] == '?') {
            // {N?one|other}: English's plural, by the number.
            const std::string forms = field.substr(digits + 1);
            const size_t bar = forms.find('|');
            const bool one = v->isNumber() && v->number() == 1;
            out += bar == std::string::npos ? forms : one ? forms.substr(0, bar) : forms.substr(bar + 1);
        } else {
            out += formatted(*v, digits != std::string::npos && field[digits] == ':' ? field.substr(digits + 1) : "");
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
    for (int64_t at = static_cast<int64_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

}  // namespace d88
