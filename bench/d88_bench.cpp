// d88_bench -- how fast d88extract is and how much memory it takes.
//
//     d88-bench [benchmark options]          (or: cmake --build --preset bench)
//
// Cases:
//   FullDisk        a 2D disk of 80 tracks whose chains use every cluster
//   ReadWriteOnly   the same reading and writing with no D88 logic: the floor
//   WorstCase/S     every track-table entry points at one shared run of 65,535
//                   records, the wanted sectors last, filler records of S data
//                   bytes; one chain runs 1 -> 2 -> ... -> 156
//   WorstCaseFloor/S  reading that image once and writing the same files
//   WorstCaseFloorByCluster/S  the same, written 2,046 bytes per call
//   SixtyFourDisks  open an image of 64 disks, select each, list every track
//   InProcess/memory  the full disk in one process, no tool: open it from
//                   memory (the bytes handed over as a copy, as a page hands
//                   over a dropped file), walk the chains of file numbers 1-38
//                   into memory, and compute the findings (chain map, layout)
//   InProcess/file  the same, the image opened from its file
//   Batch/1000      1,000 different small images (bench/batch.h), each read
//                   from its file into memory and opened there, one after
//                   another in one process, each disk given d88info's facts
//   Look/1000       the judgement alone (lookOf) of the same 1,000 images held
//                   in memory, as a collection judges each member: per image
//   InfoWorstCase/chains  d88info --chains on 64 worst-case disks end to end, every
//                   track of each listing its disk's shared run
//   InfoWorstCase/map  the same with --map: the same walk, and the map drawn
//   PeakMemory/index_worst_case  tracks 2 to 79 each with 65,535 different IDs
//   PeakMemory/...  the peak resident memory of one d88extract (or d88info)
//                   process per image

#include "batch.h"
#include "d88extract/extract.h"
#include "d88/files.h"
#include "image_builder.h"
#include "inprocess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace d88;

namespace fs = std::filesystem;
using imagebuilder::Bytes;
using imagebuilder::Disk;

namespace {

const fs::path& benchDirectory()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("d88-bench-" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

std::string writeImage(const std::string& name, const Bytes& bytes)
{
    const fs::path path = benchDirectory() / name;
    if (!fs::exists(path))
        imagebuilder::writeFile(path.string(), bytes);
    return path.string();
}

using inprocess::fullDisk;

Disk worstCase(uint16_t fillerSize)
{
    // The wanted sectors: tracks 2 to 79, R 1 to 16, clusters 1 to 156 chained.
    Disk standard = imagebuilder::formattedDisk(80);
    for (int a = 1; a <= 156; ++a)
        imagebuilder::setCluster(standard, a,
                                 imagebuilder::clusterBytes(a < 156 ? static_cast<uint8_t>(a + 1) : 0xF8,
                                                            static_cast<uint8_t>(a)));
    std::vector<imagebuilder::Sector> wanted;
    for (int t = 2; t < 80; ++t)
        for (const imagebuilder::Sector& s : standard.tracks[t])
            wanted.push_back(s);
    std::vector<imagebuilder::Sector> run;
    imagebuilder::Sector filler;
    filler.c = 0xFF;
    filler.h = 0xFF;
    filler.r = 0;
    filler.n = 0;
    filler.data.assign(fillerSize, 0x55);
    run.assign(65535 - wanted.size(), filler);
    run.insert(run.end(), wanted.begin(), wanted.end());
    for (imagebuilder::Sector& s : run)
        s.count = 65535;
    Disk disk;
    disk.tracks[0] = run;
    for (int t = 1; t < 164; ++t)
        disk.trackOffsets[t] = 688;
    return disk;
}

// The most index memory an extraction can take: tracks 2 to 79 each a run of
// 65,535 records of its own, every ID in it different, the wanted sectors last
// (86 MB image).
Bytes indexWorstCase()
{
    Disk standard = imagebuilder::formattedDisk(80);
    for (int a = 1; a <= 156; ++a)
        imagebuilder::setCluster(standard, a,
                                 imagebuilder::clusterBytes(a < 156 ? static_cast<uint8_t>(a + 1) : 0xF8,
                                                            static_cast<uint8_t>(a)));
    Disk disk;
    for (int t = 2; t < 80; ++t) {
        std::vector<imagebuilder::Sector> run;
        run.reserve(65535);
        for (uint32_t i = 0; run.size() + 16 < 65535; ++i) {
            imagebuilder::Sector filler;
            filler.c = static_cast<uint8_t>(0x80 | (i >> 16));  // no cylinder of a wanted sector
            filler.h = static_cast<uint8_t>(i >> 8);
            filler.r = static_cast<uint8_t>(i);
            filler.n = 0;
            run.push_back(filler);
        }
        run.insert(run.end(), standard.tracks[t].begin(), standard.tracks[t].end());
        for (imagebuilder::Sector& s : run)
            s.count = 65535;
        disk.tracks[t] = run;
    }
    return disk.bytes();
}

Bytes sixtyFourDisks()
{
    std::vector<Bytes> disks;
    for (int i = 0; i < 64; ++i) {
        Disk disk = fullDisk();
        disk.name = "DISK " + std::to_string(i);
        disks.push_back(disk.bytes());
    }
    return imagebuilder::concat(disks);
}

// Runs the whole tool in a directory of its own, as "d88extract IMAGE -d".
void extractOnce(const std::string& image)
{
    const fs::path out = benchDirectory() / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    const fs::path home = fs::current_path();
    fs::current_path(out);
    std::string program = "d88extract";
    std::string path = image;
    std::string option = "-d";
    char* argv[] = {program.data(), path.data(), option.data(), nullptr};
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    d88extractMain(3, argv);
    std::fflush(stdout);
    dup2(saved, 1);
    close(null);
    close(saved);
    fs::current_path(home);
}

uint64_t outputBytes()
{
    uint64_t total = 0;
    for (const auto& entry : fs::directory_iterator(benchDirectory() / "out"))
        total += entry.file_size();
    return total;
}

void FullDisk(benchmark::State& state)
{
    const std::string image = writeImage("full.d88", fullDisk().bytes());
    for (auto _ : state)
        extractOnce(image);
    state.counters["output_bytes"] = static_cast<double>(outputBytes());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(image)));
}
BENCHMARK(FullDisk)->Unit(benchmark::kMillisecond);

