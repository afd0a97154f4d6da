// strings.js -- every element id and every word of the page, in one place.
//
// The ids are a contract: scripts drive the page through them, and the
// README lists them. d88extract's messages are kept as the very Shift_JIS
// bytes the tool writes and decoded for display, each with its English
// meaning from the README's table.

import { fileName, hex2, withCommas } from './names.js';
import { mediaName } from './codes.js';

export const IDS = {
  image: 'image',                 // the image file input
  drop: 'drop',                   // the drop zone around it
  disk: 'disk',                   // the disk selector
  report: 'report',               // the report
  map: 'map',                     // the map's SVG
  mapFacts: 'map-facts',          // what the hovered or focused cluster holds
  downloadAll: 'download-all',    // the zip of all files
  fileList: 'file-list',          // the table of files
  fileView: 'file-view',          // the chosen file's size, hex and text views
  files: 'files',                 // file input, multiple, for edited files
  allocate: 'allocate',           // the --allocate checkbox
  insert: 'insert',               // the button that puts the files back
  insertReport: 'insert-report',  // the per-file lines
  downloadImage: 'download-image', // the new image
  status: 'status',               // what the page is doing, or what went wrong
  version: 'version',             // the project's version
};

export const TEXT = {
  title: 'D88 disk image: the files of a disk, in your browser',
  intro: 'Drop a D88 image here, or pick one. Nothing leaves this computer: the page makes no network request.',
  pick: 'Image file',
  disk: 'Disk',
  diskOption: (index, name) => `disk ${index}${name ? `: ${name}` : ''}`,
  reading: 'Reading the image…',
  noDisk: 'This file holds no disk: it is shorter than a disk header (688 bytes).',
  cantRead: (name, why) => `Can't read '${name}': ${why}`,
  outOfMemory: 'the page ran out of memory',
  moduleFailed: (why) => `The page's WebAssembly module failed: ${why}`,
  imageSize: (bytes, disks) => `${bytes} bytes, ${disks} disk${disks === 1 ? '' : 's'}`,
  header: 'Header',
  quoted: (name) => `"${name}"`,
  offset: (decimal, hex) => `${decimal} (0x${hex})`,
  mediaType: (hex, name) => `0x${hex} (${name})`,
  verdict: (words, reason) => (reason ? `${words}: ${reason}` : words),
  name: 'name',
  start: 'start',
  size: 'size',
  media: 'media type',
  tracks: 'tracks present',
  unreadableDisk: (index) => `disk ${index}: its header can't be read`,
  layout: 'layout',
  verdicts: { fits: 'fits', partly: 'fits partly', no: 'does not fit' },
  verdictHelp: 'whether d88extract can read this disk: tracks 2 to 79 of 16 sectors of 256 bytes',
  filesHeading: 'Files',
  noFiles: 'No file: no cluster 01 to 26 has a link.',
  columns: ['file', 'bytes', 'end', 'clusters'],
  ends: {
    end_mark: (link) => `end mark ${link}`,
    invalid_link: (link) => `invalid link ${link}`,
    loop: (link) => `loop to ${link}`,
    empty_cluster: () => 'empty cluster',
  },
  showFile: (name) => `show ${name}`,
  downloadFile: (name) => `download ${name}`,
  downloadMark: '↓',
  downloadAll: 'Download all files (zip)',
  brokenHeading: 'Broken chains',
  noBroken: 'Every chain ends in an end mark.',
  sharedHeading: 'Clusters reached by more than one file',
  noShared: 'none',
  sharedCluster: (cluster, files) => `${cluster} (${files.join(', ')})`,
  mapHeading: 'Cluster map',
  mapHelp: 'Each row holds six tracks, from the track at its left; each track is two clusters side by side (sectors 1-8, then 9-16). Hover or focus a cluster to see its facts; choose a file to highlight its clusters.',
  mapTitle: (name, disk) => `clusters of disk ${disk}${name ? ` "${name}"` : ''}`,
  cluster: (c, track, first, last, files, link, state) =>
    `cluster ${c}: track ${track}, sectors ${first}-${last}, files ${files || 'none'}, link ${link}, ${state}`,
  states: {
    unreadable: 'unreadable',
    broken: 'broken',
    shared: 'shared',
    end: 'last cluster of a file',
    file: 'file',
    free: 'free',
    orphan: 'orphan (left by a removed file)',
  },
  legendHeading: 'Clusters by state',
  legendCount: (words, count) => `${words}: ${count}`,
  fileHeading: (name, size) => `${name}: ${size} bytes`,
  hex: 'Hex',
  moreBytes: (count) => `... ${withCommas(count)} more bytes`,
  text: 'Text (Shift_JIS)',
  insertHeading: 'Put files back',
  insertHelp: 'Choose edited files named by file number (001 to 026), or a zip of them. They go back along the chains they came from, as d88insert puts them.',
  insertFiles: 'Edited files or a zip',
  allocate: 'take free clusters when a file needs more (--allocate)',
  insertButton: 'Build the new image',
  downloadImage: (name) => `Download ${name}`,
  badName: (name) => `'${name}' is not named like a file number, 001 to 026`,
  twice: (name) => `file number ${name} is given twice`,
  cantReadEdited: (name, why) => `can't read '${name}': ${why}`,
  noneNamed: 'no file named like a file number, 001 to 026, in what was given',
  badZip: (name, why) => `'${name}' is not a zip that can be read: ${why}`,
  refused: (line) => `refused: ${line}`,
  failed: (what) => `${what}; nothing written`,
  nothingWritten: 'nothing written',
  version: (v) => `version ${v}`,
};

