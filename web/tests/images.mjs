// images.mjs -- D88 images for the module's tests under node, made here:
// disks of tracks of sector records, the clusters of the extraction's layout
// (eight 256-byte sectors, two per track, byte 1 the link), and the one
// malformed disk whose new image can't read back.

const HEADER = 688;

// The CRC-32 of zip, BPS and the patch file, bit by bit: the tests' bytes are few.
export function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
  }
  return (crc ^ 0xffffffff) >>> 0;
}
const RECORD = 16;

// A track of the layout the extraction reads: R 1 to 16, size code 1,
// C = track / 2, H = track % 2.
function standardTrack(track) {
  return Array.from({ length: 16 }, (_, i) => ({ c: track >> 1, h: track & 1, r: i + 1, n: 1, data: new Uint8Array(256) }));
}

// A disk of tracks 0 to count - 1 of the standard layout, its media type 0
// (2D); tracks[t] is a list of records, or undefined for no track.
export function formattedDisk(name, count = 80) {
  return { name, media: 0, tracks: Array.from({ length: count }, (_, t) => standardTrack(t)) };
}

// A disk of another layout: every track holds `records` sectors of size
// code n, numbered from 1.
export function otherDisk(name, records, n, media = 0) {
  const size = 128 << n;
  const tracks = Array.from({ length: 80 }, (_, t) =>
    Array.from({ length: records }, (_, i) => ({ c: t >> 1, h: t & 1, r: i + 1, n, data: new Uint8Array(size) })));
  return { name, media, tracks };
}

const clusterTrack = (a) => (a >> 1) + (a & 1) + 1;
const clusterFirstSector = (a) => (a & 1 ? 1 : 9);

// Puts a cluster's 2,048 bytes (link byte at 1) into its eight sectors.
export function setCluster(disk, cluster, bytes) {
  const track = disk.tracks[clusterTrack(cluster)];
  for (let i = 0; i < 8; ++i) {
    const sector = track?.find((s) => s.r === clusterFirstSector(cluster) + i);
    if (sector) sector.data = bytes.slice(i * 256, (i + 1) * 256);
  }
}

// A cluster of bytes that differ from cluster to cluster, with its link.
export function clusterBytes(link, seed) {
  const bytes = Uint8Array.from({ length: 2048 }, (_, i) => (seed * 31 + i * 7 + (i >> 8)) & 0xff);
  bytes[0] = 0;
  bytes[1] = link;
  return bytes;
}

// The disk's bytes: its header, then each track's records in track order.
export function diskBytes(disk) {
  const records = disk.tracks.flatMap((track) => track ?? []);
  const out = new Uint8Array(HEADER + records.reduce((sum, s) => sum + RECORD + s.data.length, 0));
  const view = new DataView(out.buffer);
  out.set(new TextEncoder().encode(disk.name).subarray(0, 16), 0);
  out[27] = disk.media;
  let at = HEADER;
  disk.tracks.forEach((track, t) => {
    if (!track) return;
    view.setUint32(32 + 4 * t, at, true);
    for (const s of track) {
      out.set([s.c, s.h, s.r, s.n], at);
      view.setUint16(at + 4, track.length, true);
      view.setUint16(at + 14, s.data.length, true);
      out.set(s.data, at + RECORD);
      at += RECORD + s.data.length;
    }
  });
  view.setUint32(28, out.length, true);
  return out;
}