// Reads the image once and writes files of the sizes the extraction wrote,
// with no D88 logic: the floor for a run on that image. piece 0 writes each
// file with one call; kClusterDataSize writes it as the extraction does, one
// cluster's data at a time through the stream's own buffer, so that a
// failing write shows within a cluster or two.
void readAndWrite(benchmark::State& state, const std::string& image, size_t piece = 0)
{
    extractOnce(image);
    std::vector<std::pair<fs::path, uint64_t>> sizes;
    for (const auto& entry : fs::directory_iterator(benchDirectory() / "out"))
        sizes.emplace_back(entry.path(), entry.file_size());
    std::vector<char> data(fs::file_size(image));
    uint64_t largest = 0;
    for (const auto& entry : sizes)
        largest = std::max(largest, entry.second);
    std::vector<char> output(largest, 0x55);
    for (auto _ : state) {
        fs::remove_all(benchDirectory() / "out");
        fs::create_directories(benchDirectory() / "out");
        FILE* in = std::fopen(image.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(data.data(), 1, data.size(), in));
        std::fclose(in);
        for (const auto& [path, size] : sizes) {
            FILE* out = std::fopen(path.c_str(), "wb");
            const size_t step = piece == 0 ? size : piece;
            for (size_t at = 0; at < size; at += step)
                std::fwrite(output.data(), 1, std::min<size_t>(step, size - at), out);
            std::fclose(out);
        }
    }
}

void ReadWriteOnly(benchmark::State& state)
{
    readAndWrite(state, writeImage("full.d88", fullDisk().bytes()));
}
BENCHMARK(ReadWriteOnly)->Unit(benchmark::kMillisecond);

std::string worstCaseImage(benchmark::State& state)
{
    const auto fillerSize = static_cast<uint16_t>(state.range(0));
    return writeImage("worst-" + std::to_string(fillerSize) + ".d88", worstCase(fillerSize).bytes());
}

void WorstCase(benchmark::State& state)
{
    const std::string image = worstCaseImage(state);
    for (auto _ : state)
        extractOnce(image);
    state.counters["image_bytes"] = static_cast<double>(fs::file_size(image));
    state.counters["output_bytes"] = static_cast<double>(outputBytes());
}

// The floor for WorstCase/S: read that image once, write the same files.
void WorstCaseFloor(benchmark::State& state)
{
    readAndWrite(state, worstCaseImage(state));
}

// The same, writing as the extraction does: one cluster's data per call.
void WorstCaseFloorByCluster(benchmark::State& state)
{
    readAndWrite(state, worstCaseImage(state), kClusterDataSize);
}

