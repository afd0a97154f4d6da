// End-to-end tests of d88info: the verdict on the layout d88extract reads.

#include "d88info_e2e.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace infoe2e;

namespace {

// ---- The layout d88extract reads ----

// The "layout:" line of each disk in a text report.
std::vector<std::string> layoutLines(const std::string& out)
{
    std::vector<std::string> found;
    for (const std::string& line : lines(out))
        if (line.rfind("  layout: ", 0) == 0)
            found.push_back(line.substr(10));
    return found;
}

TEST_F(Info, LayoutVerdicts)
{
    Disk partly = imagebuilder::formattedDisk(80);
    partly.tracks.erase(30);
    partly.tracks[40].resize(8);
    partly.tracks[41][3].data.resize(128);  // found, but not whole
    struct Case {
        std::string name;
        Bytes image;
        std::string layout;
    };
    std::vector<Case> cases = {
        {"sample", sampleImage(), "fits"},
        {"partly", partly.bytes(), "fits partly: track 30 not found; track 40 lacks R 9-16; track 41 lacks R 4"},
        {"two tracks", imagebuilder::formattedDisk(2).bytes(), "does not fit: tracks 2 to 79 are missing"},
    };
    const std::map<std::string, std::string> reasons = {
        {"2hd-1024", "tracks hold 8 sectors of 1,024 bytes (2HD)"},
        {"numbered-0-15", "sectors are numbered 0 to 15"},
        {"26-sectors", "26 sectors per track"},
        {"single-sided", "the disk is single-sided"},
        {"fm-128", "tracks hold 16 sectors of 128 bytes (2D)"},
    };
    for (const imagebuilder::NamedDisk& other : imagebuilder::otherLayouts())
        cases.push_back({other.name, other.disk.bytes(), "does not fit: " + reasons.at(other.name)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result text = info(c.image, {});
        EXPECT_EQ(text.status, 0);
        EXPECT_EQ(layoutLines(text.out), std::vector<std::string>{c.layout});
        const Result json = info(c.image, {"--json"});
        const std::string verdict = c.layout.substr(0, c.layout.find(':'));
        const std::string reason = verdict == c.layout ? "" : c.layout.substr(c.layout.find(": ") + 2);
        const std::string expected =
            "\"layout\": {\"verdict\": \"" +
            std::string(verdict == "fits" ? "fits" : verdict == "fits partly" ? "partly" : "no") +
            "\", \"reason\": \"" + reason + "\", \"single_sided\": " +
            (c.name == "single-sided" ? "true" : "false") + "}";
        EXPECT_NE(json.out.find(expected), std::string::npos) << expected << "\n"
            << json.out.substr(0, 600);
    }
}

TEST_F(Info, SingleSidedDisksAreNotFlagged)
{
    // Cylinder k in entry k with H 0: every track follows that rule, so none
    // is flagged. A disk that follows neither rule still is.
    const Result single = info(imagebuilder::layoutDisk(40, 16, 1, 1, true).bytes(), {});
    EXPECT_EQ(single.out.find("C/H differ"), std::string::npos);
    Disk neither = imagebuilder::layoutDisk(40, 16, 1, 1, true);
    neither.tracks[7][0].h = 1;
    const Result flagged = info(neither.bytes(), {});
    const std::vector<std::string> out = lines(flagged.out);
    size_t count = 0;
    for (const std::string& line : out)
        count += line.find("! C/H differ from the track") != std::string::npos ? 1 : 0;
    EXPECT_EQ(count, 39u);  // every track but track 0, whose C 0 H 0 follows both rules
    EXPECT_EQ(layoutLines(flagged.out), std::vector<std::string>{"does not fit: the disk is single-sided"});
}

}  // namespace
