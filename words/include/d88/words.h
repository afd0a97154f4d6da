/* d88/words.h -- the words of the tools and the page: one catalogue of every
  sentence a person reads from d88info, d88insert and the page, by id, in
  each language, and the sentences made from the files library's facts
  (d88/files.h), so that every front end says the same thing the same way.

  A message is an id (Say) and values; the catalogue turns it into the text
  of a language, English or Japanese. Its templates (d88/english.def lists
  them, with the syntax of their placeholders; d88/japanese.def words them
  in Japanese) number their values, so a language may order them
  as it needs, and they format every number themselves: thousands grouped,
  hexadecimal, aligned, singular or plural. A caller never glues pieces of
  a sentence together: it chooses the message and gives the values.

  d88extract's messages are not in the catalogue: they are fixed texts,
  Shift_JIS bytes with their UTF-8 twins, kept here too (ExtractMessage) so
  that the page shows the very words the tool writes.

  The library makes text and nothing else: no I/O, no locale, no state.
*/

#ifndef D88_WORDS_H
#define D88_WORDS_H

#include "d88/files.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

namespace d88 {

// The facts of the patch library (d88/patch.h), which a caller that words
// them includes; the words library only reads them.
enum class BpsFault;
enum class IpsFault;
struct PatchRead;
struct CreateFault;
struct PatchMade;
struct Mismatch;
struct PatchPlan;
struct PatchCheck;

// ---- The catalogue ----

enum class Language {
    English,
    Japanese,  // d88/japanese.def
};

// Every message, as d88/english.def lists them.
enum class Say {
#define D88_SAY(id, text) id,
#include "d88/english.def"
#undef D88_SAY
};

// The number of messages.
constexpr int32_t kSayCount = 0
#define D88_SAY(id, text) +1
#include "d88/english.def"
#undef D88_SAY
    ;

// A value of a message: a number, or a text (taken as UTF-8 bytes, or as
// bytes for a message whose caller knows better).
class Value {
public:
    template <typename T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    Value(T number) : number_(static_cast<int64_t>(number)), isNumber_(true)
    {
    }
    Value(const char* text) : text_(text) {}
    Value(std::string text) : text_(std::move(text)) {}

    bool isNumber() const { return isNumber_; }
    int64_t number() const { return number_; }
    const std::string& text() const { return text_; }

private:
    int64_t number_ = 0;
    std::string text_;
    bool isNumber_ = false;
};

const char* messageName(Say id);
/*
     The message's id as a text, "ImageSize" for Say::ImageSize: how the
   page names a message it asks for. "" for a value that is no message.
*/

bool messageByName(const std::string& name, Say* id);
/*
     The message named name (as messageName gives it) into *id; false, with
   *id unchanged, when no message has that name.
*/

const char* messageTemplate(Say id, Language language);
/*
     The template of message id in language, as d88/english.def (or
   d88/japanese.def) gives it; "" for a value that is no message or no
   language.
*/

const char* languageName(Language language);
/*
     The language's name as the page and a locale give it: "en" for English,
   "ja" for Japanese; "" for a value that is no language.
*/

bool languageByName(const std::string& name, Language* language);
/*
     The language named name (as languageName gives it) into *language;
   false, with *language unchanged, when no language has that name.
*/

std::string say(Language language, Say id, std::initializer_list<Value> values = {});
std::string say(Language language, Say id, const std::vector<Value>& values);
/*
     The text of message id in language, with values put in (the first for
   {1}, and so on). An aligned value ({1:5}, {1:-21}) is padded with spaces
   to so many bytes in English, and to so many columns of a terminal in
   Japanese (a full-width character takes two, a half-width one, half-width
   kana too, one). A placeholder with no value, or a number placeholder
   given a text, writes what it has (nothing, or the text); a test makes
   every template use exactly the values its message takes. The second form
   takes values gathered at run time (a message asked for by name, with
   values from a script).
*/

std::string withCommas(uint64_t number);
/*
     1024 as "1,024": the digits grouped by thousands, as the messages'
   {N:,} writes them.
*/

// ---- Sentences from facts ----

// The words of one language, for the sentences the files library's facts
// make. Cheap to copy; holds the language only.
class Words {
public:
    explicit Words(Language language = Language::English) : language_(language) {}