// Filler records of 0 to 4,080 data bytes: images of 1.4 MB to 264 MB.
#define D88_WORST_CASES ->Arg(0)->Arg(48)->Arg(256)->Arg(1024)->Arg(4080)->Unit(benchmark::kMillisecond)
BENCHMARK(WorstCase) D88_WORST_CASES;
BENCHMARK(WorstCaseFloor) D88_WORST_CASES;
BENCHMARK(WorstCaseFloorByCluster) D88_WORST_CASES;

void SixtyFourDisks(benchmark::State& state)
{
    const std::string image = writeImage("sixty-four.d88", sixtyFourDisks());
    std::vector<uint8_t> ids(4 * 256);
    for (auto _ : state) {
        D88Image reader;
        reader.open(image.c_str());
        for (int32_t d = 0; d < reader.diskCount(); ++d) {
            reader.selectDisk(d);
            for (int32_t t = 0; t < kTrackCount; ++t)
                benchmark::DoNotOptimize(reader.readSectorIds(t, ids.data(), 4 * 256));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(image)));
}
BENCHMARK(SixtyFourDisks)->Unit(benchmark::kMillisecond);

// One reader's whole look at the full disk, without a tool around it,
// through the files library: open (from memory, a copy of the bytes handed
// over, or from its file), every file into memory (extractFiles), the chain
// map and the layout verdict. bench/inprocess.mjs runs the same in node.
void InProcess(benchmark::State& state, bool fromMemory)
{
    const Bytes bytes = fullDisk().bytes();
    const std::string path = writeImage("full.d88", bytes);
    inprocess::Result result;
    for (auto _ : state) {
        D88Image image;
        if (fromMemory)
            image.openBytes(Bytes(bytes));
        else
            image.open(path.c_str());
        result = inprocess::look(image);
        benchmark::DoNotOptimize(result);
    }
    state.counters["output_bytes"] = static_cast<double>(result.outputBytes);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK_CAPTURE(InProcess, memory, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InProcess, file, false)->Unit(benchmark::kMillisecond);

// Whether each of a collection's images is a D88 image, and nothing more:
// the header and the 16-byte record at each track entry. Reports images per
// second.
void Look(benchmark::State& state)
{
    const std::vector<Bytes> images = batch::collection(static_cast<int>(state.range(0)));
    int64_t looked = 0;
    for (auto _ : state)
        for (const Bytes& image : images) {
            benchmark::DoNotOptimize(lookOf(image.data(), image.size(), static_cast<int64_t>(image.size())));
            ++looked;
        }
    state.SetItemsProcessed(looked);
}
BENCHMARK(Look)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A survey of a collection in one process: each image's file read into one
// buffer, opened there (a view: nothing copied), and every disk's facts
// taken, as d88info reports them. Reports disks per second.
void Batch(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    std::vector<std::string> paths;
    int64_t total = 0;
    {
        const std::vector<Bytes> images = batch::collection(count);
        for (size_t i = 0; i < images.size(); ++i) {
            paths.push_back(writeImage("batch-" + std::to_string(i) + ".d88", images[i]));
            total += static_cast<int64_t>(images[i].size());
        }
    }
    batch::Facts facts;
    Bytes buffer;  // every image in turn: no allocation per image once it is large enough
    for (auto _ : state) {
        facts = batch::Facts();
        for (const std::string& path : paths) {
            FILE* file = std::fopen(path.c_str(), "rb");
            buffer.resize(fs::file_size(path));
            benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), file));
            std::fclose(file);
            D88Image image;
            image.openView(buffer.data(), buffer.size());
            batch::addFacts(image, facts);
        }
    }
    state.counters["disks"] = static_cast<double>(facts.disks);
    state.counters["disks_per_s"] =
        benchmark::Counter(static_cast<double>(facts.disks), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["files"] = static_cast<double>(facts.files);
    state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(Batch)->Arg(1000)->Unit(benchmark::kMillisecond);

// Peak memory is read from a d88extract process's resource usage. A process
// forked from this one would start with this one's high-water mark, so the
// runs are forked by a small spawner, forked before any image is made.
struct Spawner {
    int request = -1;
    int reply = -1;
};

Spawner& spawner()
{
    static Spawner s;
    return s;
}

// In the spawner: reads requests, one per line, "PROGRAM<tab>ARGUMENT...",
// runs each and replies with its peak resident memory in KiB.
[[noreturn]] void spawnerLoop(int requests, int replies)
{
    FILE* in = fdopen(requests, "r");
    char line[4096];
    while (in != nullptr && std::fgets(line, sizeof line, in) != nullptr) {
        line[std::strcspn(line, "\n")] = 0;
        std::vector<char*> argv;
        for (char* word = std::strtok(line, "\t"); word != nullptr; word = std::strtok(nullptr, "\t"))
            argv.push_back(word);
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            if (chdir((benchDirectory() / "out").c_str()) != 0)
                _exit(127);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const long peak = usage.ru_maxrss;
        if (write(replies, &peak, sizeof peak) != static_cast<ssize_t>(sizeof peak))
            break;
    }
    _exit(0);
}

void startSpawner()
{
    int requests[2];
    int replies[2];
    if (pipe(requests) != 0 || pipe(replies) != 0)
        return;
    if (fork() == 0) {
        close(requests[1]);
        close(replies[0]);
        spawnerLoop(requests[0], replies[1]);
    }
    close(requests[0]);
    close(replies[1]);
    spawner().request = requests[1];
    spawner().reply = replies[0];
}

// The peak resident memory in KiB of program run with args, or -1.
long peakOf(const std::vector<std::string>& command)
{
    std::string line;
    for (const std::string& word : command)
        line += (line.empty() ? "" : "\t") + word;
    line += "\n";
    long peak = -1;
    if (spawner().request < 0 ||
        write(spawner().request, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
        read(spawner().reply, &peak, sizeof peak) != static_cast<ssize_t>(sizeof peak))
        return -1;
    return peak;
}

// The peak resident memory of one process on each image, and of d88extract
// when it only prints its usage, for comparison.
void PeakMemory(benchmark::State& state, const std::string& name, Bytes (*make)(),
                const char* program, const char* option)
{
    const std::string image = writeImage(name, make());
    long peak = 0;
    for (auto _ : state)
        peak = peakOf({program, image, option});
    state.counters["peak_rss_kib"] = static_cast<double>(peak);
    state.counters["usage_only_kib"] = static_cast<double>(peakOf({D88EXTRACT_PATH}));
}

// 64 disks end to end, each of them the worst case: 164 tracks that all list
// one run of 65,535 records. A disk's tracks lie within its own size, so this
// is as much listing as an image can make d88info do per byte.
Bytes infoWorstCase()
{
    Disk disk = worstCase(0);
    disk.trackOffsets[0] = 688;
    const Bytes one = disk.bytes();
    return imagebuilder::concat(std::vector<Bytes>(64, one));
}

void InfoWorstCase(benchmark::State& state, const char* option)
{
    const std::string image = writeImage("info-worst.d88", infoWorstCase());
    for (auto _ : state)
        peakOf({D88INFO_PATH, image, option});
}
BENCHMARK_CAPTURE(InfoWorstCase, chains, "--chains")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(InfoWorstCase, map, "--map")->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_CAPTURE(PeakMemory, sample, "sample.d88", [] { return imagebuilder::sampleDisk().bytes(); },
                  D88EXTRACT_PATH, "-d")
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeakMemory, full_disk, "full.d88", [] { return fullDisk().bytes(); },
                  D88EXTRACT_PATH, "-d")
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeakMemory, sixty_four_disks, "sixty-four.d88", sixtyFourDisks, D88EXTRACT_PATH, "-d")
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeakMemory, worst_case, "worst-0.d88", [] { return worstCase(0).bytes(); },
                  D88EXTRACT_PATH, "-d")
    ->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(PeakMemory, worst_case_4080, "worst-4080.d88", [] { return worstCase(4080).bytes(); },
                  D88EXTRACT_PATH, "-d")
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeakMemory, index_worst_case, "index-worst.d88", indexWorstCase, D88EXTRACT_PATH, "-d")
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeakMemory, d88info_index_worst_case, "index-worst.d88", indexWorstCase, D88INFO_PATH,
                  "--chains")
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeakMemory, d88info_sixty_four_disks, "sixty-four.d88", sixtyFourDisks, D88INFO_PATH,
                  "--chains")
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeakMemory, d88info_sixty_four_disks_map, "sixty-four.d88", sixtyFourDisks,
                  D88INFO_PATH, "--map")
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeakMemory, d88info_worst_case, "info-worst.d88", infoWorstCase, D88INFO_PATH,
                  "--chains")
    ->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(PeakMemory, d88info_worst_case_map, "info-worst.d88", infoWorstCase, D88INFO_PATH,
                  "--map")
    ->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    fs::create_directories(benchDirectory() / "out");
    startSpawner();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(benchDirectory());
    return 0;
}
