// info.h -- the run of d88info.

#ifndef D88_TOOL_INFO_H
#define D88_TOOL_INFO_H

int d88infoMain(int argc, char** argv);
/*
     The whole run of the command line: d88info IMAGE [-v] [--chains] [--json].
   Writes the report on standard output, errors on standard error. Returns the
   exit status: 0 on success; 1 when no image is given, it can't be opened, or
   the output can't be written; 2 for an unknown option or a second image;
   0 after -h, --help or --version (which prints "d88info VERSION").
*/

#endif
