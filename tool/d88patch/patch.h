// patch.h -- the run of d88patch: a patch made from two images file by
// file, or applied to a disk whose files match it, into a new image.

#ifndef D88_TOOL_D88PATCH_PATCH_H
#define D88_TOOL_D88PATCH_PATCH_H

int d88patchMain(int argc, char** argv);
/*
     The whole run of the command line:

       d88patch create ORIGINAL EDITED -o PATCH [--disk=N] [--force]
       d88patch apply IMAGE PATCH -o OUT [--disk=N] [--force] [--dry-run]

   create records every file of disk 0 (or N) of EDITED whose bytes differ
   from those of ORIGINAL, and every sector the files don't reach whose bytes
   differ, as a patch file (d88/patch.h). EDITED may also be a whole-image
   IPS or BPS patch made for ORIGINAL, known by its first bytes: it is
   applied to ORIGINAL in memory and the result taken as EDITED. Both images
   are read whole, each at most kMostImageBytes.
     apply finds the disk of IMAGE whose files match the patch's sources (or
   takes disk N), plans the patch's files as d88insert plans files put back,
   and writes OUT as d88insert writes its new image (common/new_image.h):
   copied, patched, synced, read back and checked, renamed into place.
   --dry-run stops before the temporary file.
     No input is ever written; an output that is an input is refused, and one
   that exists is refused without --force. Reports on standard error.
   Returns the exit status: 0 when the output was written (or would be, with
   --dry-run); 1 when anything was refused or failed (nothing is then
   written, and no temporary file is left), or when the directory couldn't
   be synced after the rename (the output is then written, and the message
   says so); 2 (tool::kUsageStatus) for a bad command line, found before
   anything is opened.
     Sets SIGPIPE and SIGXFSZ to be ignored for the rest of the process.
*/

#endif
