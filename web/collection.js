// collection.js -- a collection dropped on the page (a zip of images, or a
// folder), as lines: the same one-line facts of each disk that d88info
// --format=jsonl writes, from the module's facts (the collection library's
// diskFacts), and a line for each input that is no image or is refused. No
// DOM, and no rule of its own: the module's calls are given (d88.js's, or a
// test's) -- facts(bytes), signature(bytes), member(...) for each of a
// zip's entries, memberPaths(names), emptyInput(), archiveFailed(detail),
// readFailed(detail), walkDepth(level), walkOrder(paths),
// archiveStop(size, inflated, entries) (a zip's bounds) -- and every
// refusal, its problem's name and its sentence are theirs.
//
// A zip's members are read by zip.js, one level deep: an archive inside it
// gets a line and is not opened. Member paths are ARCHIVE//MEMBER, as
// d88info shows them; a folder's files are FOLDER/.../NAME, in the order of
// d88info's walk, as the module gives it. Names are shown, never used as paths.
// A member's lines also carry `archive` (the zip's path) and `member` (what
// follows the //), so that the archive's name can be said once.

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
  if (top && (await calls.signature(bytes)) === 'zip') {
    // A zip by its signature, whatever its size, as the collection library
    // reads one; one that can't be opened at all, whose bytes look like an
    // image, is read as the image.
    const members = [];
    if ((await zipLines(calls, path, bytes, members)) || facts.notImage !== '') {
      lines.push(...members);
      return;
    }
  }
  if (facts.archive && !top) {
    lines.push({ path, error: facts.problem, kind: facts.notImage, reason: TEXT.nestedArchive(facts.reason) });
  } else if (facts.notImage !== '') {
    lines.push({ path, error: facts.problem, kind: facts.notImage, reason: facts.reason });
  } else if (facts.disks.length === 0) {
    lines.push({ path, disks: 0, read: reread });
  } else {
    for (const disk of facts.disks) lines.push({ path, fact: disk, read: reread });
  }
}

// The lines of a zip's members; resolves to whether it could be opened (a
// member found, or no damage).
async function zipLines(calls, path, bytes, lines) {
  const { entries, damaged } = await zipEntries(bytes, calls.member);
  const paths = await calls.memberPaths(entries.map((entry) => entry.name));
  if (entries.length === 0 && !damaged) lines.push(refusal(path, await calls.emptyInput()));
  let inflated = 0;  // what the members read so far inflated to
  for (const [i, entry] of entries.entries()) {
    const tooMany = await calls.archiveStop(bytes.length, 0, i + 1);
    if (tooMany.problem !== 'none') {
      lines.push(refusal(path, tooMany));
      break;
    }
    const member = `${path}//${paths[i]}`;
    const first = lines.length;
    if (!entry.verdict.taken) {
      lines.push(refusal(member, entry.verdict));
    } else {
      const got = memberBytes(bytes, entry);
      if (got.unreadable) {
        lines.push(refusal(member, await calls.archiveFailed(got.unreadable)));
      } else {
        const reread = async () => memberBytes(bytes, entry).bytes;
        await inputLines(calls, member, got.bytes, reread, false, lines);
        inflated += got.bytes.length;
      }
    }
    for (const line of lines.slice(first)) Object.assign(line, { archive: path, member: paths[i] });
    const tooMuch = await calls.archiveStop(bytes.length, inflated, 0);
    if (tooMuch.problem !== 'none') {
      lines.push(refusal(path, tooMuch));
      break;
    }
  }
  if (damaged) lines.push(refusal(path, await calls.archiveFailed('damaged')));
  return !damaged || entries.length > 0;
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

// Inputs in the order of the module's walkOrder(paths): each directory's
// entries as the collection library sorts them, directories walked as they
// come.
async function inWalkOrder(inputs, calls) {
  const order = await calls.walkOrder(inputs.map((input) => input.path));
  return order.map((i) => inputs[i]);
}

// The files of `<input webkitdirectory>` (each with its webkitRelativePath)
// as inputs, in walk order (calls.walkOrder, the module's); resolves to them.
export function folderInputs(files, calls) {
  return inWalkOrder([...files]
    .map((file) => ({ path: file.webkitRelativePath || file.name, read: async () => new Uint8Array(await file.arrayBuffer()) })),
  calls);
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
  return inWalkOrder(inputs, calls);
}
