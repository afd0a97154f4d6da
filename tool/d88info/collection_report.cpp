// collection_report.cpp -- see collection_report.h.

#include "d88info/collection_report.h"

#include "d88/words.h"
#include "d88info/json_report.h"

#include <cinttypes>
#include <cstdio>
#include <string>

using namespace d88;

namespace info {

namespace {

// text with every byte that is not part of valid UTF-8 as U+FFFD: a path
// of bytes that are no UTF-8 still makes valid JSON and CSV.
std::string validUtf8(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte alone. 0 marks a byte that can't start a character:
        // a stray continuation byte, 0xC0 and 0xC1 (overlong forms only), and 0xF5 and up (beyond
        // U+10FFFF).
        size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                      : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        // The bounds test comes first, so the loop and the checks of the second byte below never
        // read past the end of text; a character cut off at the end is invalid.
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (valid && length == 3) {  // no overlong form, no surrogate
            const auto second = static_cast<unsigned char>(text[i + 1]);
            // 0xE0 with a second byte under 0xA0 would spell a code point below U+0800, which fits
            // two bytes; 0xED with 0xA0 or more would spell U+D800 to U+DFFF.
            valid = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0);
        }
        if (valid && length == 4) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            // The same for four bytes: 0xF0 with a second byte under 0x90 stays below U+10000, and
            // 0xF4 with 0x90 or more passes U+10FFFF.
            valid = !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
        }
        if (valid) {
            out.append(text, i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, whatever length the lead promised, so that the bytes after
            // it are looked at afresh: 0xE3 followed by "A" gives U+FFFD and then "A", which is
            // not lost.
            ++i;
        }
    }
    return out;
}

std::string hex(const std::string& bytes)
{
    std::string out;
    char two[3];
    for (char c : bytes) {
        // The inner cast keeps a byte of 0x80 or more from being sign-extended where char is
        // signed: 0x82 must print as "82", not as "ffffff82", which two has no room for.
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        out += two;
    }
    return out;
}

// Why a result could not be read, in English.
std::string reason(const Result& result)
{
    return problemReason(result, Words(Language::English));
}

std::string quoted(const std::string& text)
{
    // The text is repaired before jsonText gets it, and the enclosing quotes are added here, so
    // callers append the result as a complete JSON string.
    return "\"" + jsonText(validUtf8(text)) + "\"";
}

// The image file's own fields, last on each of its lines: its size and,
// when they were asked for, its digests, as lists of known files give them.
std::string fingerprint(const Result& result)
{
    // Starts with a comma, as datFields does: both are appended to an object that already has
    // fields, and the caller closes it.
    const std::string size = ", \"file_size\": " + std::to_string(result.size);
    if (!result.printed)
        return size;
    const Fingerprint& print = result.print;
    return size + ", \"crc32\": \"" + hexOf(print.crc32) + "\", \"md5\": \"" +
           hexOf(print.md5.data(), print.md5.size()) + "\", \"sha1\": \"" + hexOf(print.sha1.data(), print.sha1.size()) +
           "\"";
}

// How the image fared against the DAT, after its fingerprint.
std::string datFields(const DatMatch* match)
{
    // No match means no comparison to report, and the fields are left out altogether.
    if (match == nullptr)
        return "";
    std::string out = std::string(", \"dat\": \"") + name(match->verdict) + "\"";
    // The verdict stands alone when the match has no rom to name.
    if (match->rom != nullptr)
        out += ", \"dat_game\": " + quoted(match->rom->game) + ", \"dat_rom\": " + quoted(match->rom->name);
    return out;
}

