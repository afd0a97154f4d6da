// strings.js -- every element id and the page's own words, in one place.
//
// The ids are a contract: scripts drive the page through them, and the
// README lists them. The tools' sentences are not here: the module makes
// them from the words library's catalogue (the layout verdict, how a chain
// ends, d88extract's messages, the lines of putting files back, the checks
// of edited files). What is here is the page's: headings, labels, help, and
// the English meaning of each d88extract message, from the README's table.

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

// Numbers as the page's language groups them: 11,252.
const NUMBERS = new Intl.NumberFormat('en-US', { useGrouping: true, maximumFractionDigits: 0 });

export function grouped(value) {
  return NUMBERS.format(value);
}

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
  zipFailed: (why) => `The zip of the files can't be made: ${why}`,
  imageSize: (bytes, disks) => `${grouped(bytes)} bytes, ${disks} disk${disks === 1 ? '' : 's'}`,
  header: 'Header',
  quoted: (name) => `"${name}"`,
  offset: (decimal, hex) => `${grouped(decimal)} (0x${hex})`,
  mediaType: (hex, name) => `0x${hex} (${name})`,
  name: 'name',
  start: 'start',
  size: 'size',
  media: 'media type',
  tracks: 'tracks present',
  layout: 'layout',
  verdictHelp: 'whether d88extract can read this disk: tracks 2 to 79 of 16 sectors of 256 bytes',
  filesHeading: 'Files',
  noFiles: 'No file: no cluster 01 to 26 has a link.',
  columns: ['file', 'bytes', 'end', 'clusters'],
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
  fileHeading: (name, size) => `${name}: ${grouped(size)} bytes`,
  hex: 'Hex',
  moreBytes: (count) => `... ${grouped(count)} more bytes`,
  text: 'Text (Shift_JIS)',
  insertHeading: 'Put files back',
  insertHelp: 'Choose edited files named by file number (001 to 026), or a zip of them. They go back along the chains they came from, as d88insert puts them.',
  insertFiles: 'Edited files or a zip',
  allocate: 'take free clusters when a file needs more (--allocate)',
  insertButton: 'Build the new image',
  downloadImage: (name) => `Download ${name}`,
  badZip: (name, why) => `'${name}' is not a zip that can be read: ${why}`,
  version: (v) => `version ${v}`,
};

// What d88extract's message for a broken chain means, by how the chain
// ends, with its two numbers (in hex) put in.
export const MEANINGS = {
  invalid_link: (now, next) => `the next cluster is out of range: cluster ${now} links to ${next}, which is no cluster`,
  // A chain that runs into an empty cluster gets the same message, with 00.
  empty_cluster: (now) => `the next cluster is out of range: cluster ${now} links to 00, after the file's first cluster`,
  loop: (now, next) => (now === next
    ? `the clusters form a loop: cluster ${now} can't be read, so it shows as linking to itself`
    : `the clusters form a loop: cluster ${now} links to ${next}, which the chain has passed`),
};
