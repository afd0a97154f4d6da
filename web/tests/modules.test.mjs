// The page's own JavaScript modules, without a browser: names, views, the
// map's markup, the messages of broken chains and the edited files taken in.
// The module's calls, and the tools' words it makes, are module.test.mjs's.

import { test } from 'node:test';
import { strict as assert } from 'node:assert';
import fs from 'node:fs';
import * as fflate from 'fflate';

import { zipEntryName, zipName, editedImageName, patchName, patchedImageName, baseName, hex2, hex8 } from '../names.js';
import { hexView, textView, textNotes } from '../views.js';
import { mapSvg, cellPlace, cellFacts, cellMark, moveInMap, rowClusters, MAP_ROWS } from '../map.js';
import { brokenLines, editedFiles } from '../files.js';
import { IDS, TEXT, LANGUAGES, grouped, useLanguage, startLanguage, wordsOf } from '../strings.js';

globalThis.fflate = fflate;

test('the zip, its entries, the new image, the patch and the patched image are named after the image and the files', () => {
  for (const [name, stem] of [['game.d88', 'game'], ['GAME.D88', 'GAME'], ['disk.img', 'disk.img'],
    ['a.d88.d88', 'a.d88'], ['.d88', 'image'], ['dir/x.d88', 'x']]) {
    assert.equal(editedImageName(name), `${stem}-edited.d88`);
    assert.equal(zipName(name), `${stem}-FILE.zip`);
    assert.equal(patchName(name), `${stem}.d88patch`);
    assert.equal(patchedImageName(name), `${stem}-patched.d88`);
  }
  assert.equal(zipName('set.d88', 2, 3), 'set-disk2-FILE.zip');
  assert.equal(zipName('set.d88', 0, 1), 'set-FILE.zip');
  assert.equal(editedImageName('set.d88', 1, 3), 'set-disk1-edited.d88');
  assert.equal(editedImageName('set.d88', 0, 1), 'set-edited.d88');
  assert.equal(zipEntryName('00A'), 'FILE/00A');
  for (const [path, name] of [['FILE/003', '003'], ['C:\\FILE\\005', '005'], ['e.zip/FILE/x/00a', '00a'], ['001', '001']])
    assert.equal(baseName(path), name, path);
  assert.equal(hex8(348848), '000552B0');
  assert.equal(hex2(5), '05');
  // The page's numbers are grouped as d88info and d88insert group theirs.
  for (const [value, text] of [[11252, '11,252'], [254, '254'], [137438953472, '137,438,953,472'], [0, '0']])
    assert.equal(grouped(value), text);
});

test('the hex view shows 16 bytes a line, offsets and printable bytes, and says what it leaves out', () => {
  const bytes = Uint8Array.from({ length: 20 }, (_, i) => 0x3e + i);
  const lines = hexView(bytes).split('\n');
  assert.equal(lines[0], '00000000  3E 3F 40 41 42 43 44 45  46 47 48 49 4A 4B 4C 4D  |>?@ABCDEFGHIJKLM|');
  assert.equal(lines[1], '00000010  4E 4F 50 51                                       |NOPQ|');
  assert.equal(hexView(new Uint8Array(40), 32).split('\n').at(-1), '... 8 more bytes');
  assert.equal(hexView(new Uint8Array(5000), 16).split('\n').at(-1), '... 4,984 more bytes');
  assert.equal(hexView(new Uint8Array(0)), '');
});

// A stand-in for the module's Shift_JIS decoder (module.test.mjs has the
// real one): each byte as its Latin-1 character, which the ASCII and control
// bytes below are in either.
const latin1Text = (bytes) => String.fromCharCode(...bytes);

