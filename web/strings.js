// strings.js -- every element id and the page's own words, in one place, in
// English and in Japanese.
//
// The ids are a contract: scripts drive the page through them, and the
// README lists them. The tools' sentences are not here: the module makes
// them from the words library's catalogue (the layout verdict, how a chain
// ends, d88extract's messages, the lines of putting files back, the checks
// of edited files), in the language the page asks it for. What is here is
// the page's: headings, labels, help, and the meaning of each d88extract
// message, from the README's table.
//
// TEXT and MEANINGS hold the words of the language in use: useLanguage()
// fills them, and every module reads them when it draws, so a change of
// language is a new drawing.

export const IDS = {
  language: 'language',           // the language selector
  image: 'image',                 // the image file input
  drop: 'drop',                   // the image's drop target, around its input
  imageName: 'image-name',        // the name of the image open
  disk: 'disk',                   // the disk selector
  report: 'report',               // the report
  map: 'map',                     // the map's SVG
  mapFacts: 'map-facts',          // what the hovered or focused cluster holds
  downloadAll: 'download-all',    // the zip of all files
  fileList: 'file-list',          // the table of files
  fileView: 'file-view',          // the chosen file's size, hex and text views
  insertBox: 'insert-box',        // the part that puts files back
  filesDrop: 'files-drop',        // the edited files' drop target, around their input
  files: 'files',                 // file input, multiple, for edited files
  allocate: 'allocate',           // the --allocate checkbox
  insert: 'insert',               // the button that puts the files back
  insertNotes: 'insert-notes',    // how the page read the edited files' names
  insertReport: 'insert-report',  // the per-file lines
  downloadImage: 'download-image', // the new image
  patchBox: 'patch-box',          // the part that makes and applies patches
  editedDrop: 'edited-drop',      // the edited image's drop target, around its input
  edited: 'edited',               // file input: the edited image, or an .ips or .bps of the image
  makeReport: 'make-report',      // the lines of making a patch
  downloadPatch: 'download-patch', // the patch made
  patchDrop: 'patch-drop',        // the patch's drop target, around its input
  patch: 'patch',                 // file input: a patch to apply to the image
  applyReport: 'apply-report',    // the lines of applying it
  downloadPatched: 'download-patched', // the patched image
  status: 'status',               // what the page is doing, or what went wrong
  alert: 'alert',                 // the last error line (bytes that are no D88 image), announced; heard, not seen
  insertTarget: 'insert-target',  // the image and disk the files go back into
  folder: 'folder',               // the folder input (webkitdirectory), for a collection
  collection: 'collection',       // a collection's part: its heading, help and list
  collectionHeading: 'collection-heading', // the collection's name
  collectionList: 'collection-list', // the table of a collection's lines, one a disk or input
  version: 'version',             // the project's version
};

// The languages of the page, by their BCP 47 names, each named in itself.
export const LANGUAGES = [
  { name: 'en', words: 'English' },
  { name: 'ja', words: '日本語' },
];

// Numbers grouped as d88info and d88insert group theirs, in either language: 11,252.
const NUMBERS = new Intl.NumberFormat('en-US', { useGrouping: true, maximumFractionDigits: 0 });

export function grouped(value) {
  return NUMBERS.format(value);
}