// Builds one object and returns as soon as its case is complete: a result with a problem, an image
// without disks (disk is null), a disk that isn't readable, a readable disk. Each return closes
// the brace and ends the line itself, so a new field has to be added to every case it belongs to.
std::string jsonLine(const Result& result, const DiskFacts* disk, const DatMatch* match)
{
    const Words english(Language::English);
    std::string line = "{\"version\": " + std::to_string(kLineVersion) + ", \"path\": " + quoted(result.shown);
    if (result.problem != Problem::None) {
        // An image with a problem gets neither fingerprint nor DAT fields, only the problem's name
        // and the reason in words.
        line += std::string(", \"error\": \"") + name(result.problem) + "\"";
        if (result.problem == Problem::NotImage)
            line += std::string(", \"kind\": \"") + name(result.look.kind) + "\"";
        return line + ", \"reason\": " + quoted(reason(result)) + "}\n";
    }
    if (disk == nullptr)
        return line + ", \"disks\": 0" + fingerprint(result) + datFields(match) + "}\n";
    line += ", \"disk\": " + std::to_string(disk->index);
    if (!disk->readable)
        return line + ", \"readable\": false" + fingerprint(result) + datFields(match) + "}\n";
    // The name goes out twice: converted to UTF-8 for reading, and as the hex of its stored bytes,
    // which doesn't depend on the conversion.
    line += ", \"readable\": true, \"name\": " + quoted(cp932ToUtf8(disk->name)) + ", \"name_bytes\": \"" +
            hex(disk->name) + "\", \"media\": \"" + mediaName(disk->mediaType) +
            "\", \"size\": " + std::to_string(disk->size) + ", \"layout\": \"" + name(disk->layout.fit) +
            "\", \"reason\": " + quoted(english.layoutReason(disk->layout.gap)) +
            ", \"tracks\": " + std::to_string(disk->tracks) + ", \"files\": " + std::to_string(disk->files) +
            ", \"bytes\": " + std::to_string(disk->bytes) + ", \"broken\": " + std::to_string(disk->broken) +
            ", \"shared\": " + std::to_string(disk->shared) + fingerprint(result) + datFields(match) + "}\n";
    return line;
}

// A CSV field: quoted when it must be (RFC 4180), its quotes doubled. A
// text that a spreadsheet would take as a formula (it begins with '=', '+',
// '-', '@', a tab or a CR) is made inert: a single quote before it, and the
// field quoted. So is hex, which a spreadsheet would take as a number.
enum class Cell { Number, Text, Hex };

std::string field(const std::string& text, Cell cell)
{
    // The steps build on each other: repair, decide on quoting, put the single quote in front, and
    // double the inner quotes last. The text =1,"a" becomes "'=1,""a""".
    std::string valid = validUtf8(text);
    bool quote = valid.find_first_of(",\"\r\n") != std::string::npos;
    // An empty cell stays empty, even a Hex one, so that a column without a value shows no lone
    // quote; the test also guards valid[0]. Numbers are exempt, as a minus sign is proper to them.
    if (!valid.empty() && cell != Cell::Number &&
        (cell == Cell::Hex || std::string("=+-@\t\r").find(valid[0]) != std::string::npos)) {
        valid.insert(0, 1, '\'');
        quote = true;
    }
    if (!quote)
        return valid;
    std::string out = "\"";
    for (char c : valid) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// New columns go at the end: a script that reads them by index keeps working.
constexpr int kColumns = 24;
// kCells, kHeader and the literal indexes in csvLine and missingLine all describe the same columns
// and must change together. Raising kColumns without extending the tables still compiles: the
// missing kinds become Number, and the missing headings null pointers, which collectionHeader
// can't append.
const Cell kCells[kColumns] = {Cell::Text,   Cell::Number, Cell::Text,   Cell::Text,   Cell::Hex,    Cell::Text,
                               Cell::Number, Cell::Text,   Cell::Text,   Cell::Number, Cell::Number, Cell::Number,
                               Cell::Number, Cell::Number, Cell::Text,   Cell::Text,   Cell::Number, Cell::Number,
                               Cell::Hex,    Cell::Hex,    Cell::Hex,    Cell::Text,   Cell::Text,   Cell::Text};
const char* const kHeader[kColumns] = {"path",   "disk",   "readable", "name",     "name_bytes", "media",
                                       "size",   "layout", "reason",   "tracks",   "files",      "bytes",
                                       "broken", "shared", "error",    "kind",     "disks",      "file_size",
                                       "crc32",  "md5",    "sha1",     "dat",      "dat_game",   "dat_rom"};

// Taking the array by reference fixes its length, so a caller can't pass fewer cells. Empty cells
// still get their commas, which keeps every record at kColumns fields.
std::string csvRecord(const std::string (&cells)[kColumns])
{
    std::string line;
    for (int i = 0; i < kColumns; ++i)
        line += (i == 0 ? "" : ",") + field(cells[i], kCells[i]);
    return line + "\r\n";
}

std::string csvLine(const Result& result, const DiskFacts* disk, const DatMatch* match)
{
    const Words english(Language::English);
    // All cells start empty, and each case below fills only those it knows; what isn't set goes
    // out as an empty field.
    std::string cells[kColumns];
    cells[0] = result.shown;
    if (result.problem != Problem::None) {
        // Column 8 serves two cases: why the image could not be read here, and the reason for the
        // layout of a readable disk further down.
        cells[8] = reason(result);
        cells[14] = name(result.problem);
        if (result.problem == Problem::NotImage)
            cells[15] = name(result.look.kind);
    } else if (disk == nullptr) {
        // The count of disks is written only when it is 0, as in the JSON line; otherwise there is
        // a record for each disk.
        cells[16] = "0";
    } else {
        cells[1] = std::to_string(disk->index);
        cells[2] = disk->readable ? "true" : "false";
        if (disk->readable) {
            cells[3] = cp932ToUtf8(disk->name);
            cells[4] = hex(disk->name);
            cells[5] = mediaName(disk->mediaType);
            cells[6] = std::to_string(disk->size);
            cells[7] = name(disk->layout.fit);
            cells[8] = english.layoutReason(disk->layout.gap);
            cells[9] = std::to_string(disk->tracks);
            cells[10] = std::to_string(disk->files);
            cells[11] = std::to_string(disk->bytes);
            cells[12] = std::to_string(disk->broken);
            cells[13] = std::to_string(disk->shared);
        }
    }
    // These columns describe the image file, not the disk, so an image with several disks repeats
    // them on each of its records.
    if (result.problem == Problem::None)
        cells[17] = std::to_string(result.size);
    if (result.problem == Problem::None && result.printed) {
        cells[18] = hexOf(result.print.crc32);
        cells[19] = hexOf(result.print.md5.data(), result.print.md5.size());
        cells[20] = hexOf(result.print.sha1.data(), result.print.sha1.size());
    }
    if (match != nullptr) {
        cells[21] = name(match->verdict);
        if (match->rom != nullptr) {
            cells[22] = match->rom->game;
            cells[23] = match->rom->name;
        }
    }
    return csvRecord(cells);
}

}  // namespace

