// d88.js -- the adapter: the only code that talks to the compiled module.
//
// It starts the module once, the first time it is needed. Every call returns
// a promise, so that moving the work into a worker changes nothing above
// this file. Codes become the names d88info's JSON prints. It holds one
// image: opening the next releases the last.

import createD88Module from './d88module.mjs';
import { VERDICTS, ENDS, STATES, STATUSES, REFUSALS, BROKEN, GAPS, CHECKS, codeName, mediaName } from './codes.js';

let started = null;

function loadedModule() {
  started ??= createD88Module();
  return started;
}

// Runs a call of the module. A module that failed to start, or failed in a
// call (its memory exhausted, say), is done: the next call starts a fresh
// one. The failure itself is passed on as it is.
async function call(work) {
  try {
    return work(await loadedModule());
  } catch (error) {
    started = null;
    throw error;
  }
}

// Opens the bytes of an image (a Uint8Array; the module copies them).
// Resolves to { ok, disks, size }.
export function openImage(bytes) {
  return call((m) => {
    m.close();
    return m.open(bytes);
  });
}

// One disk's report: header, layout, chains and map, names for codes.
export async function diskReport(disk) {
  const r = await call((m) => m.report(disk));
  if (!r.readable) return { index: r.index, readable: false };
  return {
    index: r.index,
    readable: true,
    start: r.start,
    size: r.size,
    nameBytes: r.nameBytes,
    mediaType: r.mediaType,
    media: mediaName(r.mediaType),
    tracks: r.tracks,
    layout: {
      verdict: codeName(VERDICTS, r.layout.verdict),
      gap: { ...r.layout.gap, kind: codeName(GAPS, r.layout.gap.kind) },
      singleSided: r.layout.singleSided,
    },
    files: r.files.map((f) => ({ ...f, end: codeName(ENDS, f.end) })),
    shared: r.shared,
    map: r.map.map((c) => ({ ...c, state: codeName(STATES, c.state) })),
  };
}

// The files d88extract writes for a disk: [{ number, bytes, end, now, next }].
export async function extractFiles(disk) {
  return (await call((m) => m.extract(disk))).files.map((f) => ({ ...f, end: codeName(ENDS, f.end) }));
}

function planLines(plan) {
  return (plan.lines ?? []).map((line) => ({
    ...line,
    refusal: codeName(REFUSALS, line.refusal),
    broken: line.broken && { ...line.broken, kind: codeName(BROKEN, line.broken.kind) },
  }));
}

// Puts files ([{ number, bytes }]) back into a disk: plans them, makes the
// new image and reads it back. Resolves to { status, lines, shared,
// conflicts, check, number, image } with status a name (`ok`, `refused`,
// `failed`); check (a name) and number say what failed; image only when ok.
export async function insertFiles(disk, files, allocate) {
  const plan = await call((m) => m.plan(disk, files, allocate));
  const planned = { lines: planLines(plan), shared: plan.shared ?? [], conflicts: plan.conflicts ?? [] };
  const status = codeName(STATUSES, plan.status);
  if (status !== 'ok') return { status, ...planned };
  const failed = (result) => ({ status: codeName(STATUSES, result.status), ...planned,
    check: codeName(CHECKS, result.check), number: result.number });
  const built = await call((m) => m.build(disk, files, allocate));
  if (codeName(STATUSES, built.status) !== 'ok') return failed(built);
  const checked = await call((m) => m.check(built.image, disk, files, allocate));
  if (codeName(STATUSES, checked.status) !== 'ok') return failed(checked);
  return { status: 'ok', ...planned, image: built.image };
}
