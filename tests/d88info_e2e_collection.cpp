// d88info_e2e_collection.cpp -- d88info --format=jsonl|csv over a collection:
// each disk's line gives the facts --json --chains gives for it, inputs that
// can't be read get a line each, and the order is the same on any number of
// threads.

#include "batch.h"
#include "d88/hash.h"
#include "d88info_e2e.h"
#include "json_value.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace infoe2e {
namespace {

using json::Value;

// The lines of JSON lines output, each parsed.
std::vector<Value> jsonLines(const std::string& out)
{
    std::vector<Value> values;
    for (const std::string& line : lines(out))
        values.push_back(json::parse(line));
    return values;
}

// One CSV record's fields (RFC 4180: quoted fields, "" for a quote).
std::vector<std::string> csvFields(const std::string& line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

class InfoCollection : public Info {
protected:
    // Writes the generated collection below "set": most images at the top,
    // every third in a subdirectory. Returns their paths as d88info shows them.
    std::vector<std::string> putCollection(int count)
    {
        std::vector<std::string> paths;
        const std::vector<Bytes> images = batch::collection(count);
        for (size_t i = 0; i < images.size(); ++i) {
            char name[64];
            std::snprintf(name, sizeof name, i % 3 == 2 ? "set/more/%03zu.d88" : "set/%03zu.d88", i);
            put(name, images[i]);
            paths.push_back(name);
        }
        return paths;
    }
};

// Every disk of a generated collection (plain disks, sets of two, 40 tracks,
// other layouts, images cut short): its line says what --json --chains says.
TEST_F(InfoCollection, EachDiskAgreesWithJsonChains)
{
    const std::vector<std::string> paths = putCollection(40);
    const Result all = run({"--format=jsonl", "set"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.err, "");
    std::map<std::string, std::vector<Value>> byPath;
    for (const Value& line : jsonLines(all.out)) {
        ASSERT_TRUE(line.valid);
        byPath[line["path"].text].push_back(line);
    }
    ASSERT_EQ(byPath.size(), paths.size());
    int64_t disks = 0;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const Result one = run({path, "--json", "--chains"});
        ASSERT_EQ(one.status, 0) << one.err;
        const Value report = json::parse(one.out);
        ASSERT_TRUE(report.valid);
        const std::vector<Value>& got = byPath[path];
        ASSERT_EQ(got.size(), report["disks"].items.size());
        for (const Value& line : got)
            EXPECT_EQ(line["file_size"].number, static_cast<int64_t>(contents(path).size()));
        for (size_t d = 0; d < got.size(); ++d) {
            const Value& want = report["disks"].items[d];
            const Value& line = got[d];
            EXPECT_EQ(line["disk"].number, want["index"].number);
            EXPECT_EQ(line["readable"].flag, want["readable"].flag);
            if (!want["readable"].flag)
                continue;
            ++disks;
            EXPECT_EQ(line["name"].text, want["name"].text);
            EXPECT_EQ(line["name_bytes"].text, want["name_bytes"].text);
            EXPECT_EQ(line["media"].text, want["media"].text);
            EXPECT_EQ(line["size"].number, want["size"].number);
            EXPECT_EQ(line["layout"].text, want["layout"]["verdict"].text);
            EXPECT_EQ(line["reason"].text, want["layout"]["reason"].text);
            EXPECT_EQ(line["tracks"].number, static_cast<int64_t>(want["tracks"].items.size()));
            const std::vector<Value>& files = want["chains"]["files"].items;
            int64_t bytes = 0, broken = 0;
            for (const Value& file : files) {
                bytes += file["length"].number;
                broken += file["end"].text != "end_mark" ? 1 : 0;
            }
            EXPECT_EQ(line["files"].number, static_cast<int64_t>(files.size()));
            EXPECT_EQ(line["bytes"].number, bytes);
            EXPECT_EQ(line["broken"].number, broken);
            EXPECT_EQ(line["shared"].number, static_cast<int64_t>(want["chains"]["shared_clusters"].items.size()));
        }
    }
    EXPECT_GT(disks, 40);  // the sets of two count twice
}

// The CSV holds the same facts, a record for each JSON line, after its header.
TEST_F(InfoCollection, CsvHoldsTheSameFacts)
{
    putCollection(20);
    const Result jsonl = run({"--format=jsonl", "set"});
    const Result csv = run({"--format=csv", "set"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    ASSERT_EQ(csv.out.compare(0, 3, "\xEF\xBB\xBF"), 0) << "the CSV begins with a BOM";
    std::vector<std::string> records;
    for (size_t at = 3; at < csv.out.size();) {
        const size_t end = csv.out.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every record ends in CR LF";
        records.push_back(csv.out.substr(at, end - at));
        at = end + 2;
    }
    const std::vector<Value> values = jsonLines(jsonl.out);
    ASSERT_EQ(records.size(), values.size() + 1);
    const std::vector<std::string> header = csvFields(records[0]);
    // The columns a script reads by index stay where they were; new ones come at the end.
    EXPECT_EQ(records[0], "path,disk,readable,name,name_bytes,media,size,layout,reason,tracks,files,bytes,broken,"
                          "shared,error,kind,disks,file_size,crc32,md5,sha1,dat,dat_game,dat_rom");
    for (size_t i = 0; i < values.size(); ++i) {
        const std::vector<std::string> fields = csvFields(records[i + 1]);
        ASSERT_EQ(fields.size(), header.size());
        for (size_t k = 0; k < header.size(); ++k) {
            const Value& v = values[i][header[k]];
            std::string want = v.kind == Value::Kind::Number ? std::to_string(v.number)
                               : v.kind == Value::Kind::Bool ? (v.flag ? "true" : "false")
                                                             : v.text;
            if (header[k] == "name_bytes" && !want.empty())
                want = "'" + want;  // hex stays text in a spreadsheet
            EXPECT_EQ(fields[k], want) << header[k] << " of " << records[i + 1];
        }
    }
}

// A DAT made here from a generated collection: the images it lists match
// (renamed ones too: content decides), one it lists under its name with
// other bytes is bad, one it doesn't list is unknown, and the rom no image
// has comes last; the CSV says the same in its last columns.
TEST_F(InfoCollection, MatchedAgainstADat)
{
    const std::vector<std::string> paths = putCollection(8);
    const auto digests = [&](const Bytes& bytes) {
        const d88::Fingerprint p = d88::fingerprintOf(bytes.data(), bytes.size());
        return "size=\"" + std::to_string(bytes.size()) + "\" crc=\"" + d88::hexOf(p.crc32) + "\" md5=\"" +
               d88::hexOf(p.md5.data(), p.md5.size()) + "\" sha1=\"" + d88::hexOf(p.sha1.data(), p.sha1.size()) + "\"";
    };
    std::string xml = "<?xml version=\"1.0\"?>\n<datafile>\n <header><name>test</name></header>\n";
    for (size_t i = 0; i + 2 < paths.size(); ++i) {  // the last two: one bad, one unknown
        const std::string rom = i == 0 ? "renamed.d88" : paths[i].substr(paths[i].rfind('/') + 1);
        xml += " <game name=\"Game " + std::to_string(i) + "\"><rom name=\"" + rom + "\" " +
               digests(contents(paths[i])) + "/></game>\n";
    }
    const std::string badName = paths[paths.size() - 2].substr(paths[paths.size() - 2].rfind('/') + 1);
    xml += " <game name=\"Bad\"><rom name=\"" + badName + "\" " + digests(Bytes(5, 1)) + "/></game>\n";
    xml += " <game name=\"Lost &amp; found\"><rom name=\"lost.d88\" size=\"3\" crc=\"0000ABCD\"/></game>\n</datafile>\n";
    put("set.dat", Bytes(xml.begin(), xml.end()));

    const Result r = run({"--format=jsonl", "--dat=set.dat", "set"});
    if (r.err.find("reads no DAT files") != std::string::npos)
        GTEST_SKIP() << "this build of d88info reads no DAT files";
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> verdicts;
    std::vector<std::string> missing;
    for (const Value& line : jsonLines(r.out)) {
        const std::string names = line.has("dat_game") ? " " + line["dat_game"].text + "/" + line["dat_rom"].text : "";
        if (!line.has("path")) {
            missing.push_back(line["dat"].text + names);
            continue;
        }
        EXPECT_TRUE(missing.empty()) << "the missing roms come last";
        // --dat gives the digests: on every line of an image, each disk of a
        // set, readable or not, those of the whole file.
        const Bytes whole = contents(line["path"].text);
        const d88::Fingerprint print = d88::fingerprintOf(whole.data(), whole.size());
        EXPECT_EQ(line["file_size"].number, static_cast<int64_t>(whole.size()));
        EXPECT_EQ(line["crc32"].text, d88::hexOf(print.crc32));
        EXPECT_EQ(line["md5"].text, d88::hexOf(print.md5.data(), print.md5.size()));
        EXPECT_EQ(line["sha1"].text, d88::hexOf(print.sha1.data(), print.sha1.size()));
        verdicts[line["path"].text] = line["dat"].text + names;
    }
    ASSERT_EQ(verdicts.size(), paths.size());
    std::string bad;
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string name = paths[i].substr(paths[i].rfind('/') + 1);
        const std::string want = i == 0                  ? "match Game 0/renamed.d88"
                                 : i + 2 < paths.size()  ? "match Game " + std::to_string(i) + "/" + name
                                 : i + 2 == paths.size() ? "bad Bad/" + name
                                                         : "unknown";
        EXPECT_EQ(verdicts[paths[i]], want) << paths[i];
        if (i + 2 == paths.size())
            bad = name;
    }
    // The rom of the bad image is missing too: no image has its bytes.
    EXPECT_EQ(missing, (std::vector<std::string>{"missing Bad/" + bad, "missing Lost & found/lost.d88"}));
    EXPECT_EQ(lines(r.out).back(), "{\"version\": 1, \"dat\": \"missing\", \"dat_game\": \"Lost & found\", \"dat_rom\": \"lost.d88\", "
                                   "\"file_size\": 3, \"crc32\": \"0000abcd\"}");

    // The CSV's last columns say the same, record for line.
    const Result csv = run({"--format=csv", "--dat=set.dat", "set"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<Value> values = jsonLines(r.out);
    std::vector<std::string> records;
    for (size_t at = 0, end; (end = csv.out.find("\r\n", at)) != std::string::npos; at = end + 2)
        records.push_back(csv.out.substr(at, end - at));
    ASSERT_EQ(records.size(), values.size() + 1);
    const std::vector<std::string> header = csvFields(records[0]);
    for (size_t i = 0; i < values.size(); ++i) {
        const std::vector<std::string> fields = csvFields(records[i + 1]);
        ASSERT_EQ(fields.size(), header.size());
        for (size_t k = 17; k < header.size(); ++k) {
            const Value& v = values[i][header[k]];
            // Hex is kept as text in a spreadsheet: a quote before it.
            const bool hex = header[k] == "crc32" || header[k] == "md5" || header[k] == "sha1";
            const std::string text = v.kind == Value::Kind::Number ? std::to_string(v.number) : v.text;
            EXPECT_EQ(fields[k], hex && !text.empty() ? "'" + text : text)
                << header[k] << " of " << records[i + 1];
        }
    }
    EXPECT_EQ(records.back(), ",,,,,,,,,,,,,,,,,3,\"'0000abcd\",,,missing,Lost & found,lost.d88");

    // A DAT that can't be read stops the run before any line.
    const std::string mame = "<?xml version=\"1.0\"?><mame/>";
    put("root.dat", Bytes(mame.begin(), mame.end()));
    const struct {
        std::string dat, message;
    } refusals[] = {
        {"none.dat", "can't open 'none.dat': No such file or directory"},
        {"root.dat", "'root.dat' is no DAT file: its root element is not datafile"},
    };
    for (const auto& c : refusals) {
        const Result refused = run({"--format=jsonl", "--dat=" + c.dat, "set"});
        EXPECT_EQ(refused.status, 1) << c.dat;
        EXPECT_EQ(refused.out, "") << c.dat;
        EXPECT_EQ(refused.err, text("d88info: " + c.message + "\n")) << c.dat;
    }
}

// Threads change nothing but the time: the lines come in the serial order.
TEST_F(InfoCollection, OrderIsTheSameOnAnyNumberOfThreads)
{
    putCollection(30);
    const Result serial = run({"--format=jsonl", "--jobs=1", "set"});
    ASSERT_EQ(serial.status, 0);
    for (const char* jobs : {"--jobs=2", "--jobs=7", "--jobs=64"}) {
        const Result threaded = run({"--format=jsonl", jobs, "set"});
        EXPECT_EQ(threaded.status, 0) << jobs;
        EXPECT_EQ(threaded.out, serial.out) << jobs;
    }
}

// Inputs that can't be read get a line each, the run goes on, and the status
// is 1 at the end; paths come in the order given, a directory's entries in
// the order of their names.
TEST_F(InfoCollection, FailuresAreLinesAndTheRunGoesOn)
{
    put("in/a.d88", sampleImage());
    Bytes png(1000, 0xFF);  // no D88 header: its track table falls past any file
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::copy(std::begin(signature), std::end(signature), png.begin());
    put("in/b.png", png);
    put("in/c.d88", Bytes(10, 0));
    put("z.d88", sampleImage());
    const Result r = run({"--format=jsonl", "z.d88", "in", "missing.d88"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> got = lines(r.out);
    ASSERT_EQ(got.size(), 5u) << r.out;
    EXPECT_EQ(json::parse(got[0])["path"].text, "z.d88");
    EXPECT_EQ(json::parse(got[1])["path"].text, "in/a.d88");
    EXPECT_EQ(got[2], "{\"version\": 1, \"path\": \"in/b.png\", \"error\": \"not_image\", \"kind\": \"png\", "
                      "\"reason\": \"a PNG picture\"}");
    EXPECT_EQ(got[3], "{\"version\": 1, \"path\": \"in/c.d88\", \"disks\": 0, \"file_size\": 10}");
    const Result hashed = run({"--format=jsonl", "in/c.d88", "--hashes"});
    EXPECT_EQ(hashed.out, "{\"version\": 1, \"path\": \"in/c.d88\", \"disks\": 0, \"file_size\": 10, \"crc32\": \"e38a6876\", "
                          "\"md5\": \"a63c90cc3684ad8b0a2176a6a8fe9005\", "
                          "\"sha1\": \"9694c4ebd673a5e2fd26e4b2e64f92e914ebd95f\"}\n");
    const Value missing = json::parse(got[4]);
    EXPECT_EQ(missing["path"].text, "missing.d88");
    EXPECT_EQ(missing["error"].text, "cant_open");
    EXPECT_NE(missing["reason"].text, "");
    EXPECT_EQ(run({"--format=jsonl", "in/a.d88", "z.d88"}).status, 0);
}

// The schema check catches lines that are wrong: a line of each kind
// validates, and each fault below is found.
TEST(LineSchema, TellsLinesFromWhatIsNoLine)
{
    const std::string disk = "{\"version\": 1, \"path\": \"a.d88\", \"disk\": 0, \"readable\": true, \"name\": \"\", "
                             "\"name_bytes\": \"\", \"media\": \"2D\", \"size\": 9392, \"layout\": \"fits\", "
                             "\"reason\": \"\", \"tracks\": 2, \"files\": 0, \"bytes\": 0, \"broken\": 0, \"shared\": 0}";
    for (const char* line : {"{\"version\": 1, \"path\": \"a\", \"disk\": 1, \"readable\": false}",
                             "{\"version\": 1, \"path\": \"a\", \"disks\": 0}",
                             "{\"version\": 1, \"path\": \"a\", \"error\": \"not_image\", \"kind\": \"png\", \"reason\": \"x\"}"})
        EXPECT_EQ(lineProblems(line), std::vector<std::string>()) << line;
    EXPECT_EQ(lineProblems(disk), std::vector<std::string>());
    const struct {
        std::string from, to;
    } faults[] = {
        {"\"version\": 1", "\"version\": 2"},     {"\"version\": 1, ", ""},
        {"\"disk\": 0", "\"disk\": -1"},          {"true", "\"true\""},
        {"\"name_bytes\": \"\"", "\"name_bytes\": \"4G\""}, {"\"2D\"", "\"3D\""},
        {"\"reason\": \"\"", "\"reason\": \"a\\nb\""}, {", \"shared\": 0", ""},
        {"\"shared\": 0", "\"shared\": 0, \"disks\": 0"},    {"\"shared\": 0", "\"shared\": 0, \"sharde\": 0"},
        {"\"size\": 9392", "\"size\": 4294967296"},
    };
    for (const auto& fault : faults) {
        std::string line = disk;
        line.replace(line.find(fault.from), fault.from.size(), fault.to);
        EXPECT_NE(lineProblems(line), std::vector<std::string>()) << line;
    }
}

// Cells a spreadsheet would evaluate are inert, byte for byte: a single
// quote before them and the cell quoted, in paths and disk names alike; hex
// has the same quote, so that it stays text; the numbers are bare.
TEST_F(InfoCollection, CsvCellsASpreadsheetWouldEvaluate)
{
    const auto named = [](const std::string& diskName) {
        Disk disk = imagebuilder::formattedDisk(2);
        disk.name = diskName;
        return disk.bytes();
    };
    put("in/a.d88", named("=1+2"));
    put("in/b.d88", named("@SUM(1+1)"));
    put("in/c.d88", named("HxCFE"));
    put("in/=2+3.d88", named("+x,-y"));
    put("in/-4.d88", Bytes(10, 0));
    const Result r = run({"--format=csv", "in"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string tail = ",2D,";
    const std::string facts = ",no,tracks 2 to 79 are missing,2,0,0,0,0,,,," + std::to_string(named("").size()) + ",,,,,,\r\n";
    const std::string size = std::to_string(named("").size());
    EXPECT_EQ(r.out, "\xEF\xBB\xBFpath,disk,readable,name,name_bytes,media,size,layout,reason,tracks,files,bytes,broken,"
                     "shared,error,kind,disks,file_size,crc32,md5,sha1,dat,dat_game,dat_rom\r\n"
                     "in/-4.d88,,,,,,,,,,,,,,,,0,10,,,,,,\r\n"
                     "in/=2+3.d88,0,true,\"'+x,-y\",\"'2b782c2d79\"" + tail + size + facts +
                     "in/a.d88,0,true,\"'=1+2\",\"'3d312b32\"" + tail + size + facts +
                     "in/b.d88,0,true,\"'@SUM(1+1)\",\"'4053554d28312b3129\"" + tail + size + facts +
                     "in/c.d88,0,true,HxCFE,\"'4878434645\"" + tail + size + facts);
    e2e::RunOptions inside;
    inside.directory = "in";
    const Result given = run({"--format=csv", "--", "-4.d88", "=2+3.d88"}, inside);
    const std::vector<std::string> records = lines(given.out);
    ASSERT_EQ(records.size(), 3u) << given.out << given.err;
    EXPECT_EQ(records[1], "\"'-4.d88\",,,,,,,,,,,,,,,,0,10,,,,,,\r");
    EXPECT_EQ(records[2].substr(0, 15), "\"'=2+3.d88\",0,t");
}

// Ctrl-C or SIGTERM while the lines are written: the lines of the input
// being written go out whole, no later input's do, and the status is 128 +
// the signal's number. The signal lands in the fourth write to standard
// output: the header's (nothing, for JSON lines) and two inputs' came first.
TEST_F(InfoCollection, ASignalLeavesOnlyWholeLines)
{
    if (const char* why = e2e::noPreload(D88_WRITE_SHIM))
        GTEST_SKIP() << why;
    putCollection(24);
    const struct {
        const char* format;
        const char* jobs;
        int signal;
        int status;
    } cases[] = {
        {"--format=jsonl", "--jobs=1", 2, 130},
        {"--format=jsonl", "--jobs=4", 2, 130},
        {"--format=csv", "--jobs=3", 15, 143},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.jobs);
        const Result all = run({c.format, c.jobs, "set"});
        ASSERT_EQ(all.status, 0) << all.err;
        const Result cut = run({c.format, c.jobs, "set"},
                               e2e::atWriteMoment(D88_WRITE_SHIM,
                                                  {"D88_SIGNAL=" + std::to_string(c.signal), "D88_SIGNAL_AT=stdout:4"},
                                                  true));
        EXPECT_EQ(cut.status, c.status) << cut.err;
        EXPECT_EQ(cut.err, "");
        ASSERT_FALSE(cut.out.empty());
        EXPECT_EQ(cut.out.back(), '\n');
        EXPECT_EQ(all.out.compare(0, cut.out.size(), cut.out), 0) << cut.out;
        std::set<std::string> paths;  // of the inputs whose lines came out
        if (std::string(c.format) == "--format=jsonl") {
            for (const Value& line : jsonLines(cut.out))
                paths.insert(line["path"].text);
        } else {
            const std::vector<std::string> records = lines(cut.out);
            for (size_t i = 1; i < records.size(); ++i)
                paths.insert(records[i].substr(0, records[i].find(',')));
        }
        EXPECT_EQ(paths.size(), 3u);
    }
}

#ifndef _WIN32
// A link back up the tree is reported, never followed; a link to nowhere and
// a FIFO get a line each; a link to a directory elsewhere is walked.
TEST_F(InfoCollection, LinksAndSpecialFilesInADirectory)
{
    put("in/sub/a.d88", sampleImage());
    put("other/b.d88", sampleImage());
    ASSERT_EQ(symlink("..", (work() / "in/sub/up").c_str()), 0);
    ASSERT_EQ(symlink("../nowhere", (work() / "in/dangling").c_str()), 0);
    ASSERT_EQ(symlink("../other", (work() / "in/elsewhere").c_str()), 0);
    ASSERT_EQ(mkfifo((work() / "in/fifo").c_str(), 0600), 0);
    const Result r = run({"--format=jsonl", "in"});
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> shown;
    for (const Value& line : jsonLines(r.out))
        shown.push_back(line["path"].text + " " + (line.has("error") ? line["error"].text : "disk"));
    EXPECT_EQ(shown, (std::vector<std::string>{"in/dangling cant_open", "in/elsewhere/b.d88 disk", "in/fifo not_a_file",
                                               "in/sub/a.d88 disk", "in/sub/up loop"}));
}
#endif

// What the collection's command line refuses, with the usage.
TEST_F(InfoCollection, CommandLine)
{
    put("a.d88", sampleImage());
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--format=xml", "a.d88"}, "--format takes jsonl or csv, not 'xml'"},
        {{"--format=", "a.d88"}, "--format takes jsonl or csv, not ''"},
        {{"--format=jsonl"}, "no image given"},
        {{"a.d88", "--format=jsonl", "--json"}, "'--json' can't be used with --format"},
        {{"--map", "--format=csv", "a.d88"}, "'--map' can't be used with --format"},
        {{"--format=csv", "--disk=1", "a.d88"}, "'--disk=1' can't be used with --format"},
        {{"--format=csv", "--jobs=0", "a.d88"}, "--jobs takes a number of threads from 1 to 1024, not '0'"},
        {{"--format=csv", "--jobs=1025", "a.d88"}, "--jobs takes a number of threads from 1 to 1024, not '1025'"},
        {{"--format=csv", "--jobs=x", "a.d88"}, "--jobs takes a number of threads from 1 to 1024, not 'x'"},
        {{"--jobs=2", "a.d88"}, "--jobs goes with --format only"},
        {{"--hashes", "a.d88"}, "--hashes goes with --format only"},
        {{"--dat=x.dat", "a.d88"}, "--dat goes with --format only"},
        {{"--format=csv", "--dat=", "a.d88"}, "unknown option '--dat='"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, text("d88info: " + c.message + "\n" + kUsage)) << c.message;
    }
}

}  // namespace
}  // namespace infoe2e