test('the padding the module counts is a note, not text; the view shows what comes before it', async () => {
  // A stand-in for the module's padding call: the count a case gives.
  const calls = (padding, values) => ({ decode: latin1Text, padding: async () => ({ padding, values }) });
  const cases = [
    // bytes, the padding counted and its values, limit, the view, its notes
    [[0x41, 0x00, 0x42, 0x00, 0x00], 2, [0x00], 100, { text: 'A\u2400B', more: 0, padding: 2, values: [0x00] },
      ['', '… 2 bytes of padding (00)']],
    [[0x00, 0x00], 2, [0x00], 100, { text: '', more: 0, padding: 2, values: [0x00] }, ['', '… 2 bytes of padding (00)']],
    [[0x41, 0x42, 0x43, 0x00], 1, [0x00], 2, { text: 'AB', more: 1, padding: 1, values: [0x00] },
      ['... 1 more bytes', '… 1 byte of padding (00)']],
    [[0x41, 0x1b, 0x1a, 0x00], 2, [0x1a, 0x00], 100, { text: 'A\ufffd', more: 0, padding: 2, values: [0x1a, 0x00] },
      ['', '… 2 bytes of padding (1A, 00)']],
    [[0x41, 0x42, 0x43, 0x44], 0, [], 2, { text: 'AB', more: 2, padding: 0, values: [] }, ['... 2 more bytes', '']],
  ];
  for (const [bytes, padding, values, limit, view, notes] of cases) {
    assert.deepEqual(await textView(Uint8Array.from(bytes), calls(padding, values), limit), view);
    assert.deepEqual(textNotes(view), notes);
  }
});

const cells = Array.from({ length: 156 }, (_, i) => {
  const cluster = i + 1;
  const track = Math.floor(cluster / 2) + (cluster % 2) + 1;
  const first = cluster % 2 === 1 ? 1 : 9;
  return { cluster, track, sectors: [first, first + 7], files: cluster === 5 ? [5] : cluster === 0x30 ? [5, 1] : [],
    link: cluster === 0x40 ? 0x22 : 0, state: cluster === 0x40 ? 'orphan' : cluster === 0x30 ? 'shared' : 'free' };
});

