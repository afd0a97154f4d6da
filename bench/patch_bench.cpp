// patch_bench -- how fast the patch library makes and applies patches, and
// how large its patches are.
//
//     d88-patch-bench [benchmark options]   (or: cmake --build --preset bench --target run-patch-benchmark)
//
// The translation: the sample's file 001 rewritten at its length (254 bytes)
// and file 003 grown from 2,300 bytes to about 3,000, every line's English
// word turned into five characters of Japanese-like Shift_JIS text, put back
// with allocation as d88insert --allocate puts them. Cases:
//   MakeBps/text, ApplyBps/text    file 003's BPS, 2,300 -> about 3,000 bytes
//   MakeBps/image, ApplyBps/image  the whole sample (348,848 bytes), before
//                                  and after the translation
//   WritePatch, ReadPatch          the patch file of the two files' change,
//                                  deflated and inflated
//   MakePatch                      makePatch of the two images
//   ApplyPatch/D                   the patch file read and applied to an image
//                                  of D disks whose last is the sample (the
//                                  others the sample translated already, whose
//                                  files are read and refused): the disk found
//                                  by content, the patch applied in memory, the
//                                  new image read back and checked; per_disk,
//                                  the time per disk of the image (the goal is
//                                  at most 10 ms)
// Counters: bps_bytes, patch_bytes (the patch file); in TranslationSizes,
// patch_bytes beside xdelta3_bytes, xdelta3 -e -9's patch of the whole
// image for the same change (when xdelta3 is on PATH; else it is skipped).

#include "d88/files.h"
#include "d88/patch.h"
#include "image_builder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

namespace {

// Five characters of Japanese-like Shift_JIS: hiragana (lead 0x82, trail
// 0x9F to 0xF1), katakana (0x83, 0x40 to 0x96, never 0x7F) and kanji (leads
// 0x88 to 0x9F).
Bytes japaneseWord(std::mt19937& random)
{
    Bytes word;
    for (int i = 0; i < 5; ++i) {
        const uint32_t kind = random() % 4;
        if (kind < 2) {
            word.push_back(0x82);
            word.push_back(static_cast<uint8_t>(0x9F + random() % (0xF1 - 0x9F + 1)));
        } else if (kind == 2) {
            const auto trail = static_cast<uint8_t>(0x40 + random() % (0x96 - 0x40 + 1));
            word.push_back(0x83);
            word.push_back(trail == 0x7F ? 0x80 : trail);
        } else {
            const auto trail = static_cast<uint8_t>(0x40 + random() % (0xFC - 0x40 + 1));
            word.push_back(static_cast<uint8_t>(0x88 + random() % (0x9F - 0x88 + 1)));
            word.push_back(trail == 0x7F ? 0x80 : trail);
        }
    }
    return word;
}

// Every run of 4 letters or more turned into a Japanese word: every English
// word of 001's text; of 003's program, only the "LINE" in each PRINT's
// quotes (quoted).
Bytes translated(const Bytes& text, uint32_t seed, bool sameLength, bool quoted)
{
    std::mt19937 random(seed);
    Bytes out;
    size_t i = 0;
    bool inQuotes = false;
    while (i < text.size()) {
        if (text[i] == '"') {
            inQuotes = !inQuotes;
        }
        if (quoted && !inQuotes) {
            out.push_back(text[i++]);
            continue;
        }
        size_t j = i;
        while (j < text.size() && ((text[j] >= 'A' && text[j] <= 'Z') || (text[j] >= 'a' && text[j] <= 'z'))) {
            ++j;
        }
        if (j - i >= 4) {
            const Bytes word = japaneseWord(random);
            out.insert(out.end(), word.begin(), word.end());
            i = j;
        } else {
            out.push_back(text[i++]);
        }
    }
    if (sameLength) {
        out.resize(text.size(), ' ');
    }
    return out;
}

struct Translation {
    Bytes original, edited;  // the images
    d88::FilesPatch patch;   // made from the two images' files
    Bytes source003, target003;
};

const Translation& translation()
{
    static const Translation t = [] {
        Translation made;
        made.original = imagebuilder::sampleDisk().bytes();
        d88::D88Image image;
        image.openView(made.original.data(), made.original.size());
        const std::vector<d88::DiskFile> before = d88::extractFiles(image, 0);
        std::vector<d88::InsertFile> files;
        for (const d88::DiskFile& f : before) {
            if (f.chain.number == 1 || f.chain.number == 3) {
                const bool program = f.chain.number == 3;
                files.push_back({f.chain.number,
                                 translated(f.bytes, static_cast<uint32_t>(f.chain.number), !program, program)});
            }
        }
        made.edited = d88::insertInMemory(image, 0, files, true).image;
        d88::D88Image edited;
        edited.openView(made.edited.data(), made.edited.size());
        made.patch = d88::makePatch(image, 0, edited, 0).patch;
        const std::vector<d88::DiskFile> after = d88::extractFiles(edited, 0);
        for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
            if (before[i].chain.number == 3) {
                made.source003 = before[i].bytes;
                made.target003 = after[i].bytes;
            }
        }
        return made;
    }();
    return t;
}

void MakeBps(benchmark::State& state, bool image)
{
    const Translation& t = translation();
    const Bytes& source = image ? t.original : t.source003;
    const Bytes& target = image ? t.edited : t.target003;
    Bytes patch;
    for (auto _ : state) {
        patch = d88::makeBps(source, target);
        benchmark::DoNotOptimize(patch.data());
    }
    state.counters["source_bytes"] = static_cast<double>(source.size());
    state.counters["target_bytes"] = static_cast<double>(target.size());
    state.counters["bps_bytes"] = static_cast<double>(patch.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * target.size()));
}
BENCHMARK_CAPTURE(MakeBps, text, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MakeBps, image, true)->Unit(benchmark::kMillisecond);

