// insert.h -- the run of d88insert: files put back along the chains that
// d88extract follows, into a new image.

#ifndef D88_TOOL_D88INSERT_INSERT_H
#define D88_TOOL_D88INSERT_INSERT_H

int d88insertMain(int argc, char** argv);
/*
     The whole run of the command line:

       d88insert IMAGE OUTPUT [--disk=N] [--force] [--allocate] [--dry-run] FILE...

   Each FILE (or each file in a directory FILE) is named by a file number,
   001 to 026 in hexadecimal, as d88extract names its outputs or as a file
   may be renamed on its way back (d88::editedName: 003.txt, 003 (1), with a
   note), and goes into the chain of that number on disk 0 (or N); every
   other entry of a directory is left out with a line that says why. IMAGE is only read. OUTPUT is
   written whole to a temporary file beside it, synced, read back and
   checked, and renamed into place only when every file went in; then its
   directory is synced. --dry-run stops before the temporary file: it says
   all the run would say and writes nothing. Reports each file, and each
   file not given that changes with them, on standard error; what can't be
   written there is lost, and changes nothing else. Returns the exit status:
   0 when OUTPUT was written (or would be, with --dry-run); 1 when a file was
   refused or anything failed (OUTPUT is then not written, and no temporary
   file is left), or when the directory couldn't be synced after the rename
   (OUTPUT is then written, and the message says so); 2 (tool::kUsageStatus)
   for a bad command line, found before anything is opened.
     Sets SIGPIPE and SIGXFSZ to be ignored for the rest of the process, so
   that a closed pipe or a file-size limit makes a write fail instead of
   ending the process.
*/

#endif