test('the map has a focusable cell per cluster, each in its own place, with its facts as its title', () => {
  const svg = mapSvg(cells, 'clusters of disk 0 "<A&B>"');
  assert.equal((svg.match(/<g class="cell/g) ?? []).length, 156);
  assert.equal((svg.match(/tabindex="0"/g) ?? []).length, 1, 'one Tab stop');
  assert.equal((svg.match(/tabindex="-1"/g) ?? []).length, 155);
  assert.ok(svg.includes('<title>clusters of disk 0 &#34;&#60;A&#38;B&#62;&#34;</title>'));
  assert.ok(svg.startsWith('<svg xmlns="http://www.w3.org/2000/svg" id="map"'));
  const places = new Set(cells.map((c) => JSON.stringify(cellPlace(c.cluster, c.track))));
  assert.equal(places.size, 156);
  assert.deepEqual(cellPlace(1, 2), { row: 0, column: 0 });
  assert.deepEqual(cellPlace(2, 2), { row: 0, column: 1 });
  assert.deepEqual(cellPlace(0x9c, 79), { row: 12, column: 11 });
  assert.equal(cellFacts(cells[0x30 - 1]), 'cluster 30: track 25, sectors 9-16, files 05 01, link 00, shared');
  assert.equal(cellFacts(cells[0x40 - 1]), 'cluster 40: track 33, sectors 9-16, files none, link 22, orphan (left by a removed file)');
  assert.match(svg, /data-cluster="64"[^>]*data-files=""[^>]*><title>[^<]*link 22/);
});

test('each row of the map names its clusters, as d88info --map does', () => {
  assert.equal(MAP_ROWS, 13);
  assert.deepEqual([0, 1, 12].map(rowClusters), ['01-0C', '0D-18', '91-9C']);
  const svg = mapSvg(cells, 'map');
  for (let row = 0; row < MAP_ROWS; ++row) assert.ok(svg.includes(`>${rowClusters(row)}</text>`), rowClusters(row));
});

test('a cell shows its first file, or a mark for its state', () => {
  const cell = (files, state, link = 0) => ({ cluster: 1, track: 2, sectors: [1, 8], files, link, state });
  assert.equal(cellMark(cell([5, 1], 'shared')), '05');
  assert.equal(cellMark(cell([], 'unreadable', 0x12)), '×');
  assert.equal(cellMark(cell([], 'orphan', 0x12)), '·');
  assert.equal(cellMark(cell([], 'free')), '');
});

test('the arrow keys move across the map and stop at its edges', () => {
  const cases = [
    ['ArrowRight', 0, 0, { row: 0, column: 1 }], ['ArrowLeft', 0, 0, { row: 0, column: 0 }],
    ['ArrowDown', 0, 5, { row: 1, column: 5 }], ['ArrowUp', 0, 5, { row: 0, column: 5 }],
    ['ArrowDown', 12, 3, { row: 12, column: 3 }], ['ArrowRight', 4, 11, { row: 4, column: 11 }],
    ['Home', 4, 7, { row: 4, column: 0 }], ['End', 4, 7, { row: 4, column: 11 }], ['a', 2, 2, { row: 2, column: 2 }],
  ];
  for (const [key, row, column, to] of cases) assert.deepEqual(moveInMap(key, row, column, 13), to, `${key} from ${row},${column}`);
});


test('broken chains get d88extract\'s message, as the module gives it, with its meaning', () => {
  const japanese = { invalid: '次のクラスタ範囲が異常です', loop: 'クラスタが循環しています' };
  const file = (number, end, message, now, next) => ({ number, name: `00${number}`, end, message, now, next });
  const lines = brokenLines([
    file(1, 'end_mark', '', 0, 0),
    file(2, 'invalid_link', `${japanese.invalid}. now = 02, next = A0`, 2, 0xa0),
    file(3, 'loop', `${japanese.loop}. now = 31, next = 03`, 0x31, 3),
    file(5, 'empty_cluster', `${japanese.invalid}. now = 32, next = 00`, 0x32, 0),
    file(8, 'loop', `${japanese.loop}. now = 42, next = 42`, 0x42, 0x42),
  ]);
  assert.deepEqual(lines.map((l) => [l.name, l.text]), [
    ['002', `${japanese.invalid}. now = 02, next = A0`],
    ['003', `${japanese.loop}. now = 31, next = 03`],
    ['005', `${japanese.invalid}. now = 32, next = 00`],
    ['008', `${japanese.loop}. now = 42, next = 42`],
  ]);
  assert.deepEqual(lines.map((l) => l.meaning), [
    'the next cluster is out of range: cluster 02 links to A0, which is no cluster',
    'the clusters form a loop: cluster 31 links to 03, which the chain has passed',
    'the next cluster is out of range: cluster 32 links to 00, after the file\'s first cluster',
    'the clusters form a loop: cluster 42 can\'t be read, so it shows as linking to itself',
  ]);
});

// The module's side of taking edited files in, as editedFiles asks for it:
// what a few names say, and each sentence as its message's name and values
// (module.test.mjs checks the real rule and the real sentences).
const ZIPS = new Set();
const zipped = (entries) => {
  const zip = fflate.zipSync(entries);
  ZIPS.add(Buffer.from(zip).toString('latin1'));
  return zip;
};
const NUMBERS = new Map([['001', 1], ['003', 3], ['005', 5], ['00a', 10], ['00A', 10], ['003.txt', 3],
  ['003 (1)', 3], ['005 (1).txt', 5]]);
const rules = {
  asked: [],
  editedName(name, shown) {
    this.asked.push(name);
    const number = NUMBERS.get(name) ?? 0;
    const renamed = number !== 0 && name.length !== 3;
    return Promise.resolve({ number, renamed, fault: number === 0 ? 'not_numbered' : 'none',
      note: renamed ? `TakenAs(${shown}, ${number})` : '', why: number === 0 ? `LeftOut(${shown})` : '' });
  },
  say: (id, values = []) => Promise.resolve(`${id}(${values.join(', ')})`),
  // What the bytes are: a zip when zipped() made them, whatever their name.
  signature: (bytes) => Promise.resolve(ZIPS.has(Buffer.from(bytes).toString('latin1')) ? 'zip' : ''),
  member: (nameBytes) => Promise.resolve({ name: new TextDecoder().decode(nameBytes), taken: true, problem: 'none', reason: '' }),
  archiveFailed: (detail) => Promise.resolve({ taken: false, problem: 'unreadable', reason: `ArchiveFailed(${detail})` }),
};
const file = (name, text) => new File([text], name);

test('edited files are taken by number, from files and zips, by d88insert\'s rules', async () => {
  const zip = zipped({ 'FILE/003': fflate.strToU8('three'), 'FILE/': new Uint8Array(0),
    'FILE/readme.txt': fflate.strToU8('skipped, as in a directory') });
  rules.asked = [];
  const given = await editedFiles([file('005', 'five'), new File([zip], 'edited.zip'), file('001', 'one')], rules);
  assert.deepEqual(given.files.map((f) => [f.number, new TextDecoder().decode(f.bytes)]),
    [[1, 'one'], [3, 'three'], [5, 'five']]);
  assert.deepEqual(rules.asked.sort(), ['001', '003', '005', 'readme.txt'], 'the module reads each name, without its path');

  const refusals = [
    [[file('notes.txt', 'x')], 'NotAFileNumber(notes.txt)'],
    [[file('003.txt', 'a'), file('003 (1)', 'b')], 'GivenTwice(3, 003.txt, 003 (1))'],
    [[file('003', 'a'), file('003', 'b')], 'GivenTwice(3, 003, 003)'],
    [[file('00a', 'a'), file('00A', 'b')], 'GivenTwice(10, 00a, 00A)'],
    [[file('003', 'a'), new File([zip], 'e.zip')], 'GivenTwice(3, 003, e.zip/FILE/003)'],
    [[new File([zipped({ 'x.txt': new Uint8Array(1) })], 'e.zip')], 'NoneNamed()'],
    [[], 'NoneNamed()'],
  ];
  for (const [list, error] of refusals) assert.equal((await editedFiles(list, rules)).error, error);
  assert.deepEqual(given.notes, ['LeftOut(edited.zip/FILE/readme.txt)']);
  // A zip by its bytes, whatever its name; bytes that are no zip are a file, whatever its name.
  assert.deepEqual((await editedFiles([new File([zip], 'edited')], rules)).files.map((f) => f.number), [3]);
  assert.equal((await editedFiles([file('bad.zip', 'not a zip')], rules)).error, 'NotAFileNumber(bad.zip)');
  const cut = zipped({ 'FILE/003': fflate.strToU8('three') });
  ZIPS.add(Buffer.from(cut.subarray(0, 10)).toString('latin1'));
  assert.equal((await editedFiles([new File([cut.subarray(0, 10)], 'cut.zip')], rules)).error,
    "'cut.zip' is not a zip that can be read: ArchiveFailed(damaged)");
  const gone = { name: '003', arrayBuffer: () => Promise.reject(new Error('it is gone')) };
  assert.equal((await editedFiles([gone], rules)).error, 'CantRead(003, it is gone)');
});

test('a renamed file is taken as its number with the module\'s note, picked alone or in a zip', async () => {
  const given = await editedFiles([file('005 (1).txt', 'five'), file('003.txt', 'three'), file('001', 'one')], rules);
  assert.deepEqual(given.files.map((f) => [f.number, new TextDecoder().decode(f.bytes)]),
    [[1, 'one'], [3, 'three'], [5, 'five']]);
  assert.deepEqual(given.notes, ['TakenAs(005 (1).txt, 5)', 'TakenAs(003.txt, 3)']);
  // A zip's entries go by the same rule, named by their path.
  const zip = zipped({ 'FILE/003.txt': fflate.strToU8('x'), 'FILE/001': fflate.strToU8('one') });
  const fromZip = await editedFiles([new File([zip], 'e.zip')], rules);
  assert.deepEqual(fromZip.files.map((f) => f.number), [1, 3]);
  assert.deepEqual(fromZip.notes, ['TakenAs(e.zip/FILE/003.txt, 3)']);
  // A number given twice is refused after the first one's note, as d88insert refuses it.
  const twice = await editedFiles([file('003.txt', 'a'), file('003', 'b')], rules);
  assert.deepEqual([twice.error, twice.notes], ['GivenTwice(3, 003.txt, 003)', ['TakenAs(003.txt, 3)']]);
  // A name of no number is refused, with the hint that numbers are hexadecimal.
  const refused = await editedFiles([file('027.txt', 'x')], rules);
  assert.equal(refused.error, 'NotAFileNumber(027.txt)');
  assert.deepEqual(refused.notes, [TEXT.hexHint]);
  assert.match(TEXT.hexHint, /hexadecimal: 001 to 009, then 00A to 00F/);
});

test('no script of the page decides what an edited file\'s name says: the module does', () => {
  // The rule is the files library's (editedName); a pattern of hex digits in
  // a script would be a second copy of it.
  for (const name of fs.readdirSync(new URL('..', import.meta.url)).filter((n) => n.endsWith('.js'))) {
    const source = fs.readFileSync(new URL(`../${name}`, import.meta.url), 'utf8');
    assert.doesNotMatch(source, /\[0-9A-Fa-f\]|\[0-9a-fA-F\]|\[A-Fa-f0-9\]/, name);
  }
});

test('the page speaks English or Japanese: chosen before, else the browser\'s first of the two', () => {
  const cases = [
    [null, ['ja-JP', 'en-US'], 'ja'], [null, ['ja'], 'ja'], [null, ['JA-jp'], 'ja'], [null, ['en-GB', 'ja'], 'en'],
    [null, ['fr-FR', 'ja-JP'], 'ja'], [null, ['fr-FR', 'de'], 'en'], [null, [], 'en'], ['en', ['ja-JP'], 'en'],
    ['ja', ['en-US'], 'ja'], ['xx', ['ja-JP'], 'ja'], [undefined, undefined, 'en'],
  ];
  for (const [stored, preferred, want] of cases) assert.equal(startLanguage(stored, preferred), want, `${stored} ${preferred}`);
  assert.deepEqual(LANGUAGES.map((l) => l.name), ['en', 'ja']);
  // Every word in both languages, of the same kind (a text, or a function of as many values).
  const kinds = (words) => Object.fromEntries(Object.entries(words).map(([k, v]) => [k,
    typeof v === 'function' ? `function/${v.length}` : Array.isArray(v) ? `array/${v.length}`
      : typeof v === 'object' ? Object.keys(v).join(',') : typeof v]));
  assert.deepEqual(kinds(wordsOf('ja')), kinds(wordsOf('en')));
  const english = new Set(Object.values(wordsOf('en')).filter((v) => typeof v === 'string'));
  for (const [key, value] of Object.entries(wordsOf('ja')))
    if (typeof value === 'string' && !['downloadMark'].includes(key)) assert.ok(!english.has(value), `${key} is translated`);
  assert.equal(useLanguage('ja'), 'ja');
  assert.equal(TEXT.imageSize(348848, 1), '348,848 バイト、ディスク 1 枚');
  assert.equal(TEXT.insertTarget('set.d88', 1, 3, 'BROKEN'), '書き戻す先: set.d88 (ディスク 3 枚) のディスク 1「BROKEN」');
  assert.equal(hexView(new Uint8Array(40), 32).split('\n').at(-1), '... 残り 8 バイト');
  assert.equal(cellFacts(cells[0]), 'クラスタ 01: トラック 2、セクタ 1〜8、ファイル なし、リンク 00、空き');
  assert.equal(useLanguage('xx'), 'en', 'any other language is English');
  assert.equal(TEXT.imageSize(348848, 2), '348,848 bytes, 2 disks');
  assert.equal(TEXT.insertTarget('set.d88', 0, 3, ''), 'Puts the files back into disk 0 of set.d88 (3 disks)');
});

test('the element ids scripts drive the page by are kept', () => {
  for (const id of ['image', 'disk', 'report', 'map', 'download-all', 'files', 'allocate', 'insert', 'insert-report',
    'download-image', 'language', 'image-name', 'files-drop', 'insert-notes', 'patch-box', 'edited-drop', 'edited',
    'make-report', 'download-patch', 'patch-drop', 'patch', 'apply-report', 'download-patched'])
    assert.ok(Object.values(IDS).includes(id), id);
});

// ---- A collection: a zip's members, a folder's walk ----
// (The names and refusals of members, and the walk's depth, are the
// module's: module.test.mjs checks them through zip.js and collection.js.)

import { zipEntries, memberBytes } from '../zip.js';
import { folderInputs, entryInputs } from '../collection.js';
import { folderEntry } from './images.mjs';

// A stand-in for the module's member(): every entry taken, its stored name
// as Latin-1 characters.
const takeAll = async (stored) => ({ name: String.fromCharCode(...stored), taken: true, problem: 'none', reason: '' });

test('a zip\'s members: deflated and stored read back, what can\'t be read found', async () => {
  const data = Uint8Array.from({ length: 5000 }, (_, i) => (i * 7) & 0xff);
  const zip = fflate.zipSync({ 'a.d88': data, 'dir/': new Uint8Array(0) }, { level: 6 });
  const { entries, damaged } = await zipEntries(zip, takeAll);
  assert.equal(damaged, false);
  assert.deepEqual(entries.map((e) => e.name), ['a.d88'], 'a directory is no member');
  const [entry] = entries;
  assert.equal(entry.method, 8);
  assert.deepEqual(memberBytes(zip, entry).bytes, data);
  const cases = [
    [{ ...entry, size: 5001 }, 'damaged'],  // it inflates to fewer bytes than its size
    [{ ...entry, local: zip.length - 10 }, 'damaged'],
    [{ ...entry, packed: zip.length }, 'truncated'],
    [{ ...entry, flags: 1 }, 'encrypted'],
    [{ ...entry, method: 14 }, 'compression method 14'],
  ];
  for (const [changed, want] of cases) assert.deepEqual(memberBytes(zip, changed), { unreadable: want }, want);
  // A directory cut short: the members before the cut, and the damage.
  const cut = (await zipEntries(zip.subarray(0, zip.length - 30), takeAll));
  assert.deepEqual([cut.entries.length, cut.damaged], [0, true]);
  assert.deepEqual(await zipEntries(new Uint8Array(100), takeAll), { entries: [], damaged: true });
});

test('a folder\'s inputs come in the order the module gives, each with its own bytes', async () => {
  const folder = folderEntry('games', { 'b.d88': new Uint8Array([2]), 'a': { 'z.d88': new Uint8Array([3]), 'y': {} },
    'A.d88': new Uint8Array([1]), 'a.d88': new Uint8Array([5]) });
  // A stand-in for the module's walkOrder: the paths backwards, an order no sort of the page's would give.
  const asked = [];
  const calls = {
    walkDepth: async () => ({ taken: true, problem: 'none', reason: '' }),
    walkOrder: async (paths) => {
      asked.push(paths);
      return paths.map((_, i) => i).sort((i, k) => (paths[i] < paths[k] ? 1 : -1));
    },
  };
  const walked = await entryInputs(folder, calls);
  assert.deepEqual(walked.map((i) => i.path), ['games/b.d88', 'games/a/z.d88', 'games/a/y', 'games/a.d88', 'games/A.d88']);
  const empty = { taken: false, problem: 'empty', reason: 'it holds no file' };
  assert.deepEqual(await walked[2].refused({ emptyInput: async () => empty }), empty, 'an empty folder has a line');
  const inputs = walked.filter((i) => !i.refused);
  assert.deepEqual(await Promise.all(inputs.map(async (i) => (await i.read())[0])), [2, 3, 5, 1]);
  // <input webkitdirectory>'s files, by their relative paths, through the same call.
  const files = ['x/2', 'x/1', 'x/3'].map((path) => ({ webkitRelativePath: path, arrayBuffer: async () => new ArrayBuffer(1) }));
  assert.deepEqual((await folderInputs(files, calls)).map((i) => i.path), ['x/3', 'x/2', 'x/1']);
  assert.deepEqual(asked.at(-1), ['x/2', 'x/1', 'x/3']);
});

// ---- No second copy of a library's rule ----

// What a copy of a rule the libraries own looks like in JavaScript: their
// numbers (the ratio and its floor, the largest input, the walk's depth, the
// Unicode path field and the CRC that checks it, the UTF-8 flag), their
// problems' names as literals, the sentences' ids that word them, a '..'
// to compare a name's parts with, a second Shift_JIS decoder.
const COPIES = [
  [/\b1000\b|\b1e3\b/, 'the largest ratio'],
  [/16\s*\*\s*1024\s*\*\s*1024|\b16777216\b|2\s*\*\*\s*24\b|1\s*<<\s*24\b|16\s*<<\s*20\b/, 'the ratio\'s floor (16 MiB)'],
  [/2\s*\*\*\s*31\b|\b2147483648\b|0x80000000\b|1\s*<<\s*31\b/, 'the largest input (2 GiB)'],
  [/\b64\b/, 'the deepest walk'],
  [/0x7075\b|\b28789\b/i, 'the Unicode path field'],
  [/0xedb88320\b/i, 'the CRC-32 a Unicode path is checked by'],
  [/0x0?800\b|\b2048\b/, 'the UTF-8 flag'],
  [/(['"`])(cant_open|cant_read|not_a_file|loop|too_deep|too_large|not_image|archive|nested_too_deep|unsafe_name|ratio)\1/,
    'a problem\'s name'],
  [/\bInput(UnsafeName|TooLarge|Ratio|Archive|TooDeep|Loop|NestedTooDeep)\b/, 'a problem\'s sentence chosen'],
  [/(['"`])\.\.\1/, 'a name\'s ".." part'],
  [/TextDecoder\(\s*(['"`])(shift[_-]?jis|sjis|x-sjis|ms_kanji|csshiftjis|windows-31j|cp932)\1/i, 'a second Shift_JIS decoder'],
  [/\\\.zip\b[^/]*\$|endsWith\(\s*(['"`])\.zip\1/i, 'a zip judged by its name'],
  [/\.split\(\s*(['"`])\/\1\s*\)\s*\.map\(|\.sort\(.*\.path\b|\bTextEncoder\b/, 'the walk\'s order of paths'],
  [/\b0x1a\b|\.length\s*-\s*1\s*\]|\[\s*end\s*-\s*1\s*\]/i, 'the padding a file ends in'],
];

// The code of a source, without its comments (a '//' after a space, or at a
// line's start, and /* */).
const code = (text) => text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|\s)\/\/.*$/gm, '$1');

test('no rule of the libraries is written again in the page\'s JavaScript', () => {
  // Each pattern finds the copies the page once had.
  const once = ["export const RATIO_FLOOR = 16 * 1024 * 1024;", "if (depth > 64) return;", "ratio: (l) => ['InputRatio', [l]],",
    "inputs.push({ path, problem: 'too_deep' });", "} else if (id === 0x7075 && !(flags & 0x0800)) {",
    "new TextDecoder('shift_jis').decode(bytes)", "return name.split('/').includes('..');", "if (size > 2 ** 31) return;",
    "crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;", "const largestRatio = 1000;",
    "if (/\\.zip$/i.test(file.name)) {", "if (file.name.toLowerCase().endsWith('.zip')) {",
    "const x = a.split('/').map((p) => utf8.encode(p));", ".sort((a, b) => walkOrder(a.path, b.path));", "const utf8 = new TextEncoder();",
    "const PADDING = [0x00, 0x1a];", "const pad = bytes.length > 0 && PADDING.includes(bytes[bytes.length - 1]) ? 1 : 0;",
    "while (end > 0 && bytes[end - 1] === pad) --end;"];
  for (const line of once) assert.ok(COPIES.some(([pattern]) => pattern.test(code(line))), line);
  assert.equal(code('x = 1;  // 64 levels, 0x7075'), 'x = 1;  ');

  const dir = new URL('../', import.meta.url);
  const sources = fs.readdirSync(dir).filter((name) => name.endsWith('.js'));
  for (const needed of ['collection.js', 'zip.js', 'views.js', 'ui.js', 'd88.js']) assert.ok(sources.includes(needed), needed);
  const found = [];
  for (const name of sources) {
    const lines = code(fs.readFileSync(new URL(name, dir), 'utf8')).split('\n');
    lines.forEach((line, i) => {
      for (const [pattern, what] of COPIES) if (pattern.test(line)) found.push(`${name}:${i + 1}: ${what}: ${line.trim()}`);
    });
  }
  assert.deepEqual(found, []);
});
