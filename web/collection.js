// collection.js -- a collection dropped on the page (a zip of images, or a
// folder), as lines: the same one-line facts of each disk that d88info
// --format=jsonl writes, from the module's facts (the collection library's
// diskFacts), and a line for each input that is no image or is refused. No
// DOM, and no rule of its own: the module's calls are given (d88.js's, or a
// test's) -- facts(bytes), member(...) for each of a zip's entries,
// memberPaths(names), emptyInput(), archiveFailed(detail),
// readFailed(detail), walkDepth(level) -- and every
// refusal, its problem's name and its sentence are theirs.
//
// A zip's members are read by zip.js, one level deep: an archive inside it
// gets a line and is not opened. Member paths are ARCHIVE//MEMBER, as
// d88info shows them; a folder's files are FOLDER/.../NAME, in the order of
// d88info's walk (each directory's entries by their names' UTF-8 bytes,
// directories walked as they come). Names are shown, never used as paths.

import { TEXT } from './strings.js';
import { zipEntries, memberBytes } from './zip.js';

// The line of an input or member refused: its path, and the module's
// problem line (a ProblemLine or a Member: its problem and its sentence).
function refusal(path, line) {
  return { path, error: line.problem, reason: line.reason };
}

// The lines of one input's bytes: a line per disk, or one for bytes that
// are no image; a zip at the top is read on, member by member. reread()
// gives the bytes again, when a line is chosen.
async function inputLines(calls, path, bytes, reread, top, lines) {
  const facts = await calls.facts(bytes);
  if (facts.notImage === 'zip' && top) {
    await zipLines(calls, path, bytes, lines);
  } else if (facts.archive && !top) {
    lines.push({ path, error: facts.problem, kind: facts.notImage, reason: TEXT.nestedArchive(facts.reason) });
  } else if (facts.notImage !== '') {
    lines.push({ path, error: facts.problem, kind: facts.notImage, reason: facts.reason });
  } else if (facts.disks.length === 0) {
    lines.push({ path, disks: 0, read: reread });
  } else {
    for (const disk of facts.disks) lines.push({ path, fact: disk, read: reread });
  }
}

async function zipLines(calls, path, bytes, lines) {
  const { entries, damaged } = await zipEntries(bytes, calls.member);
  const paths = await calls.memberPaths(entries.map((entry) => entry.name));
  if (entries.length === 0 && !damaged) lines.push(refusal(path, await calls.emptyInput()));
  for (const [i, entry] of entries.entries()) {
    const member = `${path}//${paths[i]}`;
    if (!entry.verdict.taken) {
      lines.push(refusal(member, entry.verdict));
      continue;
    }
    const got = memberBytes(bytes, entry);
    if (got.unreadable) {
      lines.push(refusal(member, await calls.archiveFailed(got.unreadable)));
      continue;
    }
    const reread = async () => memberBytes(bytes, entry).bytes;
    await inputLines(calls, member, got.bytes, reread, false, lines);
  }
  if (damaged) lines.push(refusal(path, await calls.archiveFailed('damaged')));
}

// Every line of inputs ([{ path, read }], read() resolving to the bytes, or
// { path, refused } for one already refused, refused(calls) resolving to its
// problem line, in the language set now), in order.
export async function collectionLines(inputs, calls) {
  const lines = [];
  for (const input of inputs) {
    if (input.refused) {
      lines.push(refusal(input.path, await input.refused(calls)));
      continue;
    }
    let bytes;
    try {
      bytes = await input.read();
    } catch (error) {
      lines.push(refusal(input.path, await calls.readFailed(error?.message ?? String(error))));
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
// file is one, a directory gives every file below it, walked recursively as
// deep as the module's walkDepth(level) takes it (a deeper directory gets a
// line), in walk order. A directory that can't be listed gets a line too,
// and one with no entry (the module's emptyInput()).
export async function entryInputs(entry, calls) {
  const inputs = [];
  const walk = async (at, path, depth) => {
    if (at.isFile) {
      inputs.push({ path, read: () => new Promise((resolve, reject) => at.file(resolve, reject))
        .then(async (file) => new Uint8Array(await file.arrayBuffer())) });
      return;
    }
    if (!(await calls.walkDepth(depth)).taken) {
      inputs.push({ path, refused: (asked) => asked.walkDepth(depth) });
      return;
    }
    let entries;
    try {
      entries = await allEntries(at);
    } catch (error) {
      inputs.push({ path, read: () => Promise.reject(error) });
      return;
    }
    if (entries.length === 0) inputs.push({ path, refused: (asked) => asked.emptyInput() });
    for (const inner of entries) await walk(inner, `${path}/${inner.name}`, depth + 1);
  };
  await walk(entry, entry.name, 0);
  return inputs.sort((a, b) => walkOrder(a.path, b.path));
}