const ENGLISH = {
  title: 'D88 disk image: the files of a disk, in your browser',
  intro: 'Drop a D88 image here, or pick one. Nothing leaves this computer: the page makes no network request.',
  language: 'Language',
  pick: 'Image file',
  dropImage: 'Drop a D88 image here',
  dropCollection: 'or a zip of images, or a folder, to list them',
  pickFolder: 'Folder',
  collectionHeading: (name) => `Collection: ${name}`,
  collectionHelp: 'Each disk of every image in it, with the facts d88info --format=jsonl gives; choose a path to open its image. Archives inside the zip are not opened here.',
  collectionColumns: ['path', 'disk', 'name', 'media', 'size', 'layout', 'reason', 'tracks', 'files', 'bytes', 'broken', 'shared'],
  collectionSize: (lines) => `${grouped(lines)} line${lines === 1 ? '' : 's'}`,
  openMember: (path, disk) => `open ${path}, disk ${disk}`,
  lineDisk: (disk) => `· disk ${disk}`,
  collectionArchive: (name) => `in ${name}`,
  unreadableDisk: 'header unreadable',
  noDiskLine: 'no disk',
  nestedArchive: (what) => `${what} inside the archive: not opened here (d88info --format reads it)`,
  emptyCollection: 'No file in it.',
  opened: (name) => `Open: ${name}`,
  dropElsewhere: 'Drop an image on the image area at the top, edited files on "Put files back", and an edited image or a patch on its place under "Patches".',
  disk: 'Disk',
  diskOption: (index, name) => `disk ${index}${name ? `: ${name}` : ''}`,
  reading: 'Reading the image…',
  noDisk: 'This file holds no disk: it is shorter than a disk header (688 bytes).',
  cantRead: (name, why) => `Can't read '${name}': ${why}`,
  outOfMemory: 'the page ran out of memory',
  moduleFailed: (why) => `The page's WebAssembly module failed: ${why}`,
  zipFailed: (why) => `The zip of the files can't be made: ${why}`,
  imageSize: (bytes, disks) => `${grouped(bytes)} bytes, ${disks} disk${disks === 1 ? '' : 's'}`,
  fileSize: (bytes) => `${grouped(bytes)} bytes`,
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
  noLayout: 'This disk is not laid out as d88extract reads one, so it has no files to show and none can be put back.',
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
  mapHelp: 'Each row holds six tracks: the first track\'s number is at its left, the row\'s clusters (in hex) at its right. Each track is two clusters side by side (sectors 1-8, then 9-16), each showing the file that reaches it. Hover or focus a cluster to see its facts; click it, or press Enter, to show its file.',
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
  padding: (count, hex) => `… ${grouped(count)} byte${count === 1 ? '' : 's'} of padding (${hex})`,
  text: 'Text (Shift_JIS)',
  textHelp: '␀ is a zero byte, � a byte that is no character.',
  insertHeading: 'Put files back',
  insertHelp: 'Choose or drop edited files named by file number, or a zip of them. File numbers are hexadecimal: 001 to 009, 00A to 00F, 010 to 01F, 020 to 026. They go back along the chains they came from, as d88insert puts them, into the disk shown: opening another image or disk forgets the files chosen.',
  dropFiles: 'Drop edited files here',
  insertFiles: 'Edited files or a zip',
  allocate: 'take free clusters when a file needs more (--allocate)',
  insertButton: 'Build the new image',
  downloadImage: (name) => `Download ${name}`,
  // Disks are counted from 0, as the disk selector, d88info and --disk=N count them.
  insertTarget: (image, disk, disks, name) => (disks > 1
    ? `Puts the files back into disk ${disk} of ${image} (${disks} disks)${name ? `, "${name}"` : ''}`
    : `Puts the files back into ${image}${name ? `, "${name}"` : ''}`),
  patchHeading: 'Patches',
  patchHelp: 'A patch records the files that differ between two images of one disk, file by file, so that it applies to any dump of that disk whose files hold what they held, however its tracks and sectors are stored. It is what d88patch makes and applies.',
  makeHeading: 'Make a patch from this image',
  dropEdited: 'Drop the edited image here, or an .ips or .bps made for this image',
  editedImage: 'Edited image, .ips or .bps',
  applyHeading: 'Apply a patch to this image',
  dropPatch: 'Drop a .d88patch here',
  patchFile: 'Patch',
  downloadPatch: (name) => `Download ${name}`,
  downloadPatched: (name) => `Download ${name}`,
  badZip: (name, why) => `'${name}' is not a zip that can be read: ${why}`,
  hexHint: 'File numbers are hexadecimal: 001 to 009, then 00A to 00F, 010 to 01F and 020 to 026; a name such as 003.txt or 003 (1) counts as 003.',
  version: (v) => `version ${v}`,
};

// What d88extract's message for a broken chain means, by how the chain
// ends, with its two numbers (in hex) put in.
const ENGLISH_MEANINGS = {
  invalid_link: (now, next) => `the next cluster is out of range: cluster ${now} links to ${next}, which is no cluster`,
  // A chain that runs into an empty cluster gets the same message, with 00.
  empty_cluster: (now) => `the next cluster is out of range: cluster ${now} links to 00, after the file's first cluster`,
  loop: (now, next) => (now === next
    ? `the clusters form a loop: cluster ${now} can't be read, so it shows as linking to itself`
    : `the clusters form a loop: cluster ${now} links to ${next}, which the chain has passed`),
};

