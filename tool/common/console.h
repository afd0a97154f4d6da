// console.h -- what the tools write where: d88extract's messages in the
// encoding their stream shows, d88info's and d88insert's text in the
// language they speak, whether a stream shows colour, and a stream of bytes
// as they are.
//
// d88extract's messages are Shift_JIS (code page 932) text. Written to a
// file or a pipe they are always those bytes, as scripts and the README's
// tables expect them. On a terminal whose locale is UTF-8 the same text is
// written in UTF-8 instead, and on a Windows console as wide characters, so
// that it reads as Japanese there whatever the console's code page.

#ifndef D88_TOOL_COMMON_CONSOLE_H
#define D88_TOOL_COMMON_CONSOLE_H

#include "d88/words.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

namespace tool {

void speak(d88::Language language);
/*
     Sets the language of the text that writeText writes from then on, for
   the rest of the process (English until it is called): the language the
   tool's words are in.
*/

bool writeText(FILE* stream, const std::string& text);
/*
     Writes text, UTF-8 from the catalogue (d88/words.h) and its values, to
   stream (stdout or stderr). English text is written as its bytes are, as
   the tools always wrote it. Japanese text is written so that it reads as
   Japanese where it goes:

   - on Windows, to a console: as wide characters, by WriteConsoleW, after
     what stream holds is flushed;
   - anywhere else (a file, a pipe, a terminal): in the encoding of the
     locale (localeCodeset, language.h): UTF-8 as it is, or Shift_JIS
     (shiftJisFromUtf8, shift_jis.h).

     Returns false when the write failed (stream's error indicator is then
   set, but for a console write that failed), true otherwise.
*/

bool writeMessage(FILE* stream, d88::ExtractMessage message, ...);
/*
     Writes message to stream (stdout or stderr), formatted as printf formats
   it with the values that follow (as the conversions of d88/words.h say;
   more are ignored). The encoding depends on where stream goes:

   - a terminal (isatty) whose locale is UTF-8 (nl_langinfo(CODESET) after
     setlocale(LC_CTYPE, "")): UTF-8;
   - on Windows, a console: the text as wide characters, by WriteConsoleW,
     after what stream holds is flushed;
   - anything else (a file, a pipe, a terminal of another locale): the
     Shift_JIS bytes.

   Which locale the process uses is left as it was: LC_CTYPE is set only to
   find the codeset, once per process, and then set back.

     Returns false when the write failed (stream's error indicator is then
   set, but for a console write that failed), true otherwise.
*/

bool writeMessageList(FILE* stream, d88::ExtractMessage message, va_list values);
/*
     writeMessage with its values as a va_list.
*/

bool utf8Terminal(FILE* stream);
/*
     Whether stream is a terminal whose locale is UTF-8, where writeMessage
   writes UTF-8 (above); false on Windows, where text that is not ASCII
   reaches a console only as wide characters.
*/

bool textIsUnicode(FILE* stream);
/*
     Whether the text writeText writes to stream reads as Unicode there, so
   that a disk's name in it may be decoded from Shift_JIS: English text on a
   UTF-8 terminal (utf8Terminal), Japanese text wherever it is not written
   as Shift_JIS (UTF-8, or a Windows console's wide characters).
*/

bool terminal(FILE* stream);
/*
     Whether stream is a terminal (a console on Windows), where a line that
   shows progress may be written over and over.
*/

bool colourTerminal(FILE* stream);
/*
     Whether stream is a terminal that shows ANSI colour escapes. On Windows
   that is a console whose processing of those escapes could be turned on
   (this turns it on); elsewhere any terminal.
*/

void binaryStream(FILE* stream);
/*
     Makes stream write its bytes as they are: on Windows it turns the text
   mode's LF to CR LF off; elsewhere nothing changes. Call it before anything
   is written to stream.
*/

size_t terminalColumns(FILE* stream);
/*
     The width of the terminal stream is, in columns, as the terminal says
   (the console's window on Windows); 80 when it doesn't say, or stream is
   no terminal.
*/

size_t textColumns(const std::string& text);
/*
     The columns UTF-8 text takes on a terminal: two for each wide or
   fullwidth East Asian character (kanji, kana, fullwidth forms), one for
   any other character, and one for each byte that is no part of valid
   UTF-8.
*/

std::string fitColumns(const std::string& text, size_t columns);
/*
     text as it is when it takes at most columns columns (textColumns);
   otherwise cut after the last whole character that leaves room for "...",
   which is put after it, so that it takes at most columns columns. A
   character (a multi-byte UTF-8 sequence) is never split.
*/

}  // namespace tool

#endif
