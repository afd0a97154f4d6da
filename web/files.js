// files.js -- what the page says about files and takes in: the messages of
// broken chains, and edited files named by number, from single files or zips.
// Needs globalThis.fflate (inlined into the page; the npm package in tests).

import { TEXT, MESSAGES } from './strings.js';
import { fileName, fileNumberOf, hex2 } from './names.js';

// The message d88extract prints for a broken chain, decoded, and its meaning.
export function brokenLines(files) {
  const lines = [];
  for (const f of files) {
    const message = MESSAGES[f.end];
    if (!message) continue;
    const japanese = new TextDecoder('shift_jis').decode(new Uint8Array(message.bytes));
    lines.push({ number: f.number, text: `${japanese}. now = ${hex2(f.now)}, next = ${hex2(f.next)}`,
      meaning: message.meaning(hex2(f.now), hex2(f.next)) });
  }
  return lines;
}

// The edited files the input holds, by number: [{ number, bytes }] or an
// error that names the file, by d88insert's rules.
export async function editedFiles(list) {
  const byNumber = new Map();
  const add = (name, bytes) => {
    const number = fileNumberOf(name);
    if (number === 0) return TEXT.badName(name);
    if (byNumber.has(number)) return TEXT.twice(fileName(number));
    byNumber.set(number, bytes);
    return '';
  };
  for (const file of list) {
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      return { error: TEXT.cantReadEdited(file.name, error?.message ?? String(error)) };
    }
    if (/\.zip$/i.test(file.name)) {
      let entries;
      try {
        entries = globalThis.fflate.unzipSync(bytes);
      } catch (error) {
        return { error: TEXT.badZip(file.name, error?.message ?? String(error)) };
      }
      for (const [path, content] of Object.entries(entries)) {
        if (path.endsWith('/') || fileNumberOf(path) === 0) continue;  // as d88insert skips them in a directory
        const why = add(path, content);
        if (why) return { error: why };
      }
    } else {
      const why = add(file.name, bytes);
      if (why) return { error: why };
    }
  }
  if (byNumber.size === 0) return { error: TEXT.noneNamed };
  return { files: [...byNumber].sort((a, b) => a[0] - b[0]).map(([number, bytes]) => ({ number, bytes })) };
}

