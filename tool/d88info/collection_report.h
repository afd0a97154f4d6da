// collection_report.h -- d88info --format=jsonl|csv: one line for each disk
// of every image of a collection (d88/collection.h), and one for each input
// that can't be read. The keys (JSON) and the columns (CSV) are:
//
//   version     1, the version of the line's form (JSON lines only): keys
//               may be added in a version, none taken away or changed in
//               meaning; a reader that meets a greater one stops
//   path        the input's shown name (ARCHIVE//MEMBER for a member)
//   disk        the disk's index
//   readable    false for a disk whose header can't be read (nothing else
//               of the disk is then given)
//   name        the disk's name decoded from Shift_JIS, as --json gives it
//   name_bytes  its bytes in hex
//   media       "2D", "2DD", "2HD", "1D", "1DD" or "unknown"
//   size        the disk's size field
//   layout      "fits", "partly", "no", and reason: why, in English, as
//               --json's layout gives it
//   tracks      tracks present
//   files, bytes, broken, shared
//               the chains that hold a file, their lengths added, those
//               that end without an end mark, and the clusters more than
//               one file reaches, as --json --chains gives them
//   error       for an input that can't be read: what is wrong (the
//               collection library's name(Problem)), with reason, in English;
//               kind too for a file that is no D88 image (name(ImageKind))
//   disks       0, for an image that holds no disk: its only line
//   file_size   on every line of an image: the bytes of its file (or member)
//   crc32, md5, sha1
//               with --hashes, on every line of an image: the digests of
//               its file (or member) whole, in lower-case hex, as lists of
//               known files give them; the disks of a set share them. Last
//               in the CSV, so that a script that reads columns by index
//               keeps working.
//   dat, dat_game, dat_rom
//               with --dat=FILE, on every line of an image: "match" and the
//               game and rom it matches, "bad" and the game and rom of its
//               file name (whose digests differ), or "unknown" (d88/dat.h);
//               then a line for each rom of the DAT that no image matched:
//               dat "missing", the game and the rom, and the rom's size and
//               digests as the DAT gives them, under file_size, crc32, md5
//               and sha1 (no path).
//
// JSON lines have only the keys that apply (d88info-line.schema.json
// describes them); CSV (RFC 4180: CR LF after each line, a field quoted when
// it holds a comma, a quote, CR or LF) has every column on every line, empty
// where it doesn't apply, after a header line. Both are UTF-8; the CSV
// begins with a BOM, so that a spreadsheet takes it as UTF-8. In the CSV a
// text cell that begins with '=', '+', '-', '@', a tab or a CR, and every
// name_bytes but an empty one, has a single quote before it and is quoted:
// a spreadsheet shows it as text and evaluates nothing. Reasons are one line
// (problemReason).

#ifndef D88_TOOL_D88INFO_COLLECTION_REPORT_H
#define D88_TOOL_D88INFO_COLLECTION_REPORT_H

#include "d88/collection.h"
#include "d88/dat.h"
#include "d88/words.h"

#include <cstdint>
#include <string>
#include <vector>

namespace info {

enum class LineFormat { Jsonl, Csv };

constexpr int kLineVersion = 1;  // the "version" of every JSON line

std::string collectionHeader(LineFormat format);
/*
     What comes before the first line: the CSV header line; "" for JSON lines.
*/

std::string collectionLines(LineFormat format, const d88::Result& result, const d88::DatMatch* match = nullptr);
/*
     The lines of one result, each ending in its newline (CR LF for CSV);
   with match (for an image, when a DAT is given), how it fared.
*/

std::string missingLine(LineFormat format, const d88::DatRom& rom);
/*
     The line of a rom of the DAT that no image matched.
*/

int collectionRun(const d88::Words& words, const std::vector<const char*>& paths, LineFormat format, int32_t jobs,
                  bool hashes, const char* dat);
/*
     The run of d88info --format: the lines of every input under paths on
   standard output, in the inputs' order, read on jobs threads (0: the
   machine's cores; one in the node build), with a progress line on standard
   error when it is a terminal and standard output isn't; with hashes, each
   image's lines give its digests (readInput's prints); with dat (a path, or
   nullptr), each image is matched against that DAT file, read first (a DAT
   that can't be read is said on standard error, and nothing else done: 1),
   and the roms missing come last. Returns 1 when an
   input could not be read or the output not written, 0 otherwise.
*/

}  // namespace info

#endif
