// End-to-end tests of d88patch: the dumps a patch doesn't apply to, damaged
// patch files, the output and the command line. Every refusal writes
// nothing, leaves no temporary file and ends with status 1; a bad command
// line ends with status 2 before anything is opened.

#include "d88patch_e2e.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <filesystem>
#include <string>
#include <vector>

using namespace patche2e;

namespace {

// Gives the value as the refusal messages print a CRC-32: eight upper-case digits with leading
// zeros, so 0xABCD becomes "0000ABCD". The cast makes the argument the unsigned int that %X
// expects.
std::string hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

// Uses the library's own CRC-32, so the expected messages follow from the bytes of the test disks
// instead of holding fixed numbers.
uint32_t crcOf(const Bytes& bytes)
{
    return d88::crc32(bytes.data(), bytes.size());
}

// The whole help text, compared character for character: on standard output after --help, and on
// standard error after the complaint about a bad command line. A change to the tool's help has to
// be made here too.
const std::string kUsage =
    "usage: d88patch create ORIGINAL EDITED -o PATCH [--disk=N] [--edited-disk=N] [--force]\n"
    "       d88patch apply IMAGE PATCH -o OUT [--disk=N] [--force] [--dry-run]\n"
    "  create             record each file of EDITED that differs from ORIGINAL\n"
    "                     (and each sector the files don't reach); EDITED may also\n"
    "                     be a patch of the whole image (.ips, .bps) made for ORIGINAL\n"
    "  apply              put the patch's files into the disk of IMAGE whose files\n"
    "                     match it, as a new image OUT\n"
    "  -o, --output=FILE  write the patch (create) or the new image (apply) to FILE\n"
    "  --disk=N           create: disk N of ORIGINAL (0 without it); apply: disk N of\n"
    "                     IMAGE (without it, the first disk the patch matches)\n"
    "  --edited-disk=N    create: disk N of EDITED (without it, that of --disk)\n"
    "  --force            replace the output if it exists\n"
    "  --dry-run          apply: say what would be done, write nothing\n"
    "  -h, --help         show this help\n"
    "  --version          show the version\n";

// Starts each test with an original, an edited image and the patch made from the two, so that a
// test only has to add the image or the damage it is about.
class PatchRefused : public Patch {
protected:
    void SetUp() override
    {
        // The base goes first, because the files below are put into the scratch directory it
        // prepares.
        Patch::SetUp();
        put("original.d88", imagebuilder::sampleDisk().bytes());
        put("edited.d88", editedDisk().bytes());
        // A patch that can't be made is a fatal failure in SetUp, and GoogleTest then doesn't run
        // the test body. The tests can therefore rely on fix.d88patch being there.
        ASSERT_TRUE(create());
    }
};

// ---- Dumps that don't take the patch ----

TEST_F(PatchRefused, ADumpWhoseFilesDifferIsRefusedWithTheFirstOne)
{
    // The content of file 001 in the sample disk. Its CRC-32 is the one the patch is expected to
    // hold for that file.
    const Bytes sample001 = imagebuilder::sampleFiles()[0].content;
    Disk other001 = otherDump();
    // The expected messages use the bytes placeFile returns, not the text handed to it, for the
    // CRC-32 here and for the length of file 003 below.
    const Bytes new001 = imagebuilder::placeFile(other001, {0x01}, repeated("ANOTHER README ", 254));
    Disk longer003 = otherDump();
    const Bytes new003 = imagebuilder::placeFile(longer003, {0x03, 0x2A}, repeated("10 REM\r\n", 2500));
    Disk no001 = imagebuilder::sampleDisk();
    // With its cluster zeroed, file 001 is gone from the disk, which has to be reported as a
    // missing file and not as one whose bytes differ.
    imagebuilder::setCluster(no001, 0x01, Bytes(2048, 0));
    const Bytes empty = imagebuilder::formattedDisk(80).bytes();
    Bytes zip(30000, 0x5A);
    // The length is given because the signature contains zero bytes: without it the string would
    // end after five characters instead of ten. Only these first bytes make the buffer look like a
    // zip archive; the rest is filler.
    const std::string signature("PK\x03\x04\x14\0\0\0\x08\0", 10);
    std::copy(signature.begin(), signature.end(), zip.begin());
    // Four of the cases below end in this same refusal. They differ in how the disk is chosen and
    // in whether a line about that choice comes before it.
    const std::string length003 = "003: refused: it is " + d88::withCommas(new003.size()) +
                                  " bytes long, the patch was made for 2,300\n";
    struct Case {
        const char* what;
        Bytes image;
        std::vector<std::string> options;
        std::string err;
    };
    // In the set of three, no disk is named, so the tool reports on the closest one and says which
    // it is: disk 1, between two empty disks. With --disk=1 the choice is the user's, so that line
    // is missing, and disk 0, which is the unchanged sample, must not be taken instead. Disks
    // count from 0, so an image with one disk has no disk 1. The last two cases fail before any
    // file is compared and don't end in "nothing written".
    const std::vector<Case> cases = {
        {"the same length, other bytes", other001.bytes(), {},
         "001: refused: its bytes differ from those the patch was made for (CRC-32 " + hex8(crcOf(new001)) +
             ", the patch's " + hex8(crcOf(sample001)) + ")\nd88patch: nothing written\n"},
        {"another length", longer003.bytes(), {}, length003 + "d88patch: nothing written\n"},
        {"the same, in a dry run", longer003.bytes(), {"--dry-run"}, length003 + "d88patch: nothing written\n"},
        {"no such file", no001.bytes(), {}, "001: refused: there is no file under this number\nd88patch: nothing written\n"},
        {"patched already", editedDisk().bytes(), {}, "d88patch: the image already has this patch\nd88patch: nothing written\n"},
        {"a set whose closest disk differs", imagebuilder::concat({empty, longer003.bytes(), empty}), {},
         "d88patch: disk 1 doesn't take the patch\n" + length003 + "d88patch: nothing written\n"},
        {"the disk named differs", imagebuilder::concat({imagebuilder::sampleDisk().bytes(), longer003.bytes()}),
         {"--disk=1"}, length003 + "d88patch: nothing written\n"},
        {"no D88 image", zip, {}, "d88patch: not a D88 image: a zip archive\n"},
        {"no such disk", other001.bytes(), {"--disk=1"}, "d88patch: 'image.d88' has no disk 1 (it has 1)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replaces the image of the case before it under the same name, so the command
        // line stays the same apart from the options.
        put("image.d88", c.image);
        std::vector<std::string> args = {"apply", "image.d88", "fix.d88patch", "-o", "out.d88"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        expectRun(args, c.err, 1, {"image.d88", "fix.d88patch"});
        EXPECT_FALSE(fs::exists(work() / "out.d88"));
    }
}

// Starts from the good patch and spoils one thing at a time. Where the CRC-32 is made to fit
// again, the complaint has to come from the check the case is named after.
TEST_F(PatchRefused, DamagedPatchFiles)
{
    // Each kind of damage in one line, before the image is read.
    put("image.d88", imagebuilder::sampleDisk().bytes());
    const Bytes good = contents("fix.d88patch");
    Bytes flipped = good;
    // One bit is turned in the middle and the CRC-32 is left as it was, so here the mismatch
    // itself is what must be reported.
    flipped[good.size() / 2] ^= 0x40;
    Bytes later = good;
    // The byte at offset 8 is the patch version, as the "patch version 2" of the expected message
    // shows.
    later[8] = 2;
    fixCrc(later);
    Bytes large = good;
    // One byte more than the largest body allowed, so that the limit itself is tested and not just
    // some huge number.
    const uint32_t most = d88::kMostPatchBody + 1;
    // The body's length is stored in the four bytes from offset 9, lowest byte first. With the
    // 33,554,432 of the message as the limit, the length is 0x02000001 and the bytes become 01 00
    // 00 02. The patch itself doesn't grow: the claimed length alone must be enough for a refusal.
    for (size_t k = 0; k < 4; ++k)
        large[9 + k] = static_cast<uint8_t>(most >> (8 * k));
    fixCrc(large);
    Bytes longer = good;
    longer[9] = static_cast<uint8_t>(longer[9] + 1);  // the body is a byte shorter than it says
    fixCrc(longer);
    struct Case {
        const char* what;
        Bytes patch;
        std::string reason;
    };
    // The patch that is cut short keeps offsets 0 to 11, so it ends one byte before the end of the
    // length field at offsets 9 to 12.
    const std::vector<Case> cases = {
        {"not a patch", repeated("a text file\n", 300), "it is not a patch file of d88patch"},
        {"cut short", Bytes(good.begin(), good.begin() + 12), "it is cut short"},
        {"a byte changed", flipped, "it is damaged: its CRC-32 doesn't match its bytes"},
        {"a later version", later, "it was made by a later version of d88patch (patch version 2)"},
        {"too large a body", large, "its body would be larger than 33,554,432 bytes"},
        {"a body that doesn't read", longer, "its body is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("bad.d88patch", c.patch);
        expectRun({"apply", "image.d88", "bad.d88patch", "-o", "out.d88"},
                  "d88patch: can't use the patch 'bad.d88patch': " + c.reason + "\n", 1, {"image.d88", "bad.d88patch"});
        EXPECT_FALSE(fs::exists(work() / "out.d88"));
    }
    // A directory in the place of the patch is turned down for what it is, with another message
    // than that for a file with bad contents.
    fs::create_directories(work() / "patches");
    expectRun({"apply", "image.d88", "patches", "-o", "out.d88"}, "d88patch: can't read 'patches': not a file\n", 1,
              {"image.d88"});
}

// ---- The output ----

TEST_F(PatchRefused, TheOutput)
{
    put("image.d88", imagebuilder::sampleDisk().bytes());
    // These stay in place through the whole test and are handed to expectRun with each refusal as
    // the files the run started from.
    const std::vector<std::string> inputs = {"original.d88", "edited.d88", "image.d88", "fix.d88patch"};
    // Never an input, however it is spelt.
    expectRun({"apply", "image.d88", "fix.d88patch", "-o", "./image.d88"},
              "d88patch: './image.d88' is the image itself: it is never written\n", 1, inputs);
    // From here on the refused runs have --force, which allows replacing an existing output but
    // never one of the run's own inputs.
    expectRun({"apply", "image.d88", "fix.d88patch", "-o", "fix.d88patch", "--force"},
              "d88patch: 'fix.d88patch' is an input: it is never written\n", 1, inputs);
    expectRun({"create", "original.d88", "edited.d88", "-o", "original.d88", "--force"},
              "d88patch: 'original.d88' is an input: it is never written\n", 1, inputs);
    expectRun({"create", "original.d88", "edited.d88", "-o", "edited.d88", "--force"},
              "d88patch: 'edited.d88' is an input: it is never written\n", 1, inputs);
    // Not one that exists, without --force.
    expectRun({"create", "original.d88", "edited.d88", "-o", "fix.d88patch"},
              "d88patch: 'fix.d88patch' exists (--force replaces it)\n", 1, inputs);
    // Five bytes no run would produce, so the check after the refused run can tell an untouched
    // output from one that was truncated or rewritten.
    put("out.d88", Bytes(5, 0x55));
    expectRun({"apply", "image.d88", "fix.d88patch", "-o", "out.d88"},
              "d88patch: 'out.d88' exists (--force replaces it)\n", 1, inputs);
    EXPECT_EQ(contents("out.d88"), Bytes(5, 0x55));
    // --dry-run says the plan and writes nothing; --force replaces; the
    // options may come before the command.
    fs::remove(work() / "out.d88");
    const Result dry = run({"--dry-run", "apply", "image.d88", "fix.d88patch", "-o", "out.d88"});
    EXPECT_EQ(dry.status, 0);
    // Takes all that comes before the closing line as the plan. If that line is missing, rfind
    // finds nothing, the plan becomes the whole text, and the comparison below fails because it
    // adds the line again.
    const std::string plan = dry.err.substr(0, dry.err.rfind(text("d88patch: would write")));
    EXPECT_EQ(dry.err, plan + text("d88patch: would write 'out.d88' (--dry-run: nothing written)\n"));
    // Needed because the comparison above would also hold for a dry run that printed its closing
    // line and no plan at all.
    EXPECT_NE(plan, "");
    EXPECT_FALSE(fs::exists(work() / "out.d88"));
    put("out.d88", Bytes(5, 0x55));
    const Result forced = run({"-o", "out.d88", "--force", "apply", "image.d88", "fix.d88patch"});
    // A real run has to print the very plan the dry run printed; only the closing line may differ.
    EXPECT_EQ(forced.err, plan + text("d88patch: wrote 'out.d88'\n"));
    EXPECT_EQ(forced.status, 0);
    // The new image is as long as the one it was made from.
    EXPECT_EQ(contents("out.d88").size(), contents("image.d88").size());
    expectNoTemporary();
}

TEST_F(PatchRefused, TheOutputThroughALinkOrNoRegularFile)
{
    // An input is found whatever path leads to it (a hard link, a symbolic
    // one); a FIFO, a device or a directory is refused at once, with or
    // without --force, never opened.
    put("image.d88", imagebuilder::sampleDisk().bytes());
    const std::vector<std::string> inputs = {"original.d88", "edited.d88", "image.d88", "fix.d88patch"};
    // Both names now lead to the same file and neither is a link to the other, so comparing paths,
    // even resolved ones, wouldn't show that the output is an input.
    fs::create_hard_link(work() / "edited.d88", work() / "same.d88");
    expectRun({"create", "original.d88", "edited.d88", "-o", "same.d88", "--force"},
              "d88patch: 'same.d88' is an input: it is never written\n", 1, inputs);
    // A plain return and not a skip, since the hard link has been checked by now and that result
    // should count.
    if (e2e::toolCommand().windows)
        return;  // a symbolic link needs privileges, and there is no FIFO or device at a path
    // The target is relative and is resolved from the link's own directory, so it leads to the
    // patch in the work directory.
    fs::create_symlink("fix.d88patch", work() / "link.d88");
    expectRun({"apply", "image.d88", "fix.d88patch", "-o", "link.d88", "--force"},
              "d88patch: 'link.d88' is an input: it is never written\n", 1, inputs);
    // Nothing ever reads from this FIFO. A tool that opened it for writing in the usual blocking
    // way would hang there.
    ASSERT_EQ(mkfifo((work() / "pipe").c_str(), 0644), 0);
    fs::create_directory(work() / "dir");
    struct Case {
        const char* command;
        const char* output;
        bool force;
    };
    const Case cases[] = {
        {"create", "pipe", false}, {"create", "pipe", true}, {"apply", "pipe", false},
        {"apply", "pipe", true},   {"apply", "/dev/null", true}, {"create", "dir", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.output + (c.force ? " --force" : ""));
        std::vector<std::string> args = std::strcmp(c.command, "apply") == 0
                                            ? std::vector<std::string>{"apply", "image.d88", "fix.d88patch"}
                                            : std::vector<std::string>{"create", "original.d88", "edited.d88"};
        args.insert(args.end(), {"-o", c.output});
        if (c.force)
            args.push_back("--force");
        const std::string err = "d88patch: '" + std::string(c.output) + "' is not a regular file: it is never written\n";
        // A run that hangs on the FIFO is killed at the harness's time limit and marked as timed
        // out, so this tells a hang from a wrong message.
        EXPECT_FALSE(expectRun(args, err, 1, inputs).timedOut);
    }
    // Even --force must not have put a regular file in the FIFO's place.
    EXPECT_TRUE(fs::is_fifo(work() / "pipe"));
}

TEST_F(PatchRefused, OfTwoWritersOneWritesAndAKillLeavesNothing)
{
    // Another run writes the patch file or the new image between this run's
    // look and its naming of it (made to happen: it runs to its end just
    // before that): one says it wrote, the other that the output appeared,
    // and the output is the first one's. A run ended by a signal while it
    // writes leaves the output as it was and no temporary file.
    const char* why = e2e::noPreload(D88_WRITE_SHIM);
    if (why != nullptr)
        GTEST_SKIP() << why;
    put("image.d88", imagebuilder::sampleDisk().bytes());
    const std::vector<std::string> inputs = {"original.d88", "edited.d88", "image.d88", "fix.d88patch"};
    const Bytes patch = contents("fix.d88patch");
    // An undisturbed run of each command gives the texts and the image that the raced runs are
    // compared with.
    const Result plain = run({"apply", "image.d88", "fix.d88patch", "-o", "plain.d88"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string plan = plain.err.substr(0, plain.err.rfind(text("d88patch: wrote")));
    const Result made = run({"create", "original.d88", "edited.d88", "-o", "plain.d88patch"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string holds = made.err.substr(0, made.err.rfind(text("d88patch: wrote")));
    // Goes through both ways of writing the output: with an unnamed temporary file and, with those
    // turned off in the tool's environment, with a named one.
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        const e2e::RunOptions race = e2e::atWriteMoment(D88_WRITE_SHIM, {"D88_RACE=1"}, unnamed);
        // Both runs write to the same standard error. Each has printed what the patch holds before
        // the other run gets to its end, so that text comes twice, then the winner's line, then
        // the loser's. The status is that of the run started here, which loses.
        expectRun({"create", "original.d88", "edited.d88", "-o", "new.d88patch"},
                  holds + holds +
                      text("d88patch: wrote 'new.d88patch'\nd88patch: 'new.d88patch' appeared meanwhile; nothing written\n"),
                  1, inputs, race);
        // The same two images give the same patch byte for byte, so the patch from SetUp can stand
        // for the winner's output.
        EXPECT_EQ(contents("new.d88patch"), patch);
        expectRun({"apply", "image.d88", "fix.d88patch", "-o", "out.d88"},
                  plan + plan + text("d88patch: wrote 'out.d88'\nd88patch: 'out.d88' appeared meanwhile; nothing written\n"),
                  1, inputs, race);
        EXPECT_TRUE(contents("out.d88") == contents("plain.d88"));
        // Both outputs have to go before the second pass, or its runs would be refused at once
        // because the output exists and never get as far as the race.
        fs::remove(work() / "new.d88patch");
        fs::remove(work() / "out.d88");
    }
    // The killed runs get outputs that exist already, and --force with them, so a half-done
    // replacement would show.
    put("out.d88", Bytes(5, 0x55));
    put("new.d88patch", Bytes(5, 0x55));
    // Taken after the last file is put in place. From here on no run may add or remove a name, so
    // one listing serves all four cases.
    const std::set<std::string> names = e2e::namesIn(work());
    struct Case {
        const char* command;
        int signal;
        const char* at;
        bool unnamed;
    };
    // SIGKILL can't be caught, so a tool killed by it has no chance to clean up; it is paired with
    // unnamed files, which vanish with the process. SIGTERM and SIGHUP can be handled, so they are
    // paired with named files, which the tool has to remove itself.
    const Case cases[] = {
        {"create", SIGTERM, "fsync:1", false},
        {"create", SIGKILL, "fwrite:1", true},
        {"apply", SIGHUP, "fwrite:2", false},
        {"apply", SIGKILL, "fsync:1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + ", " + strsignal(c.signal) + " at " + c.at);
        const bool create = std::strcmp(c.command, "create") == 0;
        const std::vector<std::string> args =
            create ? std::vector<std::string>{"create", "original.d88", "edited.d88", "-o", "new.d88patch", "--force"}
                   : std::vector<std::string>{"apply", "image.d88", "fix.d88patch", "-o", "out.d88", "--force"};
        const Result result = run(args, e2e::atWriteMoment(D88_WRITE_SHIM,
                                                           {"D88_SIGNAL=" + std::to_string(c.signal),
                                                            std::string("D88_SIGNAL_AT=") + c.at},
                                                           c.unnamed));
        // The run must end by the signal itself. A tool that caught it, cleaned up and then left
        // with an ordinary exit status would give 0 here and fail.
        EXPECT_EQ(result.signal, c.signal) << result.err;
        EXPECT_EQ(e2e::namesIn(work()), names);
        EXPECT_EQ(contents(create ? "new.d88patch" : "out.d88"), Bytes(5, 0x55));
    }
}

// Compares the directory's names before and after a write that breaks off, so a leftover under any
// name is noticed, not just one called out.d88.
TEST_F(PatchRefused, AWriteThatFailsLeavesNothing)
{
    // The new image can't be written whole (a file-size limit, as a full
    // disk would): no output, no temporary file; a named one too, where the
    // file system has no unnamed files.
    if (e2e::toolCommand().windows)
        GTEST_SKIP() << "a file-size limit can't be set for a Windows program";
    put("image.d88", imagebuilder::sampleDisk().bytes());
    const std::vector<std::string> inputs = {"original.d88", "edited.d88", "image.d88", "fix.d88patch"};
    const Result plain = run({"apply", "image.d88", "fix.d88patch", "-o", "plain.d88"});
    const std::string plan = plain.err.substr(0, plain.err.rfind(text("d88patch: wrote")));
    // "File too large" is the C library's text for EFBIG. The harness runs the tool in the C
    // locale, so the words don't depend on the developer's language.
    const std::string failed = text("d88patch: can't write: File too large; nothing written\n");
    const std::set<std::string> names = e2e::namesIn(work());
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        // Only the pass with named files needs the preloaded library. The other one still runs
        // where nothing can be preloaded, so the test isn't skipped as a whole.
        if (!unnamed && e2e::noPreload(D88_WRITE_SHIM) != nullptr)
            continue;
        e2e::RunOptions limit = unnamed ? e2e::RunOptions() : e2e::atWriteMoment(D88_WRITE_SHIM, {}, false);
        // The limit covers every file the tool writes, the one that catches its standard error
        // too; the few lines of the plan stay far below it, while the image doesn't fit.
        limit.fileSizeLimit = 100000;
        expectRun({"apply", "image.d88", "fix.d88patch", "-o", "out.d88"}, plan + failed, 1, inputs, limit);
        EXPECT_EQ(e2e::namesIn(work()), names);
    }
}

// ---- The command line ----

TEST_F(PatchRefused, CommandLinesThatCantBeRun)
{
    // Found before anything is opened: none of these files exists.
    struct Case {
        std::vector<std::string> args;
        std::string complaint;
    };
    // The values are chosen at the edges: -o as the last word and --output= with nothing after it
    // count as the same mistake, and an empty disk number is quoted as ''. An option that belongs
    // to the other command gets its own complaint, not the one for unknown options.
    const std::vector<Case> cases = {
        {{}, "no command given: create or apply"},
        {{"patch", "a.d88", "b.d88", "-o", "c"}, "unknown command 'patch': create or apply"},
        {{"apply"}, "no image given"},
        {{"apply", "a.d88"}, "no patch given"},
        {{"create", "a.d88", "-o", "c"}, "no edited image given"},
        {{"apply", "a.d88", "b.d88patch"}, "no output given"},
        {{"apply", "a.d88", "b.d88patch", "-o"}, "-o takes the name of the output"},
        {{"apply", "a.d88", "b.d88patch", "--output="}, "-o takes the name of the output"},
        {{"apply", "a.d88", "b.d88patch", "x", "-o", "c"}, "'x' is one operand too many"},
        {{"apply", "a.d88", "b.d88patch", "-o", "c", "--disk=one"}, "--disk takes a disk number, not 'one'"},
        {{"create", "a.d88", "b.d88", "-o", "c", "--edited-disk="}, "--edited-disk takes a disk number, not ''"},
        {{"create", "a.d88", "b.d88", "-o", "c", "--dry-run"}, "--dry-run is for apply only"},
        {{"apply", "a.d88", "b.d88patch", "-o", "c", "--edited-disk=1"}, "--edited-disk is for create only"},
        {{"apply", "a.d88", "b.d88patch", "-o", "c", "--verbose"}, "unknown option '--verbose'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.complaint);
        const Result result = run(c.args);
        // The usage text goes to standard error here, so a script reading the tool's output
        // doesn't take it for a result.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, text("d88patch: " + c.complaint + "\n" + kUsage));
        EXPECT_EQ(result.status, 2);
        EXPECT_FALSE(fs::exists(work() / "c"));
    }
    // No image or patch is given, yet the status is 0: a request for help is answered before
    // missing operands are complained about.
    const Result help = run({"apply", "--help"});
    EXPECT_EQ(help.out, text(kUsage));
    EXPECT_EQ(help.status, 0);
    const Result version = run({"--version"});
    EXPECT_EQ(version.out, text("d88patch " D88_VERSION "\n"));
    EXPECT_EQ(version.status, 0);
}

}  // namespace