void ApplyBps(benchmark::State& state, bool image)
{
    const Translation& t = translation();
    const Bytes& source = image ? t.original : t.source003;
    const Bytes& target = image ? t.edited : t.target003;
    const Bytes patch = d88::makeBps(source, target);
    for (auto _ : state) {
        d88::BpsResult r = d88::applyBps(patch.data(), patch.size(), source.data(), source.size(), target.size());
        if (r.target != target) {
            state.SkipWithError("the patch does not make its target");
            break;
        }
        benchmark::DoNotOptimize(r.target.data());
    }
    state.counters["bps_bytes"] = static_cast<double>(patch.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * target.size()));
}
BENCHMARK_CAPTURE(ApplyBps, text, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ApplyBps, image, true)->Unit(benchmark::kMicrosecond);

void WritePatch(benchmark::State& state)
{
    const Translation& t = translation();
    Bytes file;
    for (auto _ : state) {
        file = d88::writePatch(t.patch);
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["body_bytes"] = static_cast<double>(d88::patchBody(t.patch).size());
    state.counters["patch_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(WritePatch)->Unit(benchmark::kMicrosecond);

void ReadPatch(benchmark::State& state)
{
    const Translation& t = translation();
    const Bytes file = d88::writePatch(t.patch);
    for (auto _ : state) {
        d88::PatchRead r = d88::readPatch(file.data(), file.size());
        if (r.fault != d88::PatchFault::None) {
            state.SkipWithError(d88::name(r.fault));
            break;
        }
        benchmark::DoNotOptimize(r.patch.files.data());
    }
    state.counters["patch_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(ReadPatch)->Unit(benchmark::kMicrosecond);

// ---- Making and applying the files patch ----

void MakePatch(benchmark::State& state)
{
    const Translation& t = translation();
    d88::D88Image original;
    original.openView(t.original.data(), t.original.size());
    d88::D88Image edited;
    edited.openView(t.edited.data(), t.edited.size());
    for (auto _ : state) {
        d88::PatchMade made = d88::makePatch(original, 0, edited, 0);
        if (!made.made()) {
            state.SkipWithError(d88::name(made.fault.kind));
            break;
        }
        benchmark::DoNotOptimize(made.patch.files.data());
    }
}
BENCHMARK(MakePatch)->Unit(benchmark::kMillisecond);

// The patch file read, the disk that takes it found among `disks` disks (the
// sample last), the new image made, reopened and checked: per disk looked at.
void ApplyPatch(benchmark::State& state)
{
    const Translation& t = translation();
    const Bytes file = d88::writePatch(t.patch);
    const auto disks = static_cast<int>(state.range(0));
    Bytes image;
    for (int i = 1; i < disks; ++i) {  // the disks before: the translated sample, whose files are read and refused
        image.insert(image.end(), t.edited.begin(), t.edited.end());
    }
    image.insert(image.end(), t.original.begin(), t.original.end());
    for (auto _ : state) {
        const d88::PatchRead read = d88::readPatch(file.data(), file.size());
        d88::D88Image opened;
        opened.openView(image.data(), image.size());
        d88::PatchApplied applied = d88::applyInMemory(opened, read.patch, -1);
        if (!applied.written()) {
            state.SkipWithError("the patch does not apply");
            break;
        }
        benchmark::DoNotOptimize(applied.image.data());
    }
    state.counters["disks"] = disks;
    state.counters["per_disk"] = benchmark::Counter(
        static_cast<double>(disks), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(ApplyPatch)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// ---- Sizes beside xdelta3 ----

bool writeFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The size of xdelta3 -e -9's patch from original to edited; -1 when
// xdelta3 isn't there or fails.
long long xdelta3Size(const Bytes& original, const Bytes& edited)
{
    if (std::system("xdelta3 -V >/dev/null 2>&1") != 0) {
        return -1;
    }
    const fs::path dir = fs::temp_directory_path() / ("d88-patch-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    long long size = -1;
    if (writeFile(dir / "original.d88", original) && writeFile(dir / "edited.d88", edited)) {
        const std::string command = "xdelta3 -e -9 -f -s '" + (dir / "original.d88").string() + "' '" +
                                    (dir / "edited.d88").string() + "' '" + (dir / "edited.xdelta").string() + "'";
        if (std::system(command.c_str()) == 0) {
            size = static_cast<long long>(fs::file_size(dir / "edited.xdelta"));
        }
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return size;
}

void TranslationSizes(benchmark::State& state)
{
    const Translation& t = translation();
    const long long xdelta = xdelta3Size(t.original, t.edited);
    if (xdelta < 0) {
        state.SkipWithError("xdelta3 is not on PATH: no size to compare (n/a)");
        return;
    }
    Bytes file;
    for (auto _ : state) {
        file = d88::writePatch(t.patch);
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["files"] = static_cast<double>(t.patch.files.size());
    state.counters["patch_bytes"] = static_cast<double>(file.size());
    state.counters["xdelta3_bytes"] = static_cast<double>(xdelta);
    state.counters["image_bps_bytes"] = static_cast<double>(d88::makeBps(t.original, t.edited).size());
}
BENCHMARK(TranslationSizes)->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
