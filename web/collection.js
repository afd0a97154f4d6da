// collection.js -- a collection dropped on the page (a zip of images, or a
// folder), as lines: the same one-line facts of each disk that d88info
// --format=jsonl writes, from the module's facts (the collection library's
// diskFacts), and a line for each input that is no image or is refused. No
// DOM: the module's calls are given (d88.js's, or a test's).
//
// A zip's members are read by zip.js, one level deep: an archive inside it
// gets a line and is not opened. Member paths are ARCHIVE//MEMBER, as
// d88info shows them; a folder's files are FOLDER/.../NAME, in the order of
// d88info's walk (each directory's entries by their names' UTF-8 bytes,
// directories walked as they come). Names are shown, never used as paths.

import { TEXT } from './strings.js';
import { zipEntries, memberBytes, ARCHIVE_KINDS } from './zip.js';

// Directory levels below the folder given, at most, as d88info walks them.
export const DEEPEST_WALK = 64;

// The catalogue's message for each refusal of a member, and its values.
const REFUSALS = {
  unsafe_name: () => ['InputUnsafeName', []],
  too_large: () => ['InputTooLarge', []],
  ratio: (limits) => ['InputRatio', [limits.largestRatio]],
  archive: (limits, detail) => ['InputArchive', [detail]],
  too_deep: () => ['InputTooDeep', []],
};

async function refusal(calls, path, problem, limits = {}, detail = '') {
  const [id, values] = REFUSALS[problem](limits, detail);
  return { path, error: problem, reason: await calls.say(id, values) };
}

// The lines of one input's bytes: a line per disk, or one for bytes that
// are no image; a zip at the top is read on, member by member. reread()
// gives the bytes again, when a line is chosen.
async function inputLines(calls, path, bytes, reread, top, lines) {
  const facts = await calls.facts(bytes);
  if (facts.notImage === 'zip' && top) {
    await zipLines(calls, path, bytes, lines);
  } else if (facts.notImage !== '' && ARCHIVE_KINDS.includes(facts.notImage) && !top) {
    lines.push({ path, error: 'not_image', kind: facts.notImage, reason: TEXT.nestedArchive(facts.reason) });
  } else if (facts.notImage !== '') {
    lines.push({ path, error: 'not_image', kind: facts.notImage, reason: facts.reason });
  } else if (facts.disks.length === 0) {
    lines.push({ path, disks: 0, read: reread });
  } else {
    for (const disk of facts.disks) lines.push({ path, fact: disk, read: reread });
  }
}

async function zipLines(calls, path, bytes, lines) {
  const limits = await calls.limits();
  const { entries, damaged } = await zipEntries(bytes, calls.shiftJis);
  for (const entry of entries) {
    const member = `${path}//${entry.name}`;
    const got = memberBytes(bytes, entry, limits);
    if (got.problem) {
      lines.push(await refusal(calls, member, got.problem, limits, got.detail));
      continue;
    }
    const reread = async () => memberBytes(bytes, entry, limits).bytes;
    await inputLines(calls, member, got.bytes, reread, false, lines);
  }
  if (damaged) lines.push(await refusal(calls, path, 'archive', limits, 'damaged'));
}

// Every line of inputs ([{ path, read }], read() resolving to the bytes, or
// { path, problem } for one already refused), in order.
export async function collectionLines(inputs, calls) {
  const lines = [];
  for (const input of inputs) {
    if (input.problem) {
      lines.push(await refusal(calls, input.path, input.problem));
      continue;
    }
    let bytes;
    try {
      bytes = await input.read();
    } catch (error) {
      lines.push({ path: input.path, error: 'cant_read', reason: error?.message ?? String(error) });
      continue;
    }
    await inputLines(calls, input.path, bytes, input.read, true, lines);
  }
  return lines;
}

// ---- Folders ----

const utf8 = new TextEncoder();

// Paths by their parts, each compared by its UTF-8 bytes: the order of a
// walk that sorts each directory's entries and walks directories as they come.
export function walkOrder(a, b) {
  const x = a.split('/').map((p) => utf8.encode(p));
  const y = b.split('/').map((p) => utf8.encode(p));
  for (let i = 0; i < Math.min(x.length, y.length); ++i) {
    const p = x[i];
    const q = y[i];
    for (let k = 0; k < Math.min(p.length, q.length); ++k) if (p[k] !== q[k]) return p[k] - q[k];
    if (p.length !== q.length) return p.length - q.length;
  }
  return x.length - y.length;
}

// The files of `<input webkitdirectory>` (each with its webkitRelativePath)
// as inputs, in walk order.
export function folderInputs(files) {
  return [...files]
    .map((file) => ({ path: file.webkitRelativePath || file.name, read: async () => new Uint8Array(await file.arrayBuffer()) }))
    .sort((a, b) => walkOrder(a.path, b.path));
}

// Every entry a directory reader gives: it gives them a batch at a time,
// until an empty one.
function allEntries(directory) {
  const reader = directory.createReader();
  const found = [];
  return new Promise((resolve, reject) => {
    const more = () => reader.readEntries((batch) => {
      if (batch.length === 0) {
        resolve(found);
        return;
      }
      found.push(...batch);
      more();
    }, reject);
    more();
  });
}

// The inputs under a dropped entry (DataTransferItem.webkitGetAsEntry()): a
// file is one, a directory gives every file below it, walked recursively,
// at most DEEPEST_WALK levels down (a deeper directory gets a line), in
// walk order. A directory that can't be listed gets a line too.
export async function entryInputs(entry) {
  const inputs = [];
  const walk = async (at, path, depth) => {
    if (at.isFile) {
      inputs.push({ path, read: () => new Promise((resolve, reject) => at.file(resolve, reject))
        .then(async (file) => new Uint8Array(await file.arrayBuffer())) });
      return;
    }
    if (depth > DEEPEST_WALK) {
      inputs.push({ path, problem: 'too_deep' });
      return;
    }
    let entries;
    try {
      entries = await allEntries(at);
    } catch (error) {
      inputs.push({ path, read: () => Promise.reject(error) });
      return;
    }
    for (const inner of entries) await walk(inner, `${path}/${inner.name}`, depth + 1);
  };
  await walk(entry, entry.name, 0);
  return inputs.sort((a, b) => walkOrder(a.path, b.path));
}
