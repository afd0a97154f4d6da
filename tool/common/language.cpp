// language.cpp -- see language.h.

#include "common/language.h"

#include "common/platform.h"

#include <cstdlib>
#include <string>

namespace tool {

namespace {

// The first of the values that is set and not empty, or "".
std::string firstSet(std::initializer_list<const char*> values)
{
    // An empty value is passed over like one that is not set: "" followed by "ja_JP" gives
    // "ja_JP".
    for (const char* value : values)
        if (value != nullptr && *value != '\0')
            return value;
    return "";
}

}  // namespace

d88::Language languageOfLocale(const char* lcAll, const char* lcMessages, const char* lang)
{
    const std::string name = firstSet({lcAll, lcMessages, lang});
    // A name shorter than two characters, the empty one included, simply compares unequal and
    // gives English.
    return name.compare(0, 2, "ja") == 0 ? d88::Language::Japanese : d88::Language::English;
}

Codeset codesetOfLocale(const char* lcAll, const char* lcCtype, const char* lang)
{
    const std::string name = firstSet({lcAll, lcCtype, lang});
    const size_t dot = name.find('.');
    if (dot == std::string::npos)
        return Codeset::Utf8;
    std::string codeset;
    // "ja_JP.Shift_JIS@x" gives "SHIFTJIS": the separators are dropped, the letters raised, and
    // the '@' ends it.
    for (size_t i = dot + 1; i < name.size() && name[i] != '@'; ++i) {
        const char ch = name[i];
        if (ch == '-' || ch == '_')
            continue;
        // Raises only a to z, by hand, so the result doesn't depend on the process's locale.
        codeset += ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    }
    // Names added here must be in capitals without '-' or '_', or they can never match.
    for (const char* shiftJis : {"SJIS", "SHIFTJIS", "CP932", "WINDOWS31J", "PCK"})
        if (codeset == shiftJis)
            return Codeset::ShiftJis;
    return Codeset::Utf8;
}

#ifdef _WIN32

d88::Language userLanguage()
{
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? d88::Language::Japanese
                                                                       : d88::Language::English;
}

Codeset localeCodeset()
{
    return GetACP() == 932 ? Codeset::ShiftJis : Codeset::Utf8;
}

#else

d88::Language userLanguage()
{
    // getenv gives nullptr for a variable that is not set, which firstSet skips.
    return languageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

Codeset localeCodeset()
{
    // Reads LC_CTYPE where userLanguage reads LC_MESSAGES, so language and encoding may come from
    // different variables.
    return codesetOfLocale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

#endif

}  // namespace tool