    Language language() const { return language_; }

    std::string operator()(Say id, std::initializer_list<Value> values = {}) const
    {
        return say(language_, id, values);
    }

    std::string verdict(Fit fit) const;
    /*
         "fits", "fits partly", "does not fit".
    */

    std::string layoutReason(const LayoutGap& gap) const;
    /*
         Why a disk does not fit, or what of it is missing, as d88info
       writes it after the verdict; "" when it fits (GapKind::None). The list
       of what is missing is cut after about 120 characters, with "; ...";
       when its first clause alone is longer, that clause is cut between
       the numbers it lists, with ", ..." ("tracks 1, 3, ..., 45, ... not
       found"), so that the reason is never empty.
    */

    std::string layoutVerdict(const Layout& layout) const;
    /*
         The verdict with its reason, as d88info writes it after "layout: "
       and the page beside the disk: "fits", "fits partly: track 30 not
       found", "does not fit: the disk is single-sided".
    */

    std::string chainEnd(const ChainEnd& end) const;
    /*
         How a chain ends, as d88info's --chains writes it: "end mark F1",
       "invalid link 05 -> A0", "loop 31 -> 03", "empty cluster 32".
    */

    std::string trackFlag(TrackFlag flag) const;
    /*
         "C/H differ from the track", "duplicate IDs", ...
    */

    std::string state(ClusterState state) const;
    /*
         The state's word, as the map's counts name it: "unreadable", ...
    */

    std::string stateCounts(const DiskMap& map) const;
    /*
         "unreadable 0, broken 0, shared 0, end 4, file 6, free 146, orphan 0".
    */

    std::string refusal(const Refusal& refusal) const;
    /*
         Why a file is refused (the reason alone, after "refused: "), or the
       conflict of two files.
    */

    std::string checkFailure(const InsertCheck& check) const;
    /*
         Why a new image is not written: "file 003 does not come back as
       written", "cluster 3C is no longer where it was", "can't read the new
       image back"; "" for Ok.
    */

    std::string takenAs(const std::string& shown, const EditedName& edited) const;
    /*
         The note for an edited file taken under a number it is not named
       exactly by (edited.renamed, from editedName), as d88insert writes it
       and the page shows it: "'FILE/003.txt' is taken as file 003", shown
       being the file as the user gave or sees it; "" for a file not renamed
       or not taken.
    */

    std::string leftOut(const std::string& shown, const std::string& name, NameFault fault) const;
    /*
         The line for a file of a directory or a zip that is not taken,
       because of its name (name, as editedName judged it, fault):
       "'FILE/notes.txt' is left out: it is not named like a file number,
       001 to 026", "'FILE/027.txt' is left out: 027 is no file number (they
       run from 001 to 026, in hexadecimal)"; "" for None.
    */

    std::string notImage(const ImageLook& look) const;
    /*
         The line that says a file is no D88 image, as d88info and d88insert
       write it and the page shows it: "not a D88 image: a zip archive", "not
       a D88 image: its header says 2,537,941,760 bytes, the file has
       213,124"; "" when it looks like one.
    */

    std::string notImageReason(const ImageLook& look) const;
    /*
         The reason alone, after "not a D88 image: " ("a zip archive"); ""
       when it looks like one.
    */

    // A file that couldn't be read to be put back: its number and why.
    struct UnreadFile {
        int32_t number = 0;
        std::string path;    // as given
        std::string reason;  // the system's words
    };

    // One line of a plan as d88insert writes it. ofRun: the line is about
    // the run, not one file (a conflict): d88insert writes its name before
    // it.
    struct Line {
        std::string text;
        bool ofRun = false;
    };