const JAPANESE = {
  title: 'D88 ディスクイメージ: ディスクのファイルをブラウザで取り出す',
  intro: 'D88 イメージをここにドロップするか、選んでください。データはこのコンピュータの外に出ません。このページはネットワークに一切アクセスしません。',
  language: '言語',
  pick: 'イメージファイル',
  dropImage: 'D88 イメージをここにドロップ',
  dropCollection: 'イメージの zip やフォルダをドロップすると一覧にします',
  pickFolder: 'フォルダ',
  collectionHeading: (name) => `コレクション: ${name}`,
  collectionHelp: '中のすべてのイメージの各ディスクを、d88info --format=jsonl と同じ項目で示します。パスを選ぶとそのイメージを開きます。zip の中のアーカイブはここでは開きません。',
  collectionColumns: ['パス', 'ディスク', '名前', 'メディア', 'サイズ', 'レイアウト', '理由', 'トラック', 'ファイル', 'バイト', '壊れた\u200bチェーン', '共有\u200bクラスタ'],  // (where a heading may wrap: U+200B)
  collectionSize: (lines) => `${grouped(lines)} 行`,
  openMember: (path, disk) => `${path} のディスク ${disk} を開く`,
  lineDisk: (disk) => `· ディスク ${disk}`,
  collectionArchive: (name) => `${name} の中`,
  unreadableDisk: 'ヘッダを読めない',
  noDiskLine: 'ディスクなし',
  nestedArchive: (what) => `アーカイブの中の${what}: ここでは開かない (d88info --format は読む)`,
  emptyCollection: 'ファイルがありません。',
  opened: (name) => `開いているイメージ: ${name}`,
  dropElsewhere: 'イメージは上のイメージ欄に、編集したファイルは「ファイルを書き戻す」に、編集したイメージやパッチは「パッチ」のそれぞれの欄にドロップしてください。',
  disk: 'ディスク',
  diskOption: (index, name) => `ディスク ${index}${name ? `: ${name}` : ''}`,
  reading: 'イメージを読み込んでいます…',
  noDisk: 'このファイルにはディスクがありません。ディスクのヘッダ (688 バイト) より短いファイルです。',
  cantRead: (name, why) => `'${name}' を読み込めません: ${why}`,
  outOfMemory: 'ページのメモリが足りません',
  moduleFailed: (why) => `ページの WebAssembly モジュールでエラーが起きました: ${why}`,
  zipFailed: (why) => `ファイルの zip を作れません: ${why}`,
  imageSize: (bytes, disks) => `${grouped(bytes)} バイト、ディスク ${disks} 枚`,
  fileSize: (bytes) => `${grouped(bytes)} バイト`,
  header: 'ヘッダ',
  quoted: (name) => `「${name}」`,
  offset: (decimal, hex) => `${grouped(decimal)} (0x${hex})`,
  mediaType: (hex, name) => `0x${hex} (${name})`,
  name: '名前',
  start: '開始位置',
  size: 'サイズ',
  media: 'メディアタイプ',
  tracks: 'トラック数',
  layout: 'レイアウト',
  verdictHelp: 'd88extract がこのディスクを読めるかどうか: トラック 2〜79、1 トラック 16 セクタ、1 セクタ 256 バイト',
  noLayout: 'このディスクは d88extract が読むレイアウトではないため、表示できるファイルはなく、ファイルを書き戻すこともできません。',
  filesHeading: 'ファイル',
  noFiles: 'ファイルはありません。クラスタ 01〜26 のどれにもリンクがありません。',
  columns: ['ファイル', 'バイト数', '終わり方', 'クラスタ'],
  showFile: (name) => `${name} を表示`,
  downloadFile: (name) => `${name} をダウンロード`,
  downloadMark: '↓',
  downloadAll: 'すべてのファイルをダウンロード (zip)',
  brokenHeading: '壊れたチェーン',
  noBroken: 'すべてのチェーンが終端マークで終わっています。',
  sharedHeading: '複数のファイルから使われているクラスタ',
  noShared: 'なし',
  sharedCluster: (cluster, files) => `${cluster} (${files.join('、')})`,
  mapHeading: 'クラスタマップ',
  mapHelp: '1 行に 6 トラックを並べています。左端の数字はその行の最初のトラック番号、右端はその行のクラスタ番号 (16 進) です。1 トラックは 2 つのクラスタ (セクタ 1〜8 と 9〜16) で、それぞれ使っているファイルの番号を示します。クラスタにマウスを重ねるかフォーカスすると詳細が表示され、クリックするか Enter キーを押すとそのファイルを表示します。',
  mapTitle: (name, disk) => `ディスク ${disk}${name ? `「${name}」` : ''}のクラスタ`,
  cluster: (c, track, first, last, files, link, state) =>
    `クラスタ ${c}: トラック ${track}、セクタ ${first}〜${last}、ファイル ${files || 'なし'}、リンク ${link}、${state}`,
  states: {
    unreadable: '読み取り不能',
    broken: '破損',
    shared: '共有',
    end: 'ファイルの最後のクラスタ',
    file: 'ファイル',
    free: '空き',
    orphan: '孤立 (削除されたファイルの残り)',
  },
  legendHeading: '状態別のクラスタ数',
  legendCount: (words, count) => `${words}: ${count}`,
  fileHeading: (name, size) => `${name}: ${grouped(size)} バイト`,
  hex: '16 進',
  moreBytes: (count) => `... 残り ${grouped(count)} バイト`,
  padding: (count, hex) => `… パディング ${grouped(count)} バイト (${hex})`,
  text: 'テキスト (Shift_JIS)',
  textHelp: '␀ は 0 のバイト、� は文字にならないバイトです。',
  insertHeading: 'ファイルを書き戻す',
  insertHelp: 'ファイル番号の名前を付けた編集済みのファイル、またはその zip を選ぶかドロップしてください。ファイル番号は 16 進数です: 001〜009、00A〜00F、010〜01F、020〜026。ファイルは d88insert と同じく、元のチェーンに沿って、表示中のディスクに書き戻されます。別のイメージやディスクを開くと、選んだファイルは取り消されます。',
  dropFiles: '編集したファイルをここにドロップ',
  insertFiles: '編集したファイルまたは zip',
  allocate: 'クラスタが足りないファイルには空きクラスタを割り当てる (--allocate)',
  insertButton: '新しいイメージを作る',
  downloadImage: (name) => `${name} をダウンロード`,
  insertTarget: (image, disk, disks, name) => (disks > 1
    ? `書き戻す先: ${image} (ディスク ${disks} 枚) のディスク ${disk}${name ? `「${name}」` : ''}`
    : `書き戻す先: ${image}${name ? `「${name}」` : ''}`),
  patchHeading: 'パッチ',
  patchHelp: 'パッチは、同じディスクの 2 つのイメージで違うファイルをファイルごとに記録します。そのため、トラックやセクタの並びが違っても、ファイルの中身が同じならどのダンプにも当てられます。d88patch が作り、当てるものと同じです。',
  makeHeading: 'このイメージからパッチを作る',
  dropEdited: '編集したイメージ、またはこのイメージ用の .ips や .bps をここにドロップ',
  editedImage: '編集したイメージ、.ips または .bps',
  applyHeading: 'このイメージにパッチを当てる',
  dropPatch: '.d88patch をここにドロップ',
  patchFile: 'パッチ',
  downloadPatch: (name) => `${name} をダウンロード`,
  downloadPatched: (name) => `${name} をダウンロード`,
  badZip: (name, why) => `'${name}' は読める zip ではありません: ${why}`,
  hexHint: 'ファイル番号は 16 進数です: 001〜009、続いて 00A〜00F、010〜01F、020〜026。003.txt や 003 (1) のような名前は 003 として扱います。',
  version: (v) => `バージョン ${v}`,
};

