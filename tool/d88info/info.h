// info.h -- the run of d88info.

#ifndef D88_TOOL_D88INFO_INFO_H
#define D88_TOOL_D88INFO_INFO_H

int d88infoMain(int argc, char** argv);
/*
     The whole run of the command line: d88info IMAGE [-v] [--chains] [--map]
   [--json] [--disk=N] [--svg=FILE] [--color=WHEN]. Writes the report on
   standard output (the picture alone with --svg=-), errors on standard error.
   Returns the exit status: 0 on success; 1 when the image can't be opened
   or read, is no D88 image (the report is then its one line alone), --disk
   names no disk, the output or the picture can't be
   written, or --svg names the image; 2 (tool::kUsageStatus) for a command
   line that can't be run: no image, a second image, an unknown option, a
   --disk or --color value that means nothing; 0 after -h, --help or
   --version (which prints "d88info VERSION").

     d88info --format=jsonl|csv [--jobs=N] PATH... instead writes a line for
   each disk of every image under the paths, and for each input that can't
   be read (d88info/collection_report.h, d88/collection.h); returns 1 when
   any input got such a line or the output can't be written, 0 otherwise, 2
   for a command line that can't be run (no path, a --format or --jobs
   value that means nothing, an option of one image's report with it,
   --jobs without it).
*/

#endif