// Disks laid end to end: an image of several.
export function imageOf(...disks) {
  const bytes = disks.map(diskBytes);
  const out = new Uint8Array(bytes.reduce((sum, p) => sum + p.length, 0));
  let at = 0;
  for (const p of bytes) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

// A disk whose track 5 is listed inside the data of track 4: the table
// entry of track 5 points at the data of track 4's sector R1, and the data
// of each of track 4's sectors begins with the header of a track-5 record
// (so each track-5 record's 256 bytes end in the next track-4 record's
// header). Clusters 5 and 6 (track 4, R 1-8 and 9-16) link, through the H
// byte of such a header, to cluster 1, which ends files 005 and 006 (end
// mark F1); cluster 7 (track 5, R 1-8) is file 007, of 254 bytes (end mark
// F1). Writing new bytes into file 007 overwrites a header of track 4's
// records, so file 005, which shares no cluster with it, no longer reads
// back.
export function overlappingDisk() {
  const disk = formattedDisk('OVERLAP');
  setCluster(disk, 1, clusterBytes(0xf1, 1));
  const bytes = diskBytes(disk);
  const view = new DataView(bytes.buffer);
  const track4 = view.getUint32(32 + 4 * 4, true);
  const dataOf = (r) => track4 + (r - 1) * (RECORD + 256) + RECORD;  // track 4's sector R's data
  for (let r = 1; r <= 16; ++r) {
    bytes.set([2, 1, r, 1], dataOf(r));  // C 2, H 1: track 5's IDs
    view.setUint16(dataOf(r) + 4, 16, true);
    view.setUint16(dataOf(r) + 14, 256, true);
  }
  view.setUint32(32 + 4 * 5, dataOf(1), true);
  bytes[dataOf(1) + RECORD + 1] = 0xf1;  // byte 1 of cluster 7: its link
  return bytes;
}

// Another dump of the one disk of image (bytes): its header's name and
// write-protect flag others, its tracks stored in the file from the middle
// of the disk on and then the first half (its track table falls once), or
// with reversed, last to first (as some dumps lay their tracks out), or with
// sides, every track of side 0 and then every track of side 1 (as a dumper
// reading one side at a time stores them), the sectors of each track in
// another order (for 16: R 1, 9, 2, 10, ...), the same records and bytes
// otherwise.
export function otherDump(image, name = 'DUMP 2', { reversed = false, sides = false } = {}) {
  const view = new DataView(image.buffer, image.byteOffset, image.byteLength);
  const tracks = [];
  for (let t = 0; t < 164; ++t) {
    let at = view.getUint32(32 + 4 * t, true);
    if (at === 0) continue;
    const count = view.getUint16(at + 4, true);
    const records = [];
    for (let i = 0; i < count; ++i) {
      const length = RECORD + view.getUint16(at + 14, true);
      records.push(image.subarray(at, at + length));
      at += length;
    }
    const half = Math.ceil(records.length / 2);
    const order = records.flatMap((_, i) => (i < half ? [records[i], records[i + half]] : [])).filter(Boolean);
    tracks.push({ t, records: order });
  }
  const size = HEADER + tracks.reduce((sum, { records }) => sum + records.reduce((s, r) => s + r.length, 0), 0);
  const out = new Uint8Array(size);
  const outView = new DataView(out.buffer);
  out.set(image.subarray(0, HEADER));
  out.fill(0, 0, 17);
  out.set(new TextEncoder().encode(name).subarray(0, 16), 0);
  out[26] = 0x10;
  outView.setUint32(28, size, true);
  for (let t = 0; t < 164; ++t) outView.setUint32(32 + 4 * t, 0, true);
  let at = HEADER;
  const middle = tracks.length >> 1;
  const stored = reversed ? [...tracks].reverse()
    : sides ? [...tracks.filter(({ t }) => t % 2 === 0), ...tracks.filter(({ t }) => t % 2 === 1)]
      : [...tracks.slice(middle), ...tracks.slice(0, middle)];
  for (const { t, records } of stored) {
    outView.setUint32(32 + 4 * t, at, true);
    for (const record of records) {
      out.set(record, at);
      at += record.length;
    }
  }
  return out;
}

// A whole-image IPS patch that makes target from source (of one length,
// under 16 MiB): a record for each run of bytes that differ.
export function ipsOf(source, target) {
  const parts = [new TextEncoder().encode('PATCH')];
  for (let at = 0; at < target.length;) {
    if (source[at] === target[at]) {
      ++at;
      continue;
    }
    let end = at;
    while (end < target.length && end - at < 0xffff && source[end] !== target[end]) ++end;
    parts.push(Uint8Array.of(at >> 16, (at >> 8) & 0xff, at & 0xff, (end - at) >> 8, (end - at) & 0xff),
      target.subarray(at, end));
    at = end;
  }
  parts.push(new TextEncoder().encode('EOF'));
  return concatBytes(parts);
}

// A whole-image BPS patch that makes target from source: source reads where
// bytes stay, target reads where they differ, and the three CRC-32s.
export function bpsOf(source, target, crc32) {
  const parts = [new TextEncoder().encode('BPS1')];
  const number = (value) => {
    const bytes = [];
    for (;;) {
      const x = value % 128;
      value = Math.floor(value / 128);
      if (value === 0) {
        bytes.push(0x80 | x);
        break;
      }
      bytes.push(x);
      value -= 1;
    }
    parts.push(Uint8Array.from(bytes));
  };
  number(source.length);
  number(target.length);
  number(0);
  for (let at = 0; at < target.length;) {
    const same = at < source.length && source[at] === target[at];
    let end = at;
    while (end < target.length && (end < source.length && source[end] === target[end]) === same) ++end;
    number((end - at - 1) * 4 + (same ? 0 : 1));
    if (!same) parts.push(target.subarray(at, end));
    at = end;
  }
  const le32 = (v) => Uint8Array.of(v & 0xff, (v >>> 8) & 0xff, (v >>> 16) & 0xff, v >>> 24);
  parts.push(le32(crc32(source)), le32(crc32(target)));
  const body = concatBytes(parts);
  return concatBytes([body, le32(crc32(body))]);
}

function concatBytes(parts) {
  const out = new Uint8Array(parts.reduce((sum, p) => sum + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

// A folder as the browser's entries give it: a directory reader hands its
// entries over two at a time, then an empty batch.
export function folderEntry(name, tree) {
  if (!(tree instanceof Object) || tree instanceof Uint8Array)
    return { name, isFile: true, isDirectory: false, file: (ok) => ok(new Blob([tree])) };
  const entries = Object.entries(tree).map(([n, t]) => folderEntry(n, t));
  return { name, isFile: false, isDirectory: true, createReader: () => {
    let at = 0;
    return { readEntries: (ok) => setTimeout(() => { ok(entries.slice(at, at + 2)); at += 2; }, 0) };
  } };
}

