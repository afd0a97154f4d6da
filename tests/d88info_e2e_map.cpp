// End-to-end tests of d88info: the map of clusters, as text, coloured, in
// JSON and as an SVG picture.

#include "d88info_e2e.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace infoe2e;
using e2e::Tree;

namespace {

// ---- The map of clusters ----

// The text without its SGR escapes.
std::string withoutEscapes(const std::string& text)
{
    // Only sequences that end in m are taken out. Any other escape stays in the text, so the
    // comparison with the plain output in the Colour test would fail on it.
    return std::regex_replace(text, std::regex("\x1b\\[[0-9;]*m"), "");
}

// The map as text: the lines from "map of disk" on.
std::string textMap(const std::string& out)
{
    // The first map is where the text starts, and it runs to the end of the output, through the
    // maps of later disks as well. To compare a later disk's map, cut the output at its heading
    // first, as EveryDiskAndDiskN does. Output without a map gives an empty string.
    const size_t at = out.find("map of disk");
    return at == std::string::npos ? "" : out.substr(at);
}

// A row of the text map: cylinder, its four cells.
std::string mapRow(int cylinder, const std::string& a, const std::string& b, const std::string& c,
                   const std::string& d)
{
    // Four clusters to a cylinder, counted from 1 at cylinder 1. Cylinder 20 begins at 19 * 4 + 1
    // = 77, so its row ends in "4D-50" and its fourth cell is cluster 50.
    const int first = (cylinder - 1) * 4 + 1;
    return format("  %8ld  ", cylinder) + a + " " + b + "   " + c + " " + d + "   " +
           format("%02lX-%02lX", first, first + 3);
}

// Compared word for word, directly after the last row of the map and before the line of counts, so
// a change in the tool's wording or spacing has to be made here too.
const char kLegend[] =
    "  05  a cluster of file 05\n"
    "  05] end: its last cluster\n"
    "  05* shared: chains of two files meet\n"
    "  05! broken: a chain ends here without an end mark\n"
    "  05? unreadable: a sector is missing or short\n"
    "   ?  unreadable, in no chain\n"
    "   .  free: in no chain, link byte 0\n"
    "   o  orphan: in no chain, link byte not 0\n";

// Run on Windows too, under Wine (see CMakeLists.txt), but for the cases at
// a terminal.
class InfoMap : public e2e::ScratchTest {};

// Builds the whole expected map, from heading to counts, and compares it in one go, so a stray
// line or space anywhere in it fails the test.
TEST_F(InfoMap, TheSample)
{
    put("sample.d88", sampleImage());
    const Result result = run({"sample.d88", "--map"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // Only the cylinders with a used cluster are listed; the loop below fills the others with four
    // free cells. File 03 shows how to read it: cluster 03 is the third cell of cylinder 1, and
    // its last cluster, 2A (42), is the second cell of cylinder 11, which holds 41 to 44.
    std::map<int, std::vector<std::string>> rows = {
        {1, {"01]", " . ", "03 ", " . "}}, {2, {"05 ", " . ", " . ", "08]"}},
        {11, {" . ", "03]", " . ", " . "}}, {12, {" . ", " . ", " . ", "05 "}},
        {13, {"05 ", "05 ", " . ", " . "}}, {16, {" . ", " . ", " . ", "05 "}},
        {17, {"05]", " . ", " . ", " . "}},
    };
    std::string expected =
        "map of disk 0, each cluster's owner as d88extract follows the chains:\n"
        "  cylinder  head 0    head 1    clusters\n"
        "  sectors   1-8 9-16  1-8 9-16\n";
    // Clusters begin on track 2, so cylinder 0 has no row. Cylinders 1 to 39 with four clusters
    // each make the 156 clusters of the disk.
    for (int cylinder = 1; cylinder <= 39; ++cylinder) {
        const auto row = rows.find(cylinder);
        const std::vector<std::string> cells =
            row == rows.end() ? std::vector<std::string>(4, " . ") : row->second;
        expected += mapRow(cylinder, cells[0], cells[1], cells[2], cells[3]) + "\n";
    }
    expected += kLegend;
    // Each cluster is counted under one state, so the counts add up to the whole disk: 4 + 6 + 146
    // = 156.
    expected += "  unreadable 0, broken 0, shared 0, end 4, file 6, free 146, orphan 0\n";
    EXPECT_EQ(textMap(result.out), text(expected));
    // The report before it is the report without --map.
    EXPECT_EQ(result.out, run({"sample.d88"}).out + text("\n") + textMap(result.out));
    // The JSON gains a map only with --map.
    EXPECT_EQ(run({"sample.d88", "--json"}).out.find("\"map\""), std::string::npos);
}

// Checks each cluster of the damaged disk in the JSON map, then picks out rows of the text map
// that show the same states as marks.
TEST_F(InfoMap, EveryState)
{
    put("damaged.d88", imagebuilder::damagedDisk().bytes());
    const Result json = run({"damaged.d88", "--map", "--json", "--chains"});
    EXPECT_EQ(json.status, 0);
    const std::vector<Cell> cells = jsonMap(json.out, 0);
    // An assertion that stops the test, because the lines below index cells directly, up to 9A -
    // 1. The cell of cluster n is at n - 1.
    ASSERT_EQ(cells.size(), 156u);
    // A cluster not named here has to be free. The 29 entries leave 156 - 29 = 127, the free count
    // in the text map's last line; a change to the damaged disk has to keep both in step.
    const std::map<int, std::string> states = {
        {0x01, "end"},  {0x03, "file"},   {0x2A, "end"},       {0x05, "file"},   {0x30, "file"},
        {0x31, "file"}, {0x32, "file"},   {0x40, "file"},      {0x41, "end"},    {0x08, "end"},
        {0x0A, "file"}, {0x0B, "file"},   {0x50, "shared"},    {0x51, "shared"}, {0x0C, "file"},
        {0x58, "file"}, {0x59, "broken"}, {0x0D, "file"},      {0x5C, "broken"}, {0x0E, "file"},
        {0x60, "broken"}, {0x10, "file"}, {0x11, "file"},      {0x64, "end"},    {0x12, "file"},
        {0x68, "unreadable"}, {0x70, "orphan"}, {0x71, "orphan"}, {0x9A, "unreadable"},
    };
    for (const Cell& cell : cells) {
        SCOPED_TRACE(format("cluster %02lX", cell.cluster));
        const auto expected = states.find(cell.cluster);
        EXPECT_EQ(cell.state, expected == states.end() ? "free" : expected->second);
        // Two clusters share a track, the odd one on sectors 1-8 and the even one on 9-16. Cluster
        // 59 (89) is on track 44 + 1 + 1 = 46, cluster 50 (80) on track 40 + 0 + 1 = 41.
        EXPECT_EQ(cell.track, cell.cluster / 2 + cell.cluster % 2 + 1);
        EXPECT_EQ(cell.firstSector, cell.cluster % 2 == 1 ? 1 : 9);
        EXPECT_EQ(cell.lastSector, cell.firstSector + 7);
    }
    // Owners in order, a file's tail not a sharer, link bytes as read.
    EXPECT_EQ(cells[0x50 - 1].files, (std::vector<int>{0x0A, 0x0B}));
    // Two owners alone don't make a cluster shared. File 10 runs through cluster 11, where file 11
    // starts, so file 11 is the tail of file 10: cluster 11 stays "file" and 64 stays "end". Files
    // 0A and 0B meet in cluster 50 from separate starts, and that is "shared".
    EXPECT_EQ(cells[0x11 - 1].files, (std::vector<int>{0x10, 0x11}));
    EXPECT_EQ(cells[0x64 - 1].files, (std::vector<int>{0x10, 0x11}));
    EXPECT_EQ(cells[0x70 - 1].files, std::vector<int>{});
    EXPECT_EQ(cells[0x70 - 1].link, 0x71);
    // Three ways to break a chain: 59 links back to 58, which makes a loop; 5C links to C5 (197),
    // past the last cluster 9C (156) yet below the end marks; and 60 has link byte 0.
    EXPECT_EQ(cells[0x59 - 1].link, 0x58);
    EXPECT_EQ(cells[0x5C - 1].link, 0xC5);
    EXPECT_EQ(cells[0x60 - 1].link, 0);
    EXPECT_EQ(cells[0x68 - 1].track, 53);
    EXPECT_EQ(cells[0x9A - 1].track, 78);

    const Result map = run({"damaged.d88", "--map"});
    const std::string out = textMap(map.out);
    // A cell has room for one owner and shows the first: cluster 50 of files 0A and 0B appears as
    // "0A*", and cluster 11 of files 10 and 11 as "10 " at the start of cylinder 5.
    for (const std::string& row : {
             mapRow(3, " . ", "0A ", "0B ", "0C "),
             mapRow(5, "10 ", "12 ", " . ", " . "),
             mapRow(20, " . ", " . ", " . ", "0A*"),
             mapRow(23, "0C!", " . ", " . ", "0D!"),
             mapRow(25, " . ", " . ", " . ", "10]"),
             mapRow(26, " . ", " . ", " . ", "12?"),
             mapRow(28, " . ", " . ", " . ", " o "),
             mapRow(39, " . ", " ? ", " . ", " . "),
             std::string("  unreadable 2, broken 3, shared 2, end 5, file 15, free 127, orphan 2"),
         })
        EXPECT_NE(out.find(text(row + "\n")), std::string::npos) << row;
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

TEST_F(InfoMap, EveryDiskAndDiskN)
{
    Disk second = imagebuilder::damagedDisk();
    second.name = "SECOND";
    put("image.d88", imagebuilder::concat({sampleImage(), second.bytes()}));
    const Result both = run({"image.d88", "--map"});
    EXPECT_NE(both.out.find(text("map of disk 0,")), std::string::npos);
    EXPECT_NE(both.out.find(text("map of disk 1,")), std::string::npos);
    const Result one = run({"image.d88", "--map", "--disk=1"});
    EXPECT_EQ(one.out.find(text("map of disk 0,")), std::string::npos);
    // The output for both disks is cut at the heading of disk 1, since textMap would otherwise
    // start at disk 0. The chosen disk keeps its number in the image; it isn't renumbered to 0.
    EXPECT_EQ(textMap(one.out), textMap(both.out.substr(both.out.find("map of disk 1,"))));
    EXPECT_NE(one.out.find(text("  unreadable 2, broken 3, shared 2, end 5, file 15, free 127, orphan 2\n")),
              std::string::npos);
    const Result json = run({"image.d88", "--map", "--json"});
    EXPECT_EQ(jsonMap(json.out, 0).size(), 156u);
    EXPECT_EQ(jsonMap(json.out, 1).size(), 156u);
    EXPECT_EQ(jsonMap(json.out, 1)[0x50 - 1].state, "shared");
}

TEST_F(InfoMap, Colour)
{
    put("damaged.d88", imagebuilder::damagedDisk().bytes());
    // The reference for the coloured runs: once their escapes are removed, they have to equal this
    // output, report and map alike.
    const std::string plain = run({"damaged.d88", "--map", "--color=never"}).out;
    struct Case {
        const char* name;
        bool terminal;
        std::vector<std::string> args;
        std::vector<std::string> environment;
        bool coloured;
    };
    // The surroundings for cases that aren't about these variables. TERM names a terminal that
    // takes colour, because a dumb one turns automatic colour off.
    const std::vector<std::string> unset = {"NO_COLOR=", "TERM=xterm"};
    // The order of precedence: JSON has no colour even with "always"; next, an explicit "always"
    // or "never" beats both NO_COLOR and the kind of output; "auto", also the default, colours
    // only at a terminal that isn't dumb and without NO_COLOR. A bare --color means "always".
    const Case cases[] = {
        {"auto at a terminal", true, {"--map"}, unset, true},
        {"--color=auto at a terminal", true, {"--map", "--color=auto"}, unset, true},
        {"never at a terminal", true, {"--map", "--color=never"}, unset, false},
        {"NO_COLOR at a terminal", true, {"--map"}, {"NO_COLOR=1", "TERM=xterm"}, false},
        {"a dumb terminal", true, {"--map"}, {"NO_COLOR=", "TERM=dumb"}, false},
        {"always over NO_COLOR", true, {"--map", "--color=always"}, {"NO_COLOR=1"}, true},
        {"auto into a pipe", false, {"--map"}, unset, false},
        {"--color=auto into a pipe", false, {"--map", "--color=auto"}, unset, false},
        {"always into a pipe", false, {"--map", "--color=always"}, unset, true},
        {"--color into a pipe", false, {"--map", "--color"}, unset, true},
        {"JSON is never coloured", false, {"--map", "--json", "--color=always"}, unset, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.terminal && e2e::toolCommand().windows)
            continue;  // a pseudo-terminal is no console to a Windows program
        e2e::RunOptions options;
        options.terminal = c.terminal;
        options.environment = c.environment;
        std::vector<std::string> args = {"damaged.d88"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result = run(args, options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out.find('\x1b') != std::string::npos, c.coloured);
        if (c.coloured) {
            // Colour changes nothing but the escapes, and only in the map.
            EXPECT_EQ(withoutEscapes(result.out), plain);
            EXPECT_GT(result.out.find('\x1b'), result.out.find("map of disk"));
            // The shared cells and the broken ones have colours of their own.
            EXPECT_NE(result.out.find("\x1b[1;97;45m0A*\x1b[0m"), std::string::npos);
            // In SGR codes 1 is bold, 97 bright white text, 41 a red background and 45 a magenta
            // one. The escapes enclose the three characters of the cell, mark included, and the
            // reset comes before the gap to the next cell.
            EXPECT_NE(result.out.find("\x1b[1;97;41m0C!\x1b[0m"), std::string::npos);
        }
    }
    // A bad value is a mistake in the command line: usage on standard error, status 2 and no
    // report at all, where a picture that can't be written gives status 1.
    const Result bad = run({"damaged.d88", "--map", "--color=sometimes"});
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, text("d88info: --color takes auto, always or never, not 'sometimes'\n" + kUsage));
    EXPECT_EQ(bad.status, 2);
}

TEST_F(InfoMap, Svg)
{
    const Bytes image = imagebuilder::damagedDisk().bytes();
    put("damaged.d88", image);
    const Result report = run({"damaged.d88"});
    const Result drawn = run({"damaged.d88", "--svg=map.svg"});
    EXPECT_EQ(drawn.err, "");
    EXPECT_EQ(drawn.status, 0);
    EXPECT_EQ(drawn.out, report.out);  // the report goes on as without --svg
    const Bytes file = contents("map.svg");
    const std::string svg(file.begin(), file.end());
    // With 0 as its second argument, rfind looks only at the start of the text, so this is a test
    // for a prefix: nothing may come before the XML declaration.
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"", 0), 0u);
    EXPECT_NE(svg.find("<title>damaged.d88, disk 0 \"DAMAGED\": the clusters of the disk</title>"),
              std::string::npos);
    size_t titles = 0;
    // Counts the groups that open with a cluster's title, one for each cluster. The search resumes
    // at at + 1, since from at it would find the same group for ever.
    for (size_t at = svg.find("<g><title>cluster "); at != std::string::npos;
         at = svg.find("<g><title>cluster ", at + 1))
        ++titles;
    EXPECT_EQ(titles, 156u);
    // Unlike a cell of the text map, a title names all the owners. Cluster 68 has the end mark F4
    // but counts as unreadable, so a sector that can't be read outweighs how the link byte looks.
    for (const char* title : {
             "<title>cluster 50, track 41, sectors 9-16, files 0A 0B, link 51, shared</title>",
             "<title>cluster 68, track 53, sectors 9-16, files 12, link F4, unreadable</title>",
             "<title>cluster 70, track 57, sectors 9-16, files none, link 71, orphan</title>",
             "<title>cluster 9C, track 79, sectors 9-16, files none, link 00, free</title>",
         })
        EXPECT_NE(svg.find(title), std::string::npos) << title;
    EXPECT_NE(svg.find("unreadable 2, broken 3, shared 2, end 5, file 15, free 127, orphan 2"),
              std::string::npos);

    // --svg=- : the picture alone, on standard output.
    const Result piped = run({"damaged.d88", "--svg=-", "--map"});
    // The same bytes as in map.svg, although --map was given too: neither the report nor the text
    // map may mix with a picture on standard output.
    EXPECT_EQ(piped.out, svg);
    EXPECT_EQ(piped.status, 0);

    // The image is never the picture, whatever path leads to it.
    std::vector<std::string> paths = {"damaged.d88", "./damaged.d88"};
    if (!e2e::toolCommand().windows)
        paths.push_back((work() / "damaged.d88").string());
    for (const std::string& name : paths) {
        const std::string path = "--svg=" + name;
        // Standard output has to be empty, so the refusal comes before the report. The message
        // repeats the path as it was typed, while the test for the same file has to see through
        // the spelling.
        const Result refused = run({"damaged.d88", path});
        EXPECT_EQ(refused.out, "") << path;
        EXPECT_EQ(refused.err, text("d88info: '" + name + "' is the image itself: it is never written\n"));
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(contents("damaged.d88"), image);
    }
    // An image read from a FIFO named as the picture: never written into.
    if (!e2e::toolCommand().windows) {
        e2e::FifoFeeder fifo(work() / "fifo.svg", image);
        ASSERT_TRUE(fifo.made());
        // The message tells the order of the checks: a FIFO that is also the input is refused as
        // the image itself, not as something other than a regular file, which is the answer for a
        // FIFO unrelated to the input.
        const Result refused = run({"fifo.svg", "--svg=fifo.svg"});
        EXPECT_EQ(refused.err, text("d88info: 'fifo.svg' is the image itself: it is never written\n"));
        EXPECT_EQ(refused.status, 1);
    }
    // Missing directories are not created for the picture; the system's own reason is passed on.
    const Result nowhere = run({"damaged.d88", "--svg=no/such/map.svg"});
    EXPECT_EQ(nowhere.err, text("d88info: can't create 'no/such/map.svg': No such file or directory\n"));
    EXPECT_EQ(nowhere.status, 1);
}

TEST_F(Info, SvgNamesAndFailures)
{
    // Names that XML can't hold as they are: escaped; a path's bytes that
    // are not UTF-8 as \xNN, the disk's name decoded from Shift_JIS, its
    // bytes that are no character as \xNN.
    Disk disk = imagebuilder::sampleDisk();
    // The bytes 83 54 are one Shift_JIS character, サ, whose second byte alone would be the letter
    // T, so the name can't be decoded byte by byte. FD is no character there and has to come out
    // as \xFD.
    disk.name = std::string("A<&\x83\x54\xFD", 6);
    // Under node a path is UTF-8 text: a name with the byte FF can't be given.
    const bool utf8Paths = e2e::toolCommand().node;
    const std::string name = utf8Paths ? "a&b.d88" : "a&b\xff.d88";
    put(name, disk.bytes());
    const Result piped = run({name, "--svg=-"});
    EXPECT_EQ(piped.status, 0);
    const std::string shown = utf8Paths ? "a&amp;b.d88" : "a&amp;b\\xFF.d88";
    EXPECT_NE(piped.out.find("<title>" + shown + ", disk 0 \"A&lt;&amp;サ\\xFD\": the clusters"),
              std::string::npos);

    // --disk=N draws disk N.
    Disk second = imagebuilder::formattedDisk(2);
    second.name = "SECOND";
    put("two.d88", imagebuilder::concat({disk.bytes(), second.bytes()}));
    const Result drawn = run({"two.d88", "--disk=1", "--svg=two.svg"});
    EXPECT_EQ(drawn.status, 0);
    const Bytes picture = contents("two.svg");
    EXPECT_NE(std::string(picture.begin(), picture.end()).find("two.d88, disk 1 \"SECOND\""),
              std::string::npos);

    // Output that can't be written: said, with status 1.
    e2e::RunOptions full;
    // On Linux each write to /dev/full fails with "no space left", so the failure arises without
    // filling a disk.
    full.standardOutput = "/dev/full";
    const Result stdoutFull = run({"two.d88", "--svg=-"}, full);
    EXPECT_EQ(stdoutFull.err, "d88info: can't write the output\n");
    EXPECT_EQ(stdoutFull.status, 1);
    // A device is no picture: never opened, never replaced.
    const Result device = run({"two.d88", "--svg=/dev/full"});
    EXPECT_EQ(device.err, "d88info: '/dev/full' is not a regular file: it is never written\n");
    EXPECT_EQ(device.status, 1);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST_F(Info, SvgWholeOrNotAtAll)
{
    // The picture is written aside and named only once whole: a write that
    // fails (a file-size limit, a full disk) or a signal mid-write leaves the
    // picture drawn before as it was, and nothing else. A FIFO is refused at
    // once, never waited on; a symbolic link leads the picture where it
    // leads, and stays.
    namespace fs = std::filesystem;
    put("two.d88", imagebuilder::sampleDisk().bytes());
    const Bytes older = {'<', 's', 'v', 'g', '/', '>'};
    // The image is absent here because tree is told to leave it out. Any other leftover, such as a
    // temporary file, would be an extra entry and break the comparison.
    const Tree before = {{"map.svg", older}};
    // Each part starts from a fresh directory with the image and the older picture, so what one
    // failed run leaves behind can't hide or cause a failure in the next.
    const auto again = [&] {
        fs::remove_all(work());
        fs::create_directories(work());
        put("two.d88", imagebuilder::sampleDisk().bytes());
        put("map.svg", older);
    };

    again();
    e2e::RunOptions limit;
    limit.fileSizeLimit = 20000;  // the report is less, the picture more
    // Exceeding a file-size limit raises SIGXFSZ, which by default ends the process. The message
    // and status 1 can be had only where that signal doesn't kill, so that the write itself fails
    // with "File too large".
    const Result cut = run({"two.d88", "--svg=map.svg"}, limit);
    EXPECT_EQ(cut.err, "d88info: can't write 'map.svg': File too large\n");
    EXPECT_EQ(cut.status, 1);
    EXPECT_TRUE(tree({"two.d88"}) == before) << e2e::describe(tree({"two.d88"}));

    // These cases need the write shim loaded into the tool. Where that can't be done they are
    // passed over, and the FIFO and symbolic link parts below still run.
    if (e2e::noPreload(D88_WRITE_SHIM) == nullptr) {
        again();
        e2e::RunOptions full;
        full.environment = e2e::writeFaultEnvironment(D88_WRITE_SHIM, 1, "ENOSPC");
        const Result failed = run({"two.d88", "--svg=map.svg"}, full);
        EXPECT_EQ(failed.err, "d88info: can't write 'map.svg': No space left on device\n");
        EXPECT_EQ(failed.status, 1);
        EXPECT_TRUE(tree({"two.d88"}) == before) << e2e::describe(tree({"two.d88"}));
        // SIGKILL can't be caught, so no clean-up code runs after it. The directory can match only
        // if the unfinished picture had no name in it at that moment.
        for (const char* signal : {"SIGKILL", "SIGTERM"}) {
            SCOPED_TRACE(signal);
            again();
            e2e::RunOptions kill;
            kill.environment = e2e::writeFaultEnvironment(D88_WRITE_SHIM, 1, signal);
            const Result killed = run({"two.d88", "--svg=map.svg"}, kill);
            EXPECT_EQ(killed.signal, std::string(signal) == "SIGKILL" ? SIGKILL : SIGTERM);
            EXPECT_TRUE(tree({"two.d88"}) == before) << e2e::describe(tree({"two.d88"}));
        }
        // Where the picture is written under a temporary name: SIGTERM
        // removes it.
        again();
        // Signal 15 is SIGTERM, sent at the first fwrite. Here the unfinished picture does have a
        // name, so the tool has to remove it and still end by the signal, as the next check
        // demands.
        const Result named = run({"two.d88", "--svg=map.svg"},
                                 e2e::atWriteMoment(D88_WRITE_SHIM, {"D88_SIGNAL=15", "D88_SIGNAL_AT=fwrite:1"}, false));
        EXPECT_EQ(named.signal, SIGTERM);
        EXPECT_TRUE(tree({"two.d88"}) == before) << e2e::describe(tree({"two.d88"}));
    }

    again();
    ASSERT_EQ(::mkfifo((work() / "fifo.svg").c_str(), 0666), 0);
    // Opening a FIFO for writing normally waits until someone reads it, and nobody does here. A
    // tool that opened it before checking its kind would hang, which the timedOut check below
    // would show.
    const Result fifo = run({"two.d88", "--svg=fifo.svg"});
    EXPECT_EQ(fifo.out, "");
    EXPECT_EQ(fifo.err, "d88info: 'fifo.svg' is not a regular file: it is never written\n");
    EXPECT_EQ(fifo.status, 1);
    EXPECT_FALSE(fifo.timedOut);
    EXPECT_TRUE(fs::is_fifo(work() / "fifo.svg"));

    again();
    put("pictures/map.svg", older);
    // The target is relative to the directory that holds the link. Renaming a finished picture
    // over link.svg itself would replace the link and leave pictures/map.svg old, so the tool has
    // to resolve the link first.
    fs::create_symlink("pictures/map.svg", work() / "link.svg");
    const Result linked = run({"two.d88", "--svg=link.svg"});
    EXPECT_EQ(linked.err, "");
    EXPECT_EQ(linked.status, 0);
    EXPECT_TRUE(fs::is_symlink(work() / "link.svg"));
    const Bytes drawn = contents("pictures/map.svg");
    EXPECT_EQ(std::string(drawn.begin(), drawn.end()).rfind("<?xml", 0), 0u);
    // link.svg is read through the link and so has the new bytes, while map.svg beside it, which
    // has the same name as the target, stays old. The entry without content is the directory; a
    // temporary file left inside it would show up as well.
    const Tree after = {{"map.svg", older}, {"link.svg", drawn}, {"pictures", std::nullopt},
                        {"pictures/map.svg", drawn}};
    EXPECT_TRUE(tree({"two.d88"}) == after) << e2e::describe(tree({"two.d88"}));
}

}  // namespace
