// inprocess.mjs -- the in-process run of the benchmarks (bench/inprocess.h:
// open the full disk from memory, every file into memory, the chain map and
// the layout verdict) through the WebAssembly module of the node build.
//
//     cmake --workflow --preset node
//     node bench/inprocess.mjs [build/node/bench/d88-inprocess.js] [RUNS]
//
// Prints the mean time of one run; d88-bench's InProcess/memory is the same
// run natively.

import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import path from 'node:path';

const script = path.resolve(process.argv[2] ?? 'build/node/bench/d88-inprocess.js');
const runs = Number(process.argv[3] ?? 2000);
const require = createRequire(import.meta.url);
const createInProcess = require(script);
// The module is handed its .wasm, so that node's fetch is never tried.
const module = await createInProcess({ wasmBinary: readFileSync(script.replace(/\.js$/, '.wasm')) });

const output = module._malloc(8);
module._d88InProcess(Math.max(1, runs / 10), output);  // warm up: compile and settle
const ms = module._d88InProcess(runs, output);
const bytes = module.getValue(output, 'double');
module._free(output);
console.log(`InProcess/memory (wasm, node ${process.versions.node}): ${ms.toFixed(3)} ms per run, ` +
            `${runs} runs, ${bytes} output bytes`);
