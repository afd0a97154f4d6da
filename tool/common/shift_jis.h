// shift_jis.h -- UTF-8 text as Shift_JIS (code page 932), for Japanese text
// written where the locale's encoding is Shift_JIS (language.h).

#ifndef D88_TOOL_COMMON_SHIFT_JIS_H
#define D88_TOOL_COMMON_SHIFT_JIS_H

#include <string>

namespace tool {

std::string shiftJisFromUtf8(const std::string& text);
/*
     text, UTF-8, as code page 932 spells it: ASCII as it is, every other
   character as its one or two bytes there (as Python's cp932 codec encodes
   it: the table shift_jis_table.inc), "?" for a character the code page
   lacks. A byte that is no part of a UTF-8 character is kept as it is, so
   that bytes already in Shift_JIS (a disk's name as stored) come out as
   they went in.
*/

}  // namespace tool

#endif
