// messages.h -- the messages of d88extract, each in Shift_JIS and in UTF-8,
// and where each encoding is written.
//
// The messages are Shift_JIS (code page 932) text. Written to a file or a
// pipe they are always those bytes, as scripts and the README's tables expect
// them. On a terminal whose locale is UTF-8 the same text is written in UTF-8
// instead, and on a Windows console as wide characters, so that it reads as
// Japanese there whatever the console's code page.

#ifndef D88_TOOL_MESSAGES_H
#define D88_TOOL_MESSAGES_H

#include <cstddef>
#include <cstdio>

enum class Message {
    UsageDirectory,   // "       -d : サブディレクトリを作成しない\n" (create no subdirectory)
    CantOpenImage,    // "ファイルをオープンできません\n" (the file can't be opened)
    BadDisk,          // "ディスク番号が異常です. disk = %s, disks = %d\n" (the disk number is wrong)
    InvalidLink,      // "次のクラスタ範囲が異常です. now = %02X, next = %02X\n" (next cluster out of range)
    Loop,             // "クラスタが循環しています. now = %02X, next = %02X\n" (the clusters form a loop)
    CantCreate,       // "ファイルを作成できません. file = %03X\n" (the file can't be created)
    CantWrite,        // "ファイルに書き込めません. file = %03X\n" (the file can't be written)
    CantReadImage,    // "イメージファイルを読み込めません\n" (the image file can't be read)
    CantWriteOutput,  // "標準出力に書き込めません\n" (standard output can't be written)
};

constexpr size_t kMessageCount = 9;

struct MessageText {
    const char* shiftJis;  // printf formats whose text is the same,
    const char* utf8;      // with the same conversions in the same order
};

const MessageText& messageText(Message message);
/*
     The two encodings of message. Message values are 0 to kMessageCount - 1,
   in the order above.
*/

bool writeMessage(FILE* stream, Message message, ...);
/*
     Writes message to stream (stdout or stderr), formatted as printf formats
   it with the arguments that follow (as the conversions in the comments
   above say; more are ignored). The encoding depends on where stream goes:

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

#endif
