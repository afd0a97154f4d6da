// zip.js -- the members of a zip, read from its central directory, for the
// page's collection: their names (UTF-8 where the entry says so, else
// Shift_JIS, or Info-ZIP's Unicode path where it names the name stored),
// which to refuse before a byte is inflated (a name with '..', an absolute
// path or a control character; over 2 GiB; a ratio past the collection
// library's), and each member's bytes, inflated by fflate. No DOM, no
// module: the Shift_JIS decoder and the limits are given.
//
// Every offset and length comes from the zip and is checked against its
// bytes before it is used; a name is data, never a path.

// Past this many bytes a member may expand at most `largestRatio` times
// the bytes stored for it, as d88info --format has it.
export const RATIO_FLOOR = 16 * 1024 * 1024;

const le16 = (b, at) => b[at] | (b[at + 1] << 8);
const le32 = (b, at) => (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) + b[at + 3] * 0x1000000;
const le64 = (b, at) => le32(b, at) + le32(b, at + 4) * 0x100000000;

// The CRC-32 of zip, bit by bit: names are short.
export function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// Whether a member's name is one no tool should take as a path: empty, an
// absolute path (/, \ or a drive), a control character, or a '..' part.
export function unsafeName(name) {
  if (name === '' || name[0] === '/' || name[0] === '\\' || name[1] === ':') return true;
  if (/[\u0000-\u001f\u007f]/u.test(name)) return true;
  return name.split(/[/\\]/u).includes('..');
}

// The zip's entries, in the order of its central directory: [{ name,
// method, flags, packed, size, local }] (directories left out), and
// `damaged` true when the directory can't be found or ends early.
export async function zipEntries(bytes, shiftJis) {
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
  const utf8 = new TextDecoder('utf-8');
  for (let n = 0; n < count; ++n) {
    if (at + 46 > stop || le32(bytes, at) !== 0x02014b50) return { entries, damaged: true };
    const flags = le16(bytes, at + 8);
    const nameLength = le16(bytes, at + 28);
    const extraLength = le16(bytes, at + 30);
    const next = at + 46 + nameLength + extraLength + le16(bytes, at + 32);
    if (next > stop) return { entries, damaged: true };
    const stored = bytes.subarray(at + 46, at + 46 + nameLength);
    let name = flags & 0x0800 ? utf8.decode(stored) : await shiftJis(stored);
    const entry = { name, method: le16(bytes, at + 10), flags, packed: le32(bytes, at + 20),
      size: le32(bytes, at + 24), local: le32(bytes, at + 42) };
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
      } else if (id === 0x7075 && !(flags & 0x0800) && length >= 5 && bytes[e + 4] === 1 &&
                 le32(bytes, e + 5) === crc32(stored)) {
        name = utf8.decode(bytes.subarray(e + 9, e + 4 + length));
      }
      e += 4 + length;
    }
    entry.name = name;
    if (!name.endsWith('/')) entries.push(entry);
    at = next;
  }
  return { entries, damaged: false };
}

// What an entry holds: { bytes }, or { problem, detail } where it is refused
// ('unsafe_name', 'too_large', 'ratio') or can't be read ('archive', with
// what is wrong).
export function memberBytes(bytes, entry, { largestInput, largestRatio }) {
  if (unsafeName(entry.name)) return { problem: 'unsafe_name' };
  if (entry.size > largestInput) return { problem: 'too_large' };
  if (entry.size > RATIO_FLOOR && entry.size / Math.max(entry.packed, 1) > largestRatio) return { problem: 'ratio' };
  if (entry.flags & 1) return { problem: 'archive', detail: 'encrypted' };
  const at = entry.local;
  if (at + 30 > bytes.length || le32(bytes, at) !== 0x04034b50) return { problem: 'archive', detail: 'damaged' };
  const data = at + 30 + le16(bytes, at + 26) + le16(bytes, at + 28);
  if (data + entry.packed > bytes.length) return { problem: 'archive', detail: 'truncated' };
  const packed = bytes.subarray(data, data + entry.packed);
  try {
    let out;
    if (entry.method === 0) out = packed.slice();
    else if (entry.method === 8) out = globalThis.fflate.inflateSync(packed, { out: new Uint8Array(entry.size) });
    else return { problem: 'archive', detail: `compression method ${entry.method}` };
    if (out.length !== entry.size) return { problem: 'archive', detail: 'damaged' };
    return { bytes: out };
  } catch {
    return { problem: 'archive', detail: 'damaged' };
  }
}

// The kinds of bytes that are archives d88info --format opens (one level
// deep): the page shows such a member's line and doesn't open it.
export const ARCHIVE_KINDS = ['zip', 'lha', 'cab', '7z', 'gzip'];