// d88extract's messages as it writes them (Shift_JIS bytes), and what they
// mean, from the README's table, with the numbers put in.
const INVALID_LINK = [0x8e, 0x9f, 0x82, 0xcc, 0x83, 0x4e, 0x83, 0x89, 0x83, 0x58, 0x83, 0x5e, 0x94, 0xcd,
  0x88, 0xcd, 0x82, 0xaa, 0x88, 0xd9, 0x8f, 0xed, 0x82, 0xc5, 0x82, 0xb7];  // 次のクラスタ範囲が異常です
const LOOP = [0x83, 0x4e, 0x83, 0x89, 0x83, 0x58, 0x83, 0x5e, 0x82, 0xaa, 0x8f, 0x7a, 0x8a, 0xc2,
  0x82, 0xb5, 0x82, 0xc4, 0x82, 0xa2, 0x82, 0xdc, 0x82, 0xb7];  // クラスタが循環しています

export const MESSAGES = {
  invalid_link: {
    bytes: INVALID_LINK,
    meaning: (now, next) => `the next cluster is out of range: cluster ${now} links to ${next}, which is no cluster`,
  },
  // A chain that runs into an empty cluster gets the same message, with 00.
  empty_cluster: {
    bytes: INVALID_LINK,
    meaning: (now) => `the next cluster is out of range: cluster ${now} links to 00, after the file's first cluster`,
  },
  loop: {
    bytes: LOOP,
    meaning: (now, next) => (now === next
      ? `the clusters form a loop: cluster ${now} can't be read, so it shows as linking to itself`
      : `the clusters form a loop: cluster ${now} links to ${next}, which the chain has passed`),
  },
};

// d88insert's words for why a chain doesn't end, and why a file is refused.
const BROKEN_WHY = {
  unreadable: (b) => `cluster ${hex2(b.cluster)} can't be read whole`,
  empty_cluster: (b) => `it runs into the empty cluster ${hex2(b.cluster)}`,
  invalid_link: (b) => `cluster ${hex2(b.cluster)} links to ${hex2(b.link)}, which is no cluster`,
  loop: (b) => `cluster ${hex2(b.cluster)} links back to ${hex2(b.link)}`,
};

const REFUSED_WHY = {
  no_file: () => "there is no file under this number (its first cluster's link is 0)",
  no_end_mark: (l) => `its chain has no end mark: ${BROKEN_WHY[l.broken?.kind]?.(l.broken) ?? l.broken?.kind}`,
  too_large: () => 'it is larger than a disk can hold',
  past_cluster: (l) => `its end mark ${hex2(l.endMark)} yields bytes past its last cluster, which must be zeros`,
  needs_allocate: (l) => `it needs ${l.needed} clusters and its chain has ${l.have} (--allocate lets it take free ones)`,
  not_enough_free: (l) => `it needs ${l.needed} clusters, its chain has ${l.have} and ${l.free} are free`,
};

