// zip.js -- the members of a zip, read from its central directory, for the
// page's collection, and each member's bytes, inflated by fflate. This file
// reads the zip's format only: offsets, lengths, the zip64 fields. What a
// member is called and whether it is refused before a byte is inflated (its
// name by the UTF-8 flag, the Unicode path field or Shift_JIS; a name that
// is no safe path; a size or a ratio past the collection library's) are the
// collection library's rules, asked of the module for each entry. No DOM:
// the module's call is given.
//
// Every offset and length comes from the zip and is checked against its
// bytes before it is used; a name is data, never a path.

const le16 = (b, at) => b[at] | (b[at + 1] << 8);
const le32 = (b, at) => (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) + b[at + 3] * 0x1000000;
const le64 = (b, at) => le32(b, at) + le32(b, at + 4) * 0x100000000;

// The zip's entries, in the order of its central directory: [{ name,
// method, flags, packed, size, local, verdict }] (directories left out),
// name and verdict being what member(nameBytes, flags, extra, packed, size)
// resolves to (the module's Member: its name, and whether it is taken), and
// `damaged` true when the directory can't be found or ends early.
export async function zipEntries(bytes, member) {
  const entries = [];
  const END = 22;
  if (bytes.length < END) return { entries, damaged: true };
  let end = bytes.length - END;
  const lowest = Math.max(0, end - 65535);
  while (le32(bytes, end) !== 0x06054b50) {
    if (end === lowest) return { entries, damaged: true };
    --end;
  }
  let count = le16(bytes, end + 10);
  let size = le32(bytes, end + 12);
  let at = le32(bytes, end + 16);
  // Zip64: the end record's locator, just before it, names the real one.
  const locator = end - 20;
  if (locator >= 0 && le32(bytes, locator) === 0x07064b50) {
    const real = le64(bytes, locator + 8);
    if (real + 56 <= locator && le32(bytes, real) === 0x06064b50) {
      count = le64(bytes, real + 32);
      size = le64(bytes, real + 40);
      at = le64(bytes, real + 48);
    }
  }
  const stop = Math.min(end, at + size);
  for (let n = 0; n < count; ++n) {
    if (at + 46 > stop || le32(bytes, at) !== 0x02014b50) return { entries, damaged: true };
    const flags = le16(bytes, at + 8);
    const nameLength = le16(bytes, at + 28);
    const extraLength = le16(bytes, at + 30);
    const next = at + 46 + nameLength + extraLength + le16(bytes, at + 32);
    if (next > stop) return { entries, damaged: true };
    const stored = bytes.subarray(at + 46, at + 46 + nameLength);
    const entry = { name: '', method: le16(bytes, at + 10), flags, packed: le32(bytes, at + 20),
      size: le32(bytes, at + 24), local: le32(bytes, at + 42), verdict: null };
    const extra = at + 46 + nameLength;
    for (let e = extra; e + 4 <= extra + extraLength;) {
      const id = le16(bytes, e);
      const length = le16(bytes, e + 2);
      if (e + 4 + length > extra + extraLength) break;
      if (id === 0x0001) {  // zip64: the fields that are all ones, in this order
        let f = e + 4;
        for (const key of ['size', 'packed', 'local']) {
          if (entry[key] !== 0xffffffff || f + 8 > e + 4 + length) continue;
          entry[key] = le64(bytes, f);
          f += 8;
        }
      }
      e += 4 + length;
    }
    entry.verdict = await member(stored, flags, bytes.subarray(extra, extra + extraLength), entry.packed, entry.size);
    entry.name = entry.verdict.name;
    if (!entry.name.endsWith('/')) entries.push(entry);
    at = next;
  }
  return { entries, damaged: false };
}

// What an entry the collection library takes holds: { bytes }, or
// { unreadable } saying why it can't be read ('encrypted', 'damaged',
// 'truncated', 'compression method N'). Its size is the library's to bound:
// an entry it refuses is never read.
export function memberBytes(bytes, entry) {
  if (entry.flags & 1) return { unreadable: 'encrypted' };
  const at = entry.local;
  if (at + 30 > bytes.length || le32(bytes, at) !== 0x04034b50) return { unreadable: 'damaged' };
  const data = at + 30 + le16(bytes, at + 26) + le16(bytes, at + 28);
  if (data + entry.packed > bytes.length) return { unreadable: 'truncated' };
  const packed = bytes.subarray(data, data + entry.packed);
  try {
    let out;
    if (entry.method === 0) out = packed.slice();
    else if (entry.method === 8) out = globalThis.fflate.inflateSync(packed, { out: new Uint8Array(entry.size) });
    else return { unreadable: `compression method ${entry.method}` };
    if (out.length !== entry.size) return { unreadable: 'damaged' };
    return { bytes: out };
  } catch {
    return { unreadable: 'damaged' };
  }
}
