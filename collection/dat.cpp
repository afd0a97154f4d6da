// dat.cpp -- see d88/dat.h: a DAT file read with libxml2, with no network,
// no DTD and no entity substituted.

#include "d88/dat.h"
#include "read_whole.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cerrno>
#include <cstring>

namespace d88 {

namespace {

bool named(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// An attribute's value: its text, character references and the predefined
// entities already replaced by the parser; a reference to an entity the
// file declares is left out, never expanded.
std::string attribute(const xmlNode* node, const char* name)
{
    for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
        if (xmlStrcmp(a->name, reinterpret_cast<const xmlChar*>(name)) != 0)
            continue;
        std::string value;
        for (const xmlNode* part = a->children; part != nullptr; part = part->next)
            if (part->type == XML_TEXT_NODE && part->content != nullptr)
                value += reinterpret_cast<const char*>(part->content);
        return value;
    }
    return "";
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// count bytes from 2 * count hex digits; false (out unchanged) for anything else.
bool hexBytes(const std::string& text, uint8_t* out, size_t count)
{
    if (text.size() != 2 * count)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (hexDigit(text[i]) < 0)
            return false;
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(hexDigit(text[2 * i]) << 4 | hexDigit(text[2 * i + 1]));
    return true;
}

// A decimal size of at most 18 digits; -1 for anything else.
int64_t sizeOf(const std::string& text)
{
    if (text.empty() || text.size() > 18)
        return -1;
    int64_t size = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        size = size * 10 + (c - '0');
    }
    return size;
}

DatRom romOf(const std::string& game, const xmlNode* node)
{
    DatRom rom;
    rom.game = game;
    rom.name = attribute(node, "name");
    rom.size = sizeOf(attribute(node, "size"));
    uint8_t crc[4];
    rom.hasCrc = hexBytes(attribute(node, "crc"), crc, 4);
    if (rom.hasCrc)
        rom.print.crc32 = uint32_t{crc[0]} << 24 | uint32_t{crc[1]} << 16 | uint32_t{crc[2]} << 8 | crc[3];
    rom.hasMd5 = hexBytes(attribute(node, "md5"), rom.print.md5.data(), rom.print.md5.size());
    rom.hasSha1 = hexBytes(attribute(node, "sha1"), rom.print.sha1.data(), rom.print.sha1.size());
    return rom;
}

// What the parser said last, on one line.
std::string parserMessage()
{
    const xmlError* error = xmlGetLastError();
    std::string text = error != nullptr && error->message != nullptr ? error->message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    if (error != nullptr && error->line > 0)
        text = "line " + std::to_string(error->line) + ": " + text;
    return text;
}

}  // namespace

bool datsRead()
{
    return true;
}

Dat readDat(const std::filesystem::path& path)
{
    Dat dat;
    std::vector<uint8_t> bytes;
    const Problem read = readWhole(path, bytes, &dat.error, kLargestDat);
    if (read != Problem::None) {
        if (read == Problem::TooLarge)
            dat.error = EFBIG;
        dat.problem = DatProblem::CantOpen;
        return dat;
    }
    xmlResetLastError();
    // No XML_PARSE_NOENT (entities stay references), no XML_PARSE_DTDLOAD
    // or DTDATTR (nothing else is read), XML_PARSE_NONET (nothing fetched).
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDoc* doc = xmlReadMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), "dat.xml", nullptr, options);
    if (doc == nullptr) {
        dat.problem = DatProblem::NotXml;
        dat.detail = parserMessage();
        return dat;
    }
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (root == nullptr || !named(root, "datafile")) {
        xmlFreeDoc(doc);
        dat.problem = DatProblem::NotDatafile;
        return dat;
    }
    for (const xmlNode* game = root->children; game != nullptr; game = game->next) {
        if (!named(game, "game") && !named(game, "machine"))
            continue;
        const std::string gameName = attribute(game, "name");
        for (const xmlNode* rom = game->children; rom != nullptr; rom = rom->next)
            if (named(rom, "rom"))
                dat.roms.push_back(romOf(gameName, rom));
    }
    xmlFreeDoc(doc);
    return dat;
}

}  // namespace d88
