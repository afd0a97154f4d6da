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

// The edited files the input holds, by number: { files: [{ number, bytes }] }
// in file-number order, or { error } with the sentence that names what is
// wrong, by d88insert's rules. rules are the module's, through the adapter:
// fileNumber(name) for the number a name says, say(id, values) for the
// catalogue's sentences; both resolve as promises.
export async function editedFiles(list, rules) {
  const byNumber = new Map();  // number -> { name, bytes }
  // Takes a file under the number its name says; the sentence that refuses
  // it otherwise. A zip's entries that name no number are skipped, as
  // d88insert skips such files in a directory.
  const add = async (name, bytes, inZip) => {
    const number = await rules.fileNumber(baseName(name));
    if (number === 0) return inZip ? '' : rules.say('NotAFileNumber', [name]);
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
      return { error: await rules.say('CantRead', [file.name, error?.message ?? String(error)]) };
    }
    if (/\.zip$/i.test(file.name)) {
      let entries;
      try {
        entries = globalThis.fflate.unzipSync(bytes);
      } catch (error) {
        return { error: TEXT.badZip(file.name, error?.message ?? String(error)) };
      }
      for (const [path, content] of Object.entries(entries)) {
        if (path.endsWith('/')) continue;
        const why = await add(`${file.name}/${path}`, content, true);
        if (why) return { error: why };
      }
    } else {
      const why = await add(file.name, bytes, false);
      if (why) return { error: why };
    }
  }
  if (byNumber.size === 0) return { error: await rules.say('NoneNamed') };
  return { files: [...byNumber].sort((a, b) => a[0] - b[0]).map(([number, { bytes }]) => ({ number, bytes })) };
}
