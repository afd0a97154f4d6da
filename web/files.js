// files.js -- what the page says about files and takes in: the messages of
// broken chains, and edited files named by number, from single files or zips.
// Needs globalThis.fflate (inlined into the page; the npm package in tests).

import { TEXT, MEANINGS } from './strings.js';
import { baseName, hex2 } from './names.js';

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

// The name a chosen file would have had, had nothing renamed it: 003 for
// 003.txt (Notepad's), 003 (1) (a browser's second download) and
// 003 (1).txt; '' for a name of no such shape.
export function renamedStem(name) {
  const shape = /^([0-9A-Fa-f]{3})(?: \(\d{1,4}\))?(?:\.[^.]*)?$/.exec(name);
  return shape && shape[1] !== name ? shape[1] : '';
}

// The edited files the input holds, by number: { files: [{ number, bytes }],
// notes } in file-number order, or { error, notes } with the sentence that
// names what is wrong, by d88insert's rules. notes are the page's lines
// about names: a chosen file taken under the number its name begins with
// (003.txt as 003), a zip's entry skipped. rules are the module's, through
// the adapter: fileNumber(name) for the number a name says, say(id, values)
// for the catalogue's sentences; both resolve as promises.
export async function editedFiles(list, rules) {
  const byNumber = new Map();  // number -> { name, bytes }
  const notes = [];
  // Takes a file under the number its name says; the sentence that refuses
  // it otherwise. A file chosen alone may have been renamed on its way
  // (003.txt): it is taken as its number, with a note. Inside a zip only
  // exact names count: every other entry is skipped, with a note.
  const add = async (name, bytes, inZip) => {
    let number = await rules.fileNumber(baseName(name));
    if (number === 0 && inZip) {
      notes.push(TEXT.skipped(name));
      return '';
    }
    if (number === 0) {
      const stem = renamedStem(baseName(name));
      number = stem === '' ? 0 : await rules.fileNumber(stem);
      if (number === 0) {
        notes.push(TEXT.hexHint);
        return rules.say('NotAFileNumber', [name]);
      }
      notes.push(TEXT.takenAs(name, stem.toUpperCase()));
    }
    const earlier = byNumber.get(number);
    if (earlier) return rules.say('GivenTwice', [number, earlier.name, name]);
    byNumber.set(number, { name, bytes });
    return '';
  };
  for (const file of list) {
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      return { error: await rules.say('CantRead', [file.name, error?.message ?? String(error)]), notes };
    }
    if (/\.zip$/i.test(file.name)) {
      let entries;
      try {
        entries = globalThis.fflate.unzipSync(bytes);
      } catch (error) {
        return { error: TEXT.badZip(file.name, error?.message ?? String(error)), notes };
      }
      for (const [path, content] of Object.entries(entries)) {
        if (path.endsWith('/')) continue;
        const why = await add(`${file.name}/${path}`, content, true);
        if (why) return { error: why, notes };
      }
    } else {
      const why = await add(file.name, bytes, false);
      if (why) return { error: why, notes };
    }
  }
  if (byNumber.size === 0) {
    notes.push(TEXT.hexHint);
    return { error: await rules.say('NoneNamed'), notes };
  }
  return { files: [...byNumber].sort((a, b) => a[0] - b[0]).map(([number, { bytes }]) => ({ number, bytes })), notes };
}
