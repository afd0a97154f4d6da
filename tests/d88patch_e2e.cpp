// End-to-end tests of d88patch: each case runs the tool in a scratch
// directory of its own and compares what it says, its exit status, and what
// it writes. Here: a patch made from one dump applies to other dumps of the
// same disk and gives the same files; what it says it holds; whole-image
// patches as the edited image. What is refused, the command line and the
// output, and the Japanese lines lie beside it (d88patch_e2e_*.cpp),
// sources of the same executable.
//
//     d88patch-e2e [gtest options] COMMAND...

#include "d88patch_e2e.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace patche2e;

namespace {

// ---- One patch, every dump ----

TEST_F(Patch, OnePatchGivesTheSameFilesOnEveryDump)
{
    // The patch of the translation, made on the sample, applied to the
    // sample itself and to other dumps: the translated files come out as
    // the edited image has them, and every other file as the dump had it.
    const Disk original = imagebuilder::sampleDisk();
    const Disk edited = editedDisk();
    const Disk other = otherDump();
    const Bytes empty = imagebuilder::formattedDisk(80).bytes();
    put("original.d88", original.bytes());
    put("edited.d88", edited.bytes());
    ASSERT_TRUE(create());
    const Tree translated = filesOf("edited.d88");
    struct Case {
        const char* what;
        Bytes image;
        std::vector<std::string> options;
        int disk;         // the disk patched
        std::string said; // before the plan's lines
    };
    const Case cases[] = {
        {"the dump it was made from", original.bytes(), {}, 0, ""},
        {"another header and save", otherDump({}).bytes(), {}, 0, ""},
        {"sectors interleaved", otherDump({true, false, 0}).bytes(), {}, 0, ""},
        {"tracks last first", otherDump({false, true, 0}).bytes(), {}, 0, ""},
        {"bytes between tracks", otherDump({false, false, 100}).bytes(), {}, 0, ""},
        {"all of these", other.bytes(), {}, 0, ""},
        {"side 0 then side 1", imagebuilder::sideBySide(otherDump({})).bytes(), {}, 0, ""},
        {"disk 2 of a set, found by its files", imagebuilder::concat({empty, original.bytes(), other.bytes()}), {}, 1,
         "d88patch: disk 1 takes the patch\n"},
        {"disk 2 of a set, named", imagebuilder::concat({empty, original.bytes(), other.bytes()}), {"--disk=2"}, 2,
         ""},  // only the disk named was looked at
    };
    // The plan's lines are d88insert's for the same files with --allocate,
    // the same on every dump: they follow the chains.
    fs::create_directories(work() / "FILE");
    for (const char* name : {"001", "003", "008"})
        put(std::string("FILE/") + name, *translated.at(name));
    const Result inserted = runCommand({D88INSERT_COMMAND}, {"original.d88", "unused.d88", "--dry-run", "--allocate", "FILE"});
    ASSERT_EQ(inserted.status, 0) << inserted.err;
    const std::string lines = inserted.err.substr(0, inserted.err.find("d88insert: would write"));
    EXPECT_EQ(lines, "001: 254 bytes into 1 cluster\n003: 3,068 bytes into 2 clusters\n"
                     "008: 5,114 bytes into 3 clusters; took free clusters 27 28\n");
    fs::remove_all(work() / "FILE");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("image.d88", c.image);
        const Tree before = filesOf("image.d88", c.disk);
        std::vector<std::string> args = {"apply", "image.d88", "fix.d88patch", "-o", "out.d88"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        expectRun(args, c.said + lines + "d88patch: wrote 'out.d88'\n", 0, {"image.d88", "fix.d88patch"});
        Tree expected = before;
        for (const char* name : {"001", "003", "008"})
            expected[name] = translated.at(name);
        EXPECT_EQ(filesOf("out.d88", c.disk), expected) << c.what;
        fs::remove(work() / "out.d88");
    }
}

TEST_F(Patch, CreateSaysWhatThePatchHolds)
{
    // A line for each file changed, with its lengths and the size of its
    // change; the patch file read back holds those files and no others.
    put("original.d88", imagebuilder::sampleDisk().bytes());
    put("edited.d88", editedDisk().bytes());
    const Result result = run({"create", "original.d88", "edited.d88", "--output=fix.d88patch"});
    EXPECT_EQ(result.status, 0);
    const Bytes file = contents("fix.d88patch");
    const d88::PatchRead read = d88::readPatch(file.data(), file.size());
    ASSERT_EQ(read.fault, d88::PatchFault::None);
    ASSERT_EQ(read.patch.files.size(), 3u);
    const std::vector<d88::FileChange>& f = read.patch.files;
    EXPECT_EQ(f[0].number, 1);
    EXPECT_EQ(f[1].number, 3);
    EXPECT_EQ(f[2].number, 8);
    EXPECT_TRUE(read.patch.sectors.empty());
    const std::string expected = "001: 254 bytes, " + d88::withCommas(f[0].bps.size()) + " bytes of change\n" +
                                 "003: 2,300 -> " + d88::withCommas(static_cast<uint64_t>(f[1].targetLength)) +
                                 " bytes, " + d88::withCommas(f[1].bps.size()) + " bytes of change\n" +
                                 "008: 510 -> " + d88::withCommas(static_cast<uint64_t>(f[2].targetLength)) +
                                 " bytes, " + d88::withCommas(f[2].bps.size()) + " bytes of change\n" +
                                 "d88patch: wrote 'fix.d88patch'\n";
    EXPECT_EQ(result.err, text(expected));
    EXPECT_EQ(result.out, "");
    // The same two images always make the same patch, byte for byte.
    fs::remove(work() / "fix.d88patch");
    ASSERT_TRUE(create());
    EXPECT_TRUE(contents("fix.d88patch") == file);
    expectNoTemporary();
}

TEST_F(Patch, SectorsTheFilesDontReach)
{
    // A loader on track 0, translated with the files: a sector record, said
    // by create and by apply, and written into another dump where its
    // reader finds that sector.
    Disk edited = editedDisk();
    imagebuilder::findSector(edited, 0, 1)->data.assign(256, 0xC3);
    put("original.d88", imagebuilder::sampleDisk().bytes());
    put("edited.d88", edited.bytes());
    const Result made = run({"create", "original.d88", "edited.d88", "-o", "fix.d88patch"});
    EXPECT_EQ(made.status, 0);
    const std::string sector = "track 0 sector 01 (C 00 H 00 N 1): 256 bytes replaced\n";
    EXPECT_NE(made.err.find(text("008: 510 -> ")), std::string::npos);
    EXPECT_EQ(made.err.substr(made.err.find(text(sector))), text(sector + "d88patch: wrote 'fix.d88patch'\n"));
    const Disk other = otherDump();
    put("image.d88", other.bytes());
    const Result applied = run({"apply", "image.d88", "fix.d88patch", "-o", "out.d88"});
    EXPECT_EQ(applied.status, 0);
    EXPECT_EQ(applied.err.substr(applied.err.find(text(sector))), text(sector + "d88patch: wrote 'out.d88'\n"));
    // The sector as the reader finds it in the new image, and every other
    // sector of track 0 as the dump had it.
    d88::D88Image image;
    ASSERT_TRUE(image.open((work() / "out.d88").string().c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    for (const imagebuilder::Sector& record : other.tracks.at(0)) {
        SCOPED_TRACE(record.r);
        Bytes data(256);
        ASSERT_EQ(image.readSector(0, record.c, record.h, record.r, record.n, data.data(), 256), 256);
        EXPECT_EQ(data, record.r == 1 ? Bytes(256, 0xC3) : record.data);
    }
    EXPECT_EQ(filesOf("out.d88").at("001"), filesOf("edited.d88").at("001"));
}

TEST_F(Patch, WhatMakesNoPatch)
{
    // Two images that don't differ, a file added, no such disk: no patch,
    // a line that says why, and nothing written.
    Disk added = imagebuilder::sampleDisk();
    imagebuilder::placeFile(added, {0x0A}, repeated("A NEW FILE ", 500));
    put("original.d88", imagebuilder::sampleDisk().bytes());
    struct Case {
        const char* what;
        Bytes edited;
        std::vector<std::string> options;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"the same", imagebuilder::sampleDisk().bytes(), {},
         "d88patch: no file and no sector differs: there is nothing to patch\n"},
        {"a file added", added.bytes(), {},
         "00A: it is on the edited disk and not on the original one (a patch changes files, it adds none)\n"},
        {"no such disk", imagebuilder::sampleDisk().bytes(), {"--edited-disk=1"},
         "d88patch: 'edited.d88' has no disk 1 (it has 1)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("edited.d88", c.edited);
        std::vector<std::string> args = {"create", "original.d88", "edited.d88", "-o", "fix.d88patch"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const bool planned = c.err.rfind("d88patch: '", 0) != 0;
        expectRun(args, c.err + (planned ? "d88patch: nothing written\n" : ""), 1, {"original.d88", "edited.d88"});
        EXPECT_FALSE(fs::exists(work() / "fix.d88patch"));
    }
    expectRun({"create", "missing.d88", "edited.d88", "-o", "fix.d88patch"},
              "d88patch: can't read 'missing.d88': No such file or directory\n", 1, {"edited.d88"});
}

TEST_F(Patch, WholeImagePatchesBecomeTheSamePatch)
{
    // An IPS and a BPS patch of the whole sample, made for it, given as the
    // edited image: the same patch as the edited image's, byte for byte.
    const Bytes original = imagebuilder::sampleDisk().bytes();
    const Bytes edited = editedDisk().bytes();
    put("original.d88", original);
    put("edited.d88", edited);
    ASSERT_TRUE(create());
    const Bytes fromImage = contents("fix.d88patch");
    put("whole.ips", imagebuilder::ipsOf(original, edited));
    put("whole.bps", d88::makeBps(original, edited));
    for (const char* whole : {"whole.ips", "whole.bps"}) {
        SCOPED_TRACE(whole);
        fs::remove(work() / "fix.d88patch");
        ASSERT_TRUE(create(whole));
        EXPECT_TRUE(contents("fix.d88patch") == fromImage);
    }
    // A BPS made for another dump (of the same length) is refused, and
    // nothing written.
    put("other.bps", d88::makeBps(otherDump({}).bytes(), edited));
    fs::remove(work() / "fix.d88patch");
    expectRun({"create", "original.d88", "other.bps", "-o", "fix.d88patch"},
              "d88patch: can't apply 'other.bps' to 'original.d88': it was made for other source bytes (their CRC-32 differs)\n", 1,
              {"original.d88", "other.bps"});
    EXPECT_FALSE(fs::exists(work() / "fix.d88patch"));
}

}  // namespace

int main(int argc, char** argv)
{
    return runE2eMain(argc, argv);
}
