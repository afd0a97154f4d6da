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

// The edited files the input holds, by number: { files: [{ number, bytes }],
// notes } in file-number order, or { error, notes } with the sentence that
// names what is wrong, by d88insert's rules. notes are the lines about
// names, as d88insert writes them: a file taken under the number a name it
// was renamed to says (003.txt as 003), a zip's entry left out and why.
// rules are the module's, through the adapter: editedName(name, shown) for
// what a name says, say(id, values) for the catalogue's sentences; both
// resolve as promises.
export async function editedFiles(list, rules) {
  const byNumber = new Map();  // number -> { name, bytes }
  const notes = [];
  // Takes a file under the number its name says; the sentence that refuses
  // it otherwise. A file chosen alone is refused when its name says no
  // number; an entry of a zip, as a file of a directory given to
  // d88insert, is left out with a line.
  const add = async (name, bytes, inZip) => {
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
    if (edited.note !== '') notes.push(edited.note);
    byNumber.set(edited.number, { name, bytes });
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