// d88insert's words for a new image that doesn't read back as planned.
const CHECK_WHY = {
  unreadable: () => "can't read the new image back",
  not_as_planned: (n) => `file ${fileName(n)} does not come back as written`,
  other_changed: (n) => `file ${fileName(n)}, not inserted, does not come back as it was`,
  unplaced: (n) => `cluster ${hex2(n)} is no longer where it was`,
};

// Why the new image was not made, as d88insert says it.
export function failedLine(result) {
  return TEXT.failed(CHECK_WHY[result.check]?.(result.number) ?? result.check);
}

const clusterList = (clusters) => clusters.map(hex2).join(' ');

// The lines d88insert writes for a plan: one per file, in file-number
// order, then the files that change too, then the conflicts (there without
// d88insert's "d88insert: " prefix).
export function insertLines(result) {
  const plural = (n, one, many) => (n === 1 ? one : many);
  const lines = result.lines.map((l) => {
    if (l.refusal !== 'none') return `${fileName(l.number)}: refused: ${REFUSED_WHY[l.refusal]?.(l) ?? l.refusal}`;
    let text = `${withCommas(l.length)} ${plural(l.length, 'byte', 'bytes')} into ${l.clusters.length} ` +
      plural(l.clusters.length, 'cluster', 'clusters');
    if (l.padding > 0) text += `, padded by ${withCommas(l.padding)}`;
    if (l.allocated.length > 0) text += `; took free clusters ${clusterList(l.allocated)}`;
    if (l.dropped.length > 0) {
      text += plural(l.dropped.length, `; cluster ${clusterList(l.dropped)} is no longer reached by it`,
        `; clusters ${clusterList(l.dropped)} are no longer reached by it`);
    }
    return `${fileName(l.number)}: ${text}`;
  });
  for (const s of result.shared ?? [])
    lines.push(`${fileName(s.number)}: changes too: it shares cluster ${hex2(s.cluster)} with ${fileName(s.by)}`);
  for (const c of result.conflicts ?? []) {
    lines.push(`refused: files ${fileName(c.files[0])} and ${fileName(c.files[1])} would write different bytes ` +
      `into cluster ${hex2(c.cluster)}`);
  }
  return lines;
}

// ---- The layout, as d88info words it ----

// Numbers as "10-11, 14".
function runs(numbers) {
  const parts = [];
  for (let i = 0; i < numbers.length;) {
    let j = i;
    while (j + 1 < numbers.length && numbers[j + 1] === numbers[j] + 1) ++j;
    parts.push(j > i ? `${numbers[i]}-${numbers[j]}` : String(numbers[i]));
    i = j + 1;
  }
  return parts.join(', ');
}

// A long list of what is missing is cut after about this many characters.
const MAX_REASON_TEXT = 120;

const GAP_WHY = {
  none: () => '',
  no_data_tracks: () => 'tracks 2 to 79 are missing',
  single_sided: () => 'the disk is single-sided',
  mixed_sizes: () => 'tracks mix sector sizes',
  sector_size: (g) => {
    const reason = `tracks hold ${g.records} sector${g.records === 1 ? '' : 's'} of ` +
      `${withCommas(128 * 2 ** Math.min(g.sizeCode, 30))} bytes`;
    const media = mediaName(g.mediaType);
    return media === 'unknown' ? reason : `${reason} (${media})`;
  },
  sector_count: (g) => `${g.records} sector${g.records === 1 ? '' : 's'} per track`,
  numbering: (g) => `sectors are numbered ${g.lowestR} to ${g.highestR}`,
  other_side: () => 'sector IDs name another cylinder or side than their track',
  nothing_whole: () => 'no sector of tracks 2 to 79 is found whole',
  missing: (g) => {
    const parts = [];
    if (g.absent.length > 0) parts.push(`${g.absent.length === 1 ? 'track' : 'tracks'} ${runs(g.absent)} not found`);
    for (const p of g.partial) parts.push(`track ${p.track} lacks R ${runs(p.lacking)}`);
    let reason = '';
    for (const part of parts) {
      if (reason.length + part.length > MAX_REASON_TEXT) {
        reason += '; ...';
        break;
      }
      reason += (reason ? '; ' : '') + part;
    }
    return reason;
  },
};

// The reason d88info prints after a disk's verdict; '' when it fits.
export function layoutReason(gap) {
  return GAP_WHY[gap.kind]?.(gap) ?? gap.kind;
}