    std::vector<Line> planLines(const InsertPlan& plan, const std::vector<UnreadFile>& unread = {}) const;
    /*
         The lines of a plan: one per file in file-number order, planned
       ("003: 3,000 bytes into 2 clusters, padded by 68", followed by
       "003: warning: it reads as UTF-8 text, ..." for a file planned that
       is FilePlan::garbled), refused ("002: refused: ...") or unread ("005:
       refused: can't read 'PATH': REASON");
       then, when no file was unread, the files not given that change too;
       then the conflicts, ofRun ("refused: files 003 and 005 would ...").
    */

    // ---- Patches (d88/patch.h) ----

    std::string patchFault(const PatchRead& read) const;
    /*
         Why bytes are not a patch file that can be used, the reason alone,
       after "can't use the patch 'PATH': " (Say::PatchUnusable): "it is not
       a patch file of d88patch", "it was made by a later version of d88patch
       (patch version 2)", "it is cut short", ...; "" when it reads.
    */

    std::string bpsFault(BpsFault fault) const;
    std::string ipsFault(IpsFault fault) const;
    /*
         Why a BPS or an IPS patch doesn't apply, the reason alone: "it was
       made for other source bytes (their CRC-32 differs)"; "" for None.
    */

    std::string createFault(const CreateFault& fault) const;
    /*
         The line that says why no patch is made: "003: it is on the
       original disk and not on the edited one", "track 0 holds other
       sectors on the two disks (their IDs or data sizes differ)", "003:
       refused: ..." (the plan's refusal, as d88insert words it); "" for
       None.
    */

    std::vector<Line> madeLines(const PatchMade& made) const;
    /*
         What a patch made holds: a line for each file, "003: 2,300 -> 3,000
       bytes, 254 bytes of change" ("001: 2,300 bytes, 40 bytes of change"
       for one of the same length), one for each sector, "track 0 sector 01
       (C 00 H 00 N 1): 256 bytes replaced", then, ofRun, the sectors left
       out when there are any. Nothing when the patch was not made.
    */

    std::string sectorLine(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n, const std::string& text) const;
    /*
         A line about a sector: "track 0 sector 01 (C 00 H 00 N 1): TEXT".
    */

    std::string mismatch(const Mismatch& mismatch) const;
    /*
         The line that says why a disk doesn't take a patch, refused as
       d88insert refuses a file: "003: refused: it is 2,310 bytes long, the
       patch was made for 2,300", "003: refused: its bytes differ from those
       the patch was made for (CRC-32 1A2B3C4D, the patch's 5E6F7081)",
       "003: refused: there is no file under this number", "003: refused: it
       already holds the patch's change", "track 0 sector 01 (C 00 H 00 N
       1): refused: ..."; "" for None.
    */

    std::vector<Line> patchLines(const PatchPlan& plan) const;
    /*
         The lines of a patch's plan, as planLines words a plan of
       d88insert. When a disk takes it: which one, ofRun ("disk 1 takes the
       patch"), only when the image has more than one disk; the plan's lines
       (planLines); a line for each sector record ("track 0 sector 01 (C 00
       H 00 N 1): 256 bytes replaced"). When none does: ofRun, "the image
       already has this patch" (or "disk 1 already has this patch" when the
       image has more than one disk); or the disk that came closest, ofRun,
       when the image has more than one disk ("disk 1 doesn't take the
       patch"), and the mismatch line.
    */

