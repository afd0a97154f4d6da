// End-to-end tests of d88info: its chains, map and layout verdict agree with
// what d88extract writes.

#include "d88info_e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace infoe2e;

namespace {

// ---- The chain map agrees with d88extract ----

class Agreement : public e2e::ScratchTest {
protected:
    // Runs d88info --chains and d88extract -d on image and checks that the
    // map names exactly the files written, their lengths and contents (built
    // from the clusters the map lists) and how each broken chain ended.
    void expectAgreement(const Bytes& image, const Disk& disk)
    {
        put("image.d88", image);
        const Result map = run({"image.d88", "--chains"});
        ASSERT_EQ(map.status, 0);
        const Result extraction = runCommand({D88EXTRACT_COMMAND}, {"image.d88", "-d"});
        ASSERT_EQ(extraction.status, 0);

        std::string numbers;  // the file numbers of the map, as d88extract prints them
        std::vector<std::string> breaks;  // how each broken chain ended, in order
        bool inTable = false;
        for (const std::string& line : lines(map.out)) {
            if (line == "  file  length  end                    clusters") {
                inTable = true;
                continue;
            }
            if (!inTable || line.rfind("    ", 0) != 0)
                continue;
            unsigned number = 0;
            long length = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%x %ld", &number, &length), 2) << line;
            numbers += format("%02lX ", static_cast<long>(number));
            const Bytes written = readFile(format("%03lX", static_cast<long>(number)));
            EXPECT_EQ(static_cast<long>(written.size()), length) << line;

            // The file is the data of the clusters the map lists.
            std::istringstream clusters(line.substr(38));
            std::vector<Bytes> data;
            for (std::string c; clusters >> c;)
                data.push_back(clusterOf(disk, std::stoi(c, nullptr, 16)));
            const std::string end = line.substr(16, 21);
            if (end.rfind("end mark", 0) == 0) {
                const int k = std::stoi(end.substr(9, 2), nullptr, 16) & 0x0F;
                EXPECT_EQ(written, imagebuilder::chainData(data, k)) << line;
            } else {
                EXPECT_EQ(written, imagebuilder::chainData(data, 0)) << line;
                breaks.push_back(end);
            }
        }
        EXPECT_EQ(tree({"image.d88"}).size(), numbers.size() / 3);

        // d88extract printed the same numbers, and each break it reported is
        // the end the map shows for that chain.
        std::string printed;
        size_t next = 0;
        for (const std::string& piece : lines(extraction.out)) {
            size_t i = 0;
            while (i + 3 <= piece.size() && std::isxdigit(static_cast<unsigned char>(piece[i])) &&
                   std::isxdigit(static_cast<unsigned char>(piece[i + 1])) && piece[i + 2] == ' ')
                printed += piece.substr(i, 3), i += 3;
            const size_t at = piece.find("now = ");
            if (at == std::string::npos)
                continue;
            ASSERT_LT(next, breaks.size()) << piece;
            const std::string now = piece.substr(at + 6, 2);
            const std::string to = piece.substr(at + 17, 2);
            const std::string& end = breaks[next++];
            EXPECT_NE(end.find(to == "00" ? "empty cluster " + now : now + " -> " + to),
                      std::string::npos)
                << now << " " << to << " vs " << end;
        }
        EXPECT_EQ(next, breaks.size());
        EXPECT_EQ(printed, numbers);
    }

private:
    Bytes readFile(const std::string& name) const
    {
        std::ifstream in(work() / name, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    static Bytes clusterOf(const Disk& disk, int cluster)
    {
        Disk copy = disk;
        Bytes bytes;
        const int track = imagebuilder::clusterTrack(cluster);
        const int first = imagebuilder::clusterFirstSector(cluster);
        for (int i = 0; i < 8; ++i) {
            const Sector* s = imagebuilder::findSector(copy, track, first + i);
            if (s != nullptr)
                bytes.insert(bytes.end(), s->data.begin(), s->data.end());
        }
        return bytes;
    }
};

TEST_F(Agreement, TheSample)
{
    const Disk disk = imagebuilder::sampleDisk();
    expectAgreement(disk.bytes(), disk);
}

TEST_F(Agreement, DumpsThatStoreTheTracksInAnotherOrder)
{
    // A disk of six files, dumped one side at a time (all of side 0, then
    // all of side 1) and in the order a dumper retried its tracks: the
    // chains are the files d88extract writes.
    Disk disk = imagebuilder::formattedDisk(80);
    imagebuilder::placeFile(disk, {0x01}, Bytes(200, 'A'));
    imagebuilder::placeFile(disk, {0x02, 0x2C}, Bytes(3000, 'B'));
    imagebuilder::placeFile(disk, {0x03}, Bytes(1500, 'C'));
    imagebuilder::placeFile(disk, {0x04, 0x50, 0x51}, Bytes(5000, 'D'));
    imagebuilder::placeFile(disk, {0x05, 0x60}, Bytes(4000, 'E'));
    imagebuilder::placeFile(disk, {0x07, 0x90}, Bytes(2100, 'G'));
    {
        SCOPED_TRACE("side 0 then side 1");
        expectAgreement(imagebuilder::sideBySide(disk).bytes(), disk);
        std::string written;
        for (const auto& entry : tree({"image.d88"}))
            written += entry.first + " ";
        EXPECT_EQ(written, "001 002 003 004 005 007 ");
    }
    std::filesystem::remove_all(work());
    std::filesystem::create_directories(work());
    SCOPED_TRACE("shuffled");
    expectAgreement(imagebuilder::relaid(imagebuilder::shuffled(disk, 29), {true, false, 48}).bytes(), disk);
}

TEST_F(Agreement, LayoutVerdictAndTheExtraction)
{
    // One chain through all 156 clusters, on the sample's layout and on every
    // malformed kind of it: a disk fits just when d88extract gets that chain
    // back whole and right. Put on disks of other layouts, the chain may come
    // back too, but those disks' own files don't lie there: they never fit.
    Disk base = imagebuilder::formattedDisk(80);
    std::vector<Bytes> clusters;
    for (int a = 1; a <= 156; ++a) {
        clusters.push_back(imagebuilder::clusterBytes(a < 156 ? static_cast<uint8_t>(a + 1) : 0xF8,
                                                      static_cast<uint8_t>(a)));
        imagebuilder::setCluster(base, a, clusters.back());
    }
    const Bytes whole = imagebuilder::chainData(clusters, 8);
    std::vector<imagebuilder::NamedImage> images = imagebuilder::malformedImages(base);
    images.push_back({"base", base.bytes()});
    const size_t malformed = images.size();
    for (imagebuilder::NamedDisk& other : imagebuilder::otherLayouts()) {
        for (int a = 1; a <= 156; ++a)
            imagebuilder::setCluster(other.disk, a, clusters[static_cast<size_t>(a - 1)]);
        images.push_back({other.name, other.disk.bytes()});
    }
    size_t fitting = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(images[i].name);
        put("image.d88", images[i].bytes);
        const Result report = run({"image.d88", "--json"});
        const bool fits = report.out.find("\"verdict\": \"fits\"") != std::string::npos;
        runCommand({D88EXTRACT_COMMAND}, {"image.d88", "-d"});
        if (i < malformed)
            EXPECT_EQ(fits, contents("001") == whole);
        else
            EXPECT_NE(report.out.find("\"verdict\": \"no\""), std::string::npos);
        fitting += fits ? 1 : 0;
        std::filesystem::remove_all(work());
        std::filesystem::create_directories(work());
    }
    EXPECT_EQ(fitting, 2u);  // the base, and the disk whose size field runs past the file
}

TEST_F(Agreement, MapAndTheExtraction)
{
    // On the damaged disk and every malformed kind of it, the map names the
    // files d88extract writes, their lengths follow from the clusters it
    // gives each, and the chains d88extract reports broken end at clusters
    // the map shows broken (or unreadable), and only there.
    const Disk base = imagebuilder::damagedDisk();
    std::vector<imagebuilder::NamedImage> images = imagebuilder::malformedImages(base);
    images.push_back({"damaged", base.bytes()});
    for (const imagebuilder::NamedImage& image : images) {
        SCOPED_TRACE(image.name);
        put("image.d88", image.bytes);
        const Result report = run({"image.d88", "--map", "--json"});
        ASSERT_EQ(report.status, 0);
        const Result extraction = runCommand({D88EXTRACT_COMMAND}, {"image.d88", "-d"});
        ASSERT_EQ(extraction.status, 0);
        const std::vector<Cell> cells = jsonMap(report.out, 0);
        ASSERT_TRUE(cells.empty() || cells.size() == 156u);

        std::set<int> broken;  // clusters where the map ends a chain without an end mark
        for (const Cell& cell : cells)
            if (cell.state == "broken")
                broken.insert(cell.cluster);
        for (int n = 1; n <= 0x26; ++n) {
            SCOPED_TRACE(format("file %02lX", n));
            // A file's chain starts at the cluster of its number.
            const auto has = [n](const Cell& cell) {
                return std::find(cell.files.begin(), cell.files.end(), n) != cell.files.end();
            };
            const bool mapped = !cells.empty() && has(cells[static_cast<size_t>(n - 1)]);
            const std::filesystem::path written = work() / format("%03lX", n);
            ASSERT_EQ(std::filesystem::exists(written), mapped);
            if (!mapped)
                continue;
            // Its clusters, and the end mark among them if it has one; a
            // cluster not read whole has a link byte that depends on the chain.
            long clusters = 0;
            long tail = 0;
            bool whole = true;
            for (const Cell& cell : cells) {
                if (!has(cell))
                    continue;
                ++clusters;
                whole = whole && cell.state != "unreadable";
                if (cell.link >= 0xF0)
                    tail = (cell.link & 0x0F) == 0 ? 0 : (cell.link & 0x0F) * 256 - 2;
            }
            if (whole) {
                EXPECT_EQ(static_cast<long>(std::filesystem::file_size(written)),
                          (clusters - 1) * 2046 + tail);
            }
        }
        std::set<int> reported;
        for (const std::string& line : lines(extraction.out)) {
            const size_t at = line.find("now = ");
            if (at == std::string::npos)
                continue;
            const int cluster = std::stoi(line.substr(at + 6, 2), nullptr, 16);
            const std::string& state = cells.at(static_cast<size_t>(cluster - 1)).state;
            EXPECT_TRUE(state == "broken" || state == "unreadable") << line;
            reported.insert(cluster);
        }
        for (int cluster : broken)
            EXPECT_EQ(reported.count(cluster), 1u) << format("cluster %02lX", cluster);
        std::filesystem::remove_all(work());
        std::filesystem::create_directories(work());
    }
}

TEST_F(Agreement, BrokenAndSharedChains)
{
    Disk disk = imagebuilder::formattedDisk(80);
    link(disk, 1, 0x30);
    link(disk, 0x30, 0x31);
    link(disk, 0x31, 0x30);  // a loop
    link(disk, 3, 0x29);
    link(disk, 0x29, 0xC5);  // an invalid link
    link(disk, 4, 0x05);
    link(disk, 5, 0x32);     // 4 and 5 share 5 and 0x32
    link(disk, 0x32, 0xF3);
    link(disk, 6, 0x40);     // into an empty cluster
    link(disk, 7, 0xF0);
    expectAgreement(disk.bytes(), disk);

    const Result map = run({"image.d88", "--chains"});
    const std::vector<std::string> out = lines(map.out);
    const std::vector<std::string> tail(out.end() - 9, out.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "    01    4092  loop 31 -> 30          01 30 31",
                        "    03    2046  invalid link 29 -> C5  03 29",
                        "    04    4858  end mark F3            04 05 32",
                        "    05    2812  end mark F3            05 32",
                        "    06    2046  empty cluster 40       06 40",
                        "    07       0  end mark F0            07",
                        "clusters reached by more than one file:",
                        "  05: files 04 05",
                        "  32: files 04 05",
                    }));
}

}  // namespace
