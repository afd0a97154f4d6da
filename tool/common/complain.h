// complain.h -- how the tools tell what went wrong, one way for all: on
// standard error, after whatever standard output holds is flushed, so that a
// terminal that shows both shows them in the order they happened, and in the
// language the tool speaks, written as writeText writes it (console.h). What
// can't be written to standard error is lost: nothing there is checked (a
// tool goes on, or ends, as it would have).

#ifndef D88_TOOL_COMMON_COMPLAIN_H
#define D88_TOOL_COMMON_COMPLAIN_H

#include "d88/words.h"

#include <string>

namespace tool {

void complain(const char* program, const std::string& text);
/*
     Writes "PROGRAM: TEXT" and a newline to standard error.
*/

void complain(const char* program, const std::string& text, const std::string& usage);
/*
     The same, followed by the usage text and a newline: for a command line
   that can't be run.
*/

void complain(d88::ExtractMessage message, ...);
/*
     Writes d88extract's message to standard error as writeMessage does
   (console.h), formatted with the values that follow.
*/

std::string reason(int error);
/*
     The system's words for error (strerror), or for EIO when error is 0: a
   call that failed without saying why still fails with a reason.
*/

void tell(const std::string& line);
/*
     Writes a line and a newline to standard error: a line of the run's
   report (d88insert reports there), not a complaint.
*/

bool outputWritten();
/*
     Flushes standard output; true when everything written to it so far
   reached it.
*/

int printOnly(const char* program, const std::string& text, const d88::Words& words);
/*
     Writes text to standard output, for -h and --version: returns 0 when it
   reached it, 1 after complaining that the output can't be written.
*/

}  // namespace tool

#endif