    std::string patchCheckFailure(const PatchCheck& check) const;
    /*
         Why a patched image is not written: checkFailure's words for the
       files, "track 0 sector 01 (C 00 H 00 N 1): it does not come back as
       written" for a sector; "" when it is ok.
    */

private:
    Language language_;
};

// ---- Shift_JIS text ----

// Disk names and the files on these disks are Shift_JIS text, as Windows
// reads it (code page 932): JIS X 0208, the NEC special characters (row 13,
// 87xx: ① for 87 40, Ⅱ for 87 55), the NEC-selected IBM extensions (ED, EE),
// the IBM extensions (FA-FC) and half-width katakana (A1-DF). Bytes 00-7F
// are ASCII, 5C the backslash and 7E the tilde, as a Windows user sees them
// (not the yen sign and the overline of JIS X 0201). The table is the
// project's own (words/cp932_table.cpp, generated from Python's 'cp932'
// codec by words/make_cp932_table.py), the same on every platform and in
// the page; no converter of the system is asked.

constexpr char32_t kReplacement = 0xFFFD;  // what an undecodable byte becomes

// One character read from Shift_JIS bytes.
struct Cp932Char {
    char32_t code = kReplacement;  // its Unicode code point; kReplacement when !decoded
    int32_t length = 0;            // the bytes it takes: 1 or 2 (0 only for no bytes)
    bool decoded = false;          // false: the bytes are no character
};

Cp932Char cp932At(const uint8_t* bytes, size_t count);
/*
     The character that the count bytes at bytes start with. Undecodable
   (decoded false, code kReplacement), taking 1 byte: 80, A0, FD-FF; a lead
   byte (81-9F, E0-FC) that is the last byte, or whose next byte can't be a
   trail byte (40-7E, 80-FC), which is then read on its own. A lead and a
   trail byte that make no character (the user-defined rows F0-F9 among
   them) take 2 bytes, but for an ASCII trail byte (40-7E), which is read on
   its own. count 0 gives length 0.
*/

void appendUtf8(std::string& out, char32_t code);
/*
     Appends code as UTF-8 to out; a surrogate or a value past U+10FFFF as
   U+FFFD.
*/

std::string cp932ToUtf8(const std::string& bytes);
/*
     bytes read as Shift_JIS, as UTF-8 text: each character as cp932At reads
   it, each undecodable byte (or pair) as U+FFFD. Control bytes are kept as
   they are.
*/

// ---- d88extract's messages ----

enum class ExtractMessage {
    UsageDirectory,   // "       -d : サブディレクトリを作成しない\n" (create no subdirectory)
    CantOpenImage,    // "ファイルをオープンできません\n" (the file can't be opened)
    BadDisk,          // "ディスク番号が異常です. disk = %s, disks = %d\n" (the disk number is wrong)
    InvalidLink,      // "次のクラスタ範囲が異常です. now = %02X, next = %02X\n" (next cluster out of range)
    Loop,             // "クラスタが循環しています. now = %02X, next = %02X\n" (the clusters form a loop)
    CantCreate,       // "ファイルを作成できません. file = %03X\n" (the file can't be created)
    CantWrite,        // "ファイルに書き込めません. file = %03X\n" (the file can't be written)
    CantReadImage,    // "イメージファイルを読み込めません\n" (the image file can't be read)
    CantWriteOutput,  // "標準出力に書き込めません\n" (standard output can't be written)
};

constexpr int32_t kExtractMessageCount = 9;

struct ExtractText {
    const char* shiftJis;  // printf formats whose text is the same,
    const char* utf8;      // with the same conversions in the same order
};

const ExtractText& extractText(ExtractMessage message);
/*
     The two encodings of d88extract's message. Values are 0 to
   kExtractMessageCount - 1, in the order above.
*/

std::string breakText(const ChainEnd& end);
/*
     The UTF-8 text of the message d88extract writes where a chain breaks,
   with its numbers and without its newline ("次のクラスタ範囲が異常です.
   now = 02, next = A0"); "" for a chain that ends in an end mark.
*/

bool breakMessage(const ChainEnd& end, ExtractMessage* message, int32_t* now, int32_t* next);
/*
     The message d88extract writes on standard output where a chain breaks,
   and its two numbers, into *message, *now and *next: InvalidLink for a link
   out of range (now the cluster, next its link) or an empty cluster after
   the first (next 0), Loop for a loop (next the cluster it links back to).
   False, storing nothing, for a chain that ends in an end mark.
*/

}  // namespace d88

#endif /* D88_WORDS_H */
