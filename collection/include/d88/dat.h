/* d88/dat.h -- lists of known files (DAT files, in the Logiqx XML form that
  preservation groups publish), and how the images of a collection match
  them: part of the collection library (d88/collection.h).

  A DAT file is XML: a root element datafile holding game elements (machine
  elements are taken as games too), each with a name attribute and rom
  children, each rom with the attributes name, size, crc (CRC-32, eight hex
  digits), md5 and sha1 (hex digits, either case). Other elements and
  attributes (header, description, status, ...) are passed over. Reading one
  needs libxml2 (datsRead); it is parsed with no network access, no DTD
  loaded and no entity substituted: an entity that the file declares itself
  stays out of the names, and a file that can't be parsed is refused whole.

  Matching is by content: an image matches a rom when its size and every
  digest the rom gives (at least one) are the image file's; when nothing
  matches it, the image is "bad" when a rom has its file name (the last part
  of its path, compared with the rom's last part, '/' or '\' separating
  parts) and "unknown" otherwise. A rom is found when an image matches it,
  or one of the same size and digests.
*/

#ifndef D88_DAT_H
#define D88_DAT_H

#include "d88/hash.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace d88 {

constexpr int64_t kLargestDat = int64_t{1} << 30;  // bytes of a DAT file read: 1 GiB

// One file a DAT lists.
struct DatRom {
    std::string game;        // the game (or machine) it is listed under
    std::string name;        // its name, as the DAT gives it
    int64_t size = -1;       // -1: not given (or not a number)
    bool hasCrc = false, hasMd5 = false, hasSha1 = false;
    Fingerprint print;       // the digests given
};

// What reading a DAT file found.
enum class DatProblem {
    None,        // read: every rom in roms
    NotBuilt,    // this build reads no DAT files (it has no libxml2)
    CantOpen,    // it can't be opened or read (error), or is larger than kLargestDat
    NotXml,      // it can't be parsed as XML (detail says why)
    NotDatafile, // XML whose root is no datafile element
};

struct Dat {
    DatProblem problem = DatProblem::None;
    int error = 0;               // for CantOpen: errno (EFBIG: too large)
    std::string detail;          // for NotXml: what the parser said, one line
    std::vector<DatRom> roms;    // in the file's order
};

bool datsRead();
/*
     Whether this build reads DAT files (it is built with libxml2): false in
   the builds for Windows and node, and the cross builds.
*/

Dat readDat(const std::filesystem::path& path);
/*
     The roms of the DAT file at path, or the problem that stopped it: a
   rom's digest that is not hex digits of the right length is taken as not
   given, a size that is no decimal number as not given. Safe to call from
   any thread, one call at a time.
*/

// How an image fares against a DAT.
enum class DatVerdict { Match, Bad, Unknown };

const char* name(DatVerdict verdict);
/*
     "match", "bad", "unknown".
*/

struct DatMatch {
    DatVerdict verdict = DatVerdict::Unknown;
    const DatRom* rom = nullptr;  // for Match, the rom matched; for Bad, the rom of that name
};

// The roms of a DAT, found by content as the images come.
class DatMatcher {
public:
    explicit DatMatcher(const Dat& dat);
    /*
         Indexes dat's roms; dat must outlive the matcher, unchanged.
    */

    DatMatch match(const std::string& path, int64_t size, const Fingerprint& print);
    /*
         How the image file of size bytes and fingerprint print, shown as
       path (its last part is its file name), fares (see the top), and
       counts the roms it finds.
    */

    std::vector<const DatRom*> missing() const;
    /*
         The roms no image matched so far, in the DAT's order.
    */

private:
    bool same(const DatRom& rom, int64_t size, const Fingerprint& print) const;
    const Dat& dat_;
    std::multimap<std::string, size_t> byDigest_;  // each rom under its strongest digest, tagged
    std::multimap<std::string, size_t> byName_;    // each rom under its name's last part
    std::vector<char> found_;
};

}  // namespace d88

#endif
