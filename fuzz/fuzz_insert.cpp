// fuzz_insert.cpp -- the input is an image: d88insert puts files into some
// of its chains (the same bytes, fewer, more, none; with or without
// --allocate, all chosen by the input's last bytes), and the new image is
// read back here: every inserted file must come back as its bytes followed
// by zeros only (exactly its bytes when its length didn't change), every
// file whose chain shares no cluster with an inserted one as it was (its
// clusters, its bytes and the link that ends it), and the
// input image must be untouched. A run that fails must leave no new image.
// The files library, given the same image in memory and the same files,
// must plan the same: a refusal where the run refused, and where it wrote,
// a new image in memory (patchedImage) of exactly the bytes it wrote, which
// checkInsert passes. A file that the reader judges no D88 image is refused.

#include "d88/files.h"
#include "d88/d88image.h"
#include "fuzz_numbers.h"
#include "d88insert/insert.h"
#include "scratch_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

using namespace d88;

namespace {

using Bytes = std::vector<uint8_t>;

struct Walked {
    std::vector<int32_t> clusters;
    Bytes content;
    uint8_t lastLink = 0;  // an end mark, or the link that broke the chain
    bool operator==(const Walked& other) const
    {
        return clusters == other.clusters && content == other.content && lastLink == other.lastLink;
    }
};

struct Collector {
    Walked walked;
    bool beginFile(int32_t) { return true; }
    bool cluster(const ClusterStep& step)
    {
        walked.clusters.push_back(step.cluster);
        walked.lastLink = step.link;
        if (step.kind == LinkKind::Next || step.kind == LinkKind::EndMark)
            walked.content.insert(walked.content.end(), step.data, step.data + step.dataLength);
        return true;
    }
    void endFile(int32_t) {}
};

// The chains of disk 0 of the image at path, by file number; none if it
// can't be read.
std::map<int32_t, Walked> walk(const std::string& path)
{
    std::map<int32_t, Walked> chains;
    D88Image image;
    if (!image.open(path.c_str()) || !image.selectDisk(0))
        return chains;
    image.setSectorRange(1, 16);
    static uint8_t buffer[kClusterBufferSize];
    ChainWalk chainWalk(image, buffer);
    for (int32_t n = kFirstFileNumber; n <= kLastFileNumber; ++n) {
        Collector collector;
        followChain(chainWalk, n, collector);
        if (!collector.walked.clusters.empty())
            chains[n] = collector.walked;
    }
    return chains;
}

Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    return fuzzing::writeInput(path, bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path dir = fuzzing::scratchDirectory();
    const std::filesystem::path imagePath = dir / "image.d88";
    const std::filesystem::path outputPath = dir / "out.d88";
    std::error_code error;
    std::filesystem::remove(outputPath, error);
    if (!fuzzing::writeInput(imagePath, data, size))
        return 0;
    const std::map<int32_t, Walked> before = walk(imagePath.string());
    if (before.empty())
        return 0;

    // Up to three of the chains get new contents.
    fuzzing::Numbers numbers(data, size);
    std::map<int32_t, Bytes> inserted;
    std::vector<int32_t> numbersWithFiles;
    for (const auto& entry : before)
        numbersWithFiles.push_back(entry.first);
    const int32_t count = 1 + (numbers.next() & 0x7FFFFFFF) % 3;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t n = numbersWithFiles[static_cast<size_t>(numbers.next() & 0x7FFFFFFF) %
                                           numbersWithFiles.size()];
        Bytes content = before.at(n).content;
        switch (numbers.next() & 3) {
        case 0: break;                                   // the same bytes
        case 1: content.resize(content.size() / 2); break;
        case 2: content.resize(content.size() + static_cast<size_t>(numbers.bounded(5000) + 8), 0x5A); break;
        case 3: content.clear(); break;
        }
        inserted[n] = content;
    }
    std::vector<std::string> words = {"d88insert", imagePath.string(), outputPath.string()};
    const bool allocate = (numbers.next() & 1) != 0;
    if (allocate)
        words.push_back("--allocate");
    for (const auto& [n, content] : inserted) {
        char name[8];
        std::snprintf(name, sizeof name, "%03X", static_cast<unsigned>(n));
        if (!writeFile(dir / name, content))
            return 0;
        words.push_back((dir / name).string());
    }
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const int status = fuzzing::withoutStandardError(
        [&] { return d88insertMain(static_cast<int>(words.size()), argv.data()); });

    if (readFile(imagePath) != Bytes(data, data + size))
        std::abort();  // the image was written to

    D88Image memory;
    memory.openBytes(Bytes(data, data + size));
    if (!memory.look().d88()) {
        if (status != 1 || std::filesystem::exists(outputPath, error))
            std::abort();  // a file that is no D88 image must be refused
        return 0;
    }
    std::vector<InsertFile> files;
    for (const auto& [n, content] : inserted)
        files.push_back({n, content});
    const InsertPlan plan = planInsert(memory, 0, files, allocate);
    if (status != 0) {
        if (status != 1 || std::filesystem::exists(outputPath, error))
            std::abort();  // a refusal or failure left a new image, or the command line was bad
        if (plan.goes())
            std::abort();  // the run refused what the library plans
        return 0;
    }
    const Bytes written = patchedImage(memory, plan);
    if (!plan.goes() || written != readFile(outputPath))
        std::abort();  // the library's new image isn't the one the run wrote
    D88Image reread;
    reread.openBytes(written);
    if (!checkInsert(reread, 0, plan).ok())
        std::abort();
    const std::map<int32_t, Walked> after = walk(outputPath.string());
    std::set<int32_t> touched;
    for (const auto& [n, content] : inserted) {
        const Walked& old = before.at(n);
        touched.insert(old.clusters.begin(), old.clusters.end());
        const auto found = after.find(n);
        if (found == after.end())
            std::abort();
        const Bytes& back = found->second.content;
        touched.insert(found->second.clusters.begin(), found->second.clusters.end());
        if (back.size() < content.size() || !std::equal(content.begin(), content.end(), back.begin()))
            std::abort();  // the file doesn't come back
        for (size_t i = content.size(); i < back.size(); ++i)
            if (back[i] != 0)
                std::abort();  // padding that isn't zeros
        if (content.size() == old.content.size() && back.size() != content.size())
            std::abort();  // a file of the same length changed its form
    }
    for (const auto& [n, old] : before) {
        if (inserted.count(n) != 0)
            continue;
        bool shares = false;
        for (int32_t a : old.clusters)
            shares = shares || touched.count(a) != 0;
        const auto found = after.find(n);
        if (!shares && (found == after.end() || !(found->second == old)))
            std::abort();  // a file that wasn't inserted changed
    }
    return 0;
}
