// extract.h -- the extraction tool's run and its extraction pass.

#ifndef D88_TOOL_EXTRACT_H
#define D88_TOOL_EXTRACT_H

#include "d88/d88image.h"

bool extractFiles(D88Image& image);
/*
     The extraction pass: follows the chains of file numbers 1 to 38 on the
   current disk of image (tracks of 16 sectors numbered 1 to 16) and writes
   each chain that has a file to an output file named by its number ("%03X")
   in the current directory. Prints each number ("%02X ") on standard output
   as its file is created, and a broken chain's message there too; an output
   file that can't be created or written is reported on standard error and
   the pass goes on with the next file number.

     Returns true when every output file was created, written and closed,
   false when any of them failed.
*/

int d88extractMain(int argc, char** argv);
/*
     The whole run of the command line: d88extract IMAGE [options]. Opens the
   image, selects disk 0 (or N, with "--disk=N"), and extracts into the
   subdirectory "FILE" of the current directory ("-d": into the current
   directory). Returns the exit status: 0 after the pass, 1 for a missing
   image path, an image that can't be opened or read, a disk number that is
   not a disk of the image, or an output that failed.
*/

#endif
