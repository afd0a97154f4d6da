// new_file_test.cpp -- unit tests of the new file the tools write: nothing
// under its final name until it is kept, nothing replaced unless asked,
// nothing left when it is not kept; and the outputs a run refuses.

#include "common/new_file.h"
#include "d88/words.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tool::NewFile;

namespace {

// A directory of the case's own, removed at the end.
class NewFileTest : public ::testing::Test {
protected:
    // Clears what a run that stopped midway may have left, as names() must start from an empty
    // directory. The directory is named after the running test, so the tests of this fixture don't
    // disturb each other.
    void SetUp() override
    {
        directory_ = fs::current_path() /
                     ("new-file-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(directory_);
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }

    fs::path at(const std::string& name) const { return directory_ / name; }

    void put(const std::string& name, const std::string& text) const
    {
        std::ofstream(at(name), std::ios::binary) << text;
    }

    std::string read(const std::string& name) const
    {
        std::ifstream in(at(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Bare file names of whatever the directory holds, a temporary included, so comparing with an
    // exact set also shows that no unfinished file stayed behind.
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory_))
            found.insert(entry.path().filename().string());
        return found;
    }

    // A new file for `name` holding text, not yet kept.
    void write(NewFile& file, const std::string& name, const std::string& text) const
    {
        // A failed ASSERT leaves this helper alone, not the test that called it, which goes on;
        // the failure is still recorded.
        ASSERT_TRUE(file.create(at(name), "test")) << std::strerror(errno);
        ASSERT_NE(file.stream(), nullptr);
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file.stream()), text.size());
    }

private:
    fs::path directory_;
};

TEST_F(NewFileTest, NothingUnderTheFinalNameUntilKept)
{
    NewFile file;
    write(file, "out", "whole");
    EXPECT_FALSE(fs::exists(at("out")));
    // The text may still be in the stream's buffer, and the second stream below reads the file
    // itself, so without the flush it could find nothing.
    ASSERT_EQ(std::fflush(file.stream()), 0);
    std::ifstream back(file.readPath(), std::ios::binary);  // read back before it is kept
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), std::istreambuf_iterator<char>()), "whole");
    std::string reason;
    EXPECT_EQ(file.keep(false, &reason), NewFile::Kept::Lasting) << reason;
    EXPECT_EQ(read("out"), "whole");
    EXPECT_EQ(names(), std::set<std::string>{"out"});
    EXPECT_EQ(file.stream(), nullptr);
}

TEST_F(NewFileTest, ReplacedOnlyWhenAsked)
{
    // Anything at the final name counts, a link to nowhere too; what is
    // there is left as it was, and the new file is gone.
    put("out", "old");
    // fs::exists follows a link and would call this one absent, so the case shows that keep()
    // looks at the name itself. For the same reason the check after the loop is is_symlink().
    fs::create_symlink("nowhere", at("link"));
    for (const char* name : {"out", "link"}) {
        SCOPED_TRACE(name);
        NewFile file;
        write(file, name, "new");
        std::string reason;
        EXPECT_EQ(file.keep(false, &reason), NewFile::Kept::Exists);
        // The file object is still alive here, so it is keep() that removed the temporary, not the
        // destructor.
        EXPECT_EQ(names(), (std::set<std::string>{"link", "out"}));
    }
    EXPECT_EQ(read("out"), "old");
    EXPECT_TRUE(fs::is_symlink(at("link")));
    NewFile file;
    write(file, "out", "new");
    std::string reason;
    EXPECT_EQ(file.keep(true, &reason), NewFile::Kept::Lasting) << reason;
    EXPECT_EQ(read("out"), "new");
    EXPECT_EQ(names(), (std::set<std::string>{"link", "out"}));
}