std::string collectionHeader(LineFormat format)
{
    if (format != LineFormat::Csv)
        return "";
    std::string line = "\xEF\xBB\xBF";  // the BOM: a spreadsheet then reads the file as UTF-8
    // The headings skip field() because none of them holds a character that needs quoting.
    for (int i = 0; i < kColumns; ++i)
        line += std::string(i == 0 ? "" : ",") + kHeader[i];
    return line + "\r\n";
}

std::string collectionLines(LineFormat format, const Result& result, const DatMatch* match)
{
    // A null disk stands for the image as a whole, for a result that has no disk to describe.
    const auto one = [&](const DiskFacts* disk) {
        return format == LineFormat::Jsonl ? jsonLine(result, disk, match) : csvLine(result, disk, match);
    };
    // Each result thus gives at least one line, so an image that failed or is empty still shows up
    // in the output; one with three disks gives three.
    if (result.problem != Problem::None || result.disks.empty())
        return one(nullptr);
    std::string lines;
    for (const DiskFacts& disk : result.disks)
        lines += one(&disk);
    return lines;
}

std::string missingLine(LineFormat format, const DatRom& rom)
{
    // A negative size means that none is known, while 0 is a real size and is written as "0". An
    // empty string marks an unknown value from here on, for the digests too.
    const std::string size = rom.size >= 0 ? std::to_string(rom.size) : "";
    const std::string crc = rom.hasCrc ? hexOf(rom.print.crc32) : "";
    const std::string md5 = rom.hasMd5 ? hexOf(rom.print.md5.data(), rom.print.md5.size()) : "";
    const std::string sha1 = rom.hasSha1 ? hexOf(rom.print.sha1.data(), rom.print.sha1.size()) : "";
    if (format == LineFormat::Csv) {
        // No image stands behind this record, so the path and all the disk columns stay empty;
        // only the file's size and digests and the DAT's columns are filled.
        std::string cells[kColumns];
        cells[17] = size;
        cells[18] = crc;
        cells[19] = md5;
        cells[20] = sha1;
        cells[21] = "missing";
        cells[22] = rom.game;
        cells[23] = rom.name;
        return csvRecord(cells);
    }
    std::string line = "{\"version\": " + std::to_string(kLineVersion) + ", \"dat\": \"missing\", \"dat_game\": " +
                       quoted(rom.game) + ", \"dat_rom\": " + quoted(rom.name);
    // Where CSV leaves a cell empty, JSON leaves the key out, so a reader has to expect any of
    // these four to be absent.
    if (!size.empty())
        line += ", \"file_size\": " + size;
    if (!crc.empty())
        line += ", \"crc32\": \"" + crc + "\"";
    if (!md5.empty())
        line += ", \"md5\": \"" + md5 + "\"";
    if (!sha1.empty())
        line += ", \"sha1\": \"" + sha1 + "\"";
    return line + "}\n";
}

}  // namespace info
