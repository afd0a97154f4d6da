// files.js -- what the page says about files and takes in: the messages of
// broken chains, and edited files named by number, from single files or zips.
// Needs globalThis.fflate (inlined into the page; the npm package in tests).

import { TEXT, MEANINGS } from './strings.js';
import { baseName, hex2 } from './names.js';
import { zipEntries, memberBytes } from './zip.js';

// d88extract's message for each broken chain (as the module gives it with
// the files), and what it means: [{ number, name, text, meaning }].
export function brokenLines(files) {
  return files.filter((f) => f.message !== '').map((f) => ({
    number: f.number,
    name: f.name,
    text: f.message,
    meaning: MEANINGS[f.end]?.(hex2(f.now), hex2(f.next)) ?? '',
  }));
}

// The edited files the input holds, by number: { files: [{ number, bytes }],
// notes } in file-number order, or { error, notes } with the sentence that
// names what is wrong, by d88insert's rules. notes are the lines about
// names, as d88insert writes them: a file taken under the number a name it
// was renamed to says (003.txt as 003), a zip's entry left out and why.
// rules are the module's, through the adapter: editedName(name, shown) for
// what a name says, say(id, values) for the catalogue's sentences,
// signature(bytes) for what the bytes are (a zip by its signature, whatever
// its name, is read member by member; anything else is one edited file),
// member(...) and archiveFailed(detail) for what the collection library
// decides of a zip's entry (its name, its size and ratio, why it can't be
// read), as a zip of images is read; all resolve as promises. An entry is
// inflated only once its name says a file number and the collection library
// takes it.
export async function editedFiles(list, rules) {
  const byNumber = new Map();  // number -> { name, bytes }
  const notes = [];
  // Takes a file under the number its name says, its bytes from read()
  // ({ bytes }, or { error } with the sentence that refuses it); the
  // sentence that refuses it otherwise. A file chosen alone is refused when
  // its name says no number; an entry of a zip, as a file of a directory
  // given to d88insert, is left out with a line.
  const add = async (name, read, inZip) => {
    const edited = await rules.editedName(baseName(name), name);
    if (edited.number === 0 && inZip) {
      notes.push(edited.why);
      return '';
    }
    if (edited.number === 0) {
      notes.push(TEXT.hexHint);
      return rules.say('NotAFileNumber', [name]);
    }
    const earlier = byNumber.get(edited.number);
    if (earlier) return rules.say('GivenTwice', [edited.number, earlier.name, name]);
    const got = await read();
    if (got.error) return got.error;
    if (edited.note !== '') notes.push(edited.note);
    byNumber.set(edited.number, { name, bytes: got.bytes });
    return '';
  };
  // An entry's bytes, once the collection library takes it.
  const entryBytes = async (zip, entry, shown) => {
    if (!entry.verdict.taken) return { error: await rules.say('CantRead', [shown, entry.verdict.reason]) };
    const got = memberBytes(zip, entry);
    if (got.unreadable) return { error: await rules.say('CantRead', [shown, (await rules.archiveFailed(got.unreadable)).reason]) };
    return got;
  };
  for (const file of list) {
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      return { error: await rules.say('CantRead', [file.name, error?.message ?? String(error)]), notes };
    }
    if ((await rules.signature(bytes)) === 'zip') {
      const { entries, damaged } = await zipEntries(bytes, rules.member);
      if (damaged) return { error: TEXT.badZip(file.name, (await rules.archiveFailed('damaged')).reason), notes };
      for (const entry of entries) {
        const shown = `${file.name}/${entry.name}`;
        const why = await add(shown, () => entryBytes(bytes, entry, shown), true);
        if (why) return { error: why, notes };
      }
    } else {
      const why = await add(file.name, async () => ({ bytes }), false);
      if (why) return { error: why, notes };
    }
  }
  if (byNumber.size === 0) {
    notes.push(TEXT.hexHint);
    return { error: await rules.say('NoneNamed'), notes };
  }
  return { files: [...byNumber].sort((a, b) => a[0] - b[0]).map(([number, { bytes }]) => ({ number, bytes })), notes };
}
