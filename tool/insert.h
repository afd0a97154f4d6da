// insert.h -- the run of d88insert: files put back along the chains that
// d88extract follows, into a new image.

#ifndef D88_TOOL_INSERT_H
#define D88_TOOL_INSERT_H

int d88insertMain(int argc, char** argv);
/*
     The whole run of the command line:

       d88insert IMAGE OUTPUT [--disk=N] [--force] [--allocate] FILE...

   Each FILE (or each file in a directory FILE) is named by a file number,
   001 to 026 in hexadecimal, as d88extract names its outputs, and goes into
   the chain of that number on disk 0 (or N). IMAGE is only read. OUTPUT is
   written whole to a temporary file beside it, read back and checked, and
   renamed into place only when every file went in. Reports each file on
   standard error. Returns the exit status: 0 when OUTPUT was written; 1 when
   a file was refused or anything failed (OUTPUT is then not written); 2 for
   a bad command line.
*/

#endif
