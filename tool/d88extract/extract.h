// extract.h -- the run of d88extract.

#ifndef D88_TOOL_D88EXTRACT_EXTRACT_H
#define D88_TOOL_D88EXTRACT_EXTRACT_H

int d88extractMain(int argc, char** argv);
/*
     The whole run of the command line: d88extract IMAGE [options]. Opens the
   image, selects disk 0 (or N, with "--disk=N"), and extracts into the
   subdirectory "FILE" of the current directory ("-d": into the current
   directory): the chain of each file number 1 to 38 that has a file, in
   file-number order, to an output file named by its number ("%03X"),
   written as the chain is walked. Prints each number ("%02X ") on standard
   output as its file is created, and a broken chain's message there too
   after its bytes; an output file that can't be created or written is
   reported on standard error and the run goes on with the next file.
   Returns the exit status: 0 after the pass, 1 for a missing image path, an
   image that can't be opened or read, a disk number that is not a disk of
   the image, or an output that failed.
*/

#endif