TEST_F(NewFileTest, KeptUnsyncedReplacingOrNot)
{
    // Not synced, as a run's many files are: the same names, whole, whether
    // something was at the final name or not, and nothing else.
    put("old", "old");
    for (const char* name : {"old", "new"}) {
        SCOPED_TRACE(name);
        NewFile file;
        write(file, name, std::string("whole ") + name);
        std::string reason;
        EXPECT_EQ(file.keep(true, &reason, false), NewFile::Kept::Lasting) << reason;
        EXPECT_EQ(read(name), std::string("whole ") + name);
    }
    EXPECT_EQ(names(), (std::set<std::string>{"new", "old"}));
}

TEST_F(NewFileTest, NotKeptLeavesNothing)
{
    put("out", "old");
    {
        NewFile file;
        write(file, "out", "dropped by the destructor");
    }
    {
        NewFile file;
        write(file, "out", "discarded");
        file.discard();
        EXPECT_EQ(file.stream(), nullptr);
        std::string reason;
        EXPECT_EQ(file.keep(true, &reason), NewFile::Kept::No);  // nothing left to keep
    }
    EXPECT_EQ(read("out"), "old");
    EXPECT_EQ(names(), std::set<std::string>{"out"});
}

TEST_F(NewFileTest, ADirectoryThatIsNotThereMakesNone)
{
    NewFile file;
    // Cleared so that the ENOENT below comes from create() and not from an earlier call.
    errno = 0;
    EXPECT_FALSE(file.create(at("missing/out"), "test"));
    EXPECT_EQ(errno, ENOENT);
    // rfind from position 0 tests for a prefix: the final name, a dot, the tag given to create()
    // and a dash. The name is set even though create() failed, so a message can give it.
    EXPECT_EQ(file.name().filename().string().rfind("out.test-", 0), 0u) << file.name();
    EXPECT_EQ(file.stream(), nullptr);
}

TEST_F(NewFileTest, OutputRefusals)
{
    const d88::Words words(d88::Language::English);
    put("image", "i");
    put("file", "f");
    put("other", "o");
    // A second name of the same file, which comparing paths would not find.
    fs::create_hard_link(at("file"), at("same"));
    fs::create_symlink("image", at("link"));
    fs::create_symlink("nowhere", at("dangling"));
    // Opening a pipe for writing normally waits for a reader, and there is none here, so a check
    // that did so would hang the test.
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0644), 0);
    fs::create_symlink("pipe", at("to-pipe"));
    fs::create_directory(at("dir"));
    const std::vector<fs::path> inputs = {at("image"), at("file")};
    struct Case {
        const char* output;
        bool force;
        // Whether the first input is spoken of as the image. It changes the wording for that input
        // alone: "same", the second input, is refused as an input even when this is true.
        bool firstIsImage;
        std::string refusal;  // after the output's path
    };
    // The rows fix the order of the checks: an input or something not a regular file is refused
    // even with force, and "pipe" without force gets the reason that force could not cure. A
    // dangling link counts as existing, yet force may replace it.
    const Case cases[] = {
        {"image", true, true, "' is the image itself: it is never written"},
        {"link", true, true, "' is the image itself: it is never written"},
        {"link", true, false, "' is an input: it is never written"},
        {"same", true, true, "' is an input: it is never written"},
        {"pipe", false, true, "' is not a regular file: it is never written"},
        {"pipe", true, true, "' is not a regular file: it is never written"},
        {"to-pipe", true, true, "' is not a regular file: it is never written"},
        {"dir", true, true, "' is not a regular file: it is never written"},
        {"other", false, true, "' exists (--force replaces it)"},
        {"dangling", false, true, "' exists (--force replaces it)"},
        {"other", true, true, ""},
        {"dangling", true, true, ""},
        {"new", false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + (c.force ? " --force" : ""));
        // The row's text starts with the closing quote of the path; an empty one means that the
        // whole result must be empty.
        const std::string expected = c.refusal.empty() ? "" : "'" + at(c.output).u8string() + c.refusal;
        EXPECT_EQ(tool::outputRefusal(at(c.output), c.force, inputs, words, c.firstIsImage), expected);
    }
}

}  // namespace
