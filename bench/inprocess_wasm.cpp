// inprocess_wasm.cpp -- the in-process run of the benchmarks (inprocess.h)
// as a WebAssembly module for node: bench/inprocess.mjs loads it and calls
// d88InProcess, which times the run there.

#include "inprocess.h"

#include <chrono>
#include <utility>

using namespace d88;

extern "C" {

// Runs the in-process look at the full disk `runs` times, each opening the
// image from memory (a copy of its bytes handed over); returns the mean time
// of one run in milliseconds, and stores the bytes of every file (as a check
// that the work was done) in *outputBytes.
double d88InProcess(int runs, double* outputBytes)
{
    const imagebuilder::Bytes bytes = inprocess::fullDisk().bytes();
    inprocess::Result result;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        D88Image image;
        image.openBytes(imagebuilder::Bytes(bytes));
        result = inprocess::look(image);
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    *outputBytes = static_cast<double>(result.outputBytes);
    return runs > 0 ? elapsed.count() / runs : 0;
}

}  // extern "C"
