// language.h -- which language d88info and d88insert speak, and the
// encoding of the locale, in which their Japanese text goes to a file or a
// pipe (console.h writes it). d88extract speaks Japanese whatever the
// locale, and writes its own way (console.h, writeMessage).

#ifndef D88_TOOL_COMMON_LANGUAGE_H
#define D88_TOOL_COMMON_LANGUAGE_H

#include "d88/words.h"

namespace tool {

d88::Language userLanguage();
/*
     The language the user reads, Japanese or English:

   - on POSIX systems (and in the node build), by the locale of messages:
     the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty
     names it, as setlocale would take it (languageOfLocale);
   - on Windows, by the user's UI language: Japanese when the primary
     language of GetUserDefaultUILanguage() is LANG_JAPANESE. The variables
     are not read there.

   The process's locale is neither read nor changed.
*/

d88::Language languageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);
/*
     The POSIX rule of userLanguage for these values (nullptr or "": not
   set): Japanese when the first that is set starts with "ja" ("ja",
   "ja_JP", "ja_JP.UTF-8", "ja_JP.SJIS"); English for any other ("C",
   "POSIX", "en_US.UTF-8", "C.UTF-8") and when none is set.
*/

enum class Codeset { Utf8, ShiftJis };

Codeset localeCodeset();
/*
     The encoding of the locale, in which Japanese text goes where no
   console shows it:

   - on POSIX systems, the codeset that the name of the locale of character
     types gives: the first of LC_ALL, LC_CTYPE and LANG that is set and not
     empty (codesetOfLocale);
   - on Windows, ShiftJis when the ANSI code page (GetACP()) is 932, Utf8
     otherwise.
*/

Codeset codesetOfLocale(const char* lcAll, const char* lcCtype, const char* lang);
/*
     The POSIX rule of localeCodeset for these values (nullptr or "": not
   set): ShiftJis when the codeset in the name (after '.', up to an '@';
   letters of either case, '-' and '_' left out) is SJIS, SHIFTJIS, CP932,
   WINDOWS31J or PCK ("ja_JP.SJIS", "ja_JP.Shift_JIS", "ja_JP.PCK"); Utf8 for
   any other, for a name with no codeset ("ja_JP", which may be EUC-JP: the
   tools write no EUC-JP) and when none is set.
*/

}  // namespace tool

#endif