const JAPANESE_MEANINGS = {
  invalid_link: (now, next) => `次のクラスタが範囲外: クラスタ ${now} のリンク先 ${next} はクラスタではありません`,
  empty_cluster: (now) => `次のクラスタが範囲外: クラスタ ${now} のリンク先は 00 (ファイルの最初のクラスタより後)`,
  loop: (now, next) => (now === next
    ? `クラスタが循環: クラスタ ${now} が読めないため、自分自身へのリンクとして示しています`
    : `クラスタが循環: クラスタ ${now} のリンク先 ${next} はチェーンが通過済みです`),
};

const WORDS = {
  en: { text: ENGLISH, meanings: ENGLISH_MEANINGS },
  ja: { text: JAPANESE, meanings: JAPANESE_MEANINGS },
};

export const TEXT = {};
export const MEANINGS = {};
const inUse = { name: '' };

// Makes name ('en' or 'ja'; English for any other) the language of TEXT and
// MEANINGS; returns the language now in use.
export function useLanguage(name) {
  const chosen = Object.hasOwn(WORDS, name) ? name : 'en';
  Object.assign(TEXT, WORDS[chosen].text);
  Object.assign(MEANINGS, WORDS[chosen].meanings);
  inUse.name = chosen;
  return chosen;
}

export function languageInUse() {
  return inUse.name;
}

// The language to start in: the one chosen on this machine before (stored,
// 'en' or 'ja'), else the first of the browser's languages (preferred first)
// that is English or Japanese ('ja', 'ja-JP'...), else English.
export function startLanguage(stored, preferred = []) {
  if (Object.hasOwn(WORDS, stored ?? '')) return stored;
  for (const tag of preferred) {
    const base = String(tag).toLowerCase().split('-')[0];
    if (Object.hasOwn(WORDS, base)) return base;
  }
  return 'en';
}

// Every language has every word, of the same kind.
export function wordsOf(name) {
  return WORDS[name]?.text;
}

useLanguage('en');
