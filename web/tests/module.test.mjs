// The compiled module under node (web/module.cpp built for node: the path
// is in D88_NODE_MODULE), against its interface, web/module.d.ts: every
// call is made, on examples/sample.d88 and on images made here, and every
// result must be exactly what the .d.ts declares (no key more, none less,
// each of its type). A few results are checked by value too: the tools'
// words, the names, the new images. Then the page's taking in of edited
// files, with the module's own rules.

import { test } from 'node:test';
import { strict as assert } from 'node:assert';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import * as fflate from 'fflate';

import { readDeclarations, problems, checkedModule } from './interface.mjs';
import { formattedDisk, otherDisk, setCluster, clusterBytes, imageOf, overlappingDisk, otherDump, ipsOf, bpsOf, crc32 } from './images.mjs';
import { editedFiles } from '../files.js';
import { textView, textNotes } from '../views.js';
import { collectionLines, entryInputs, folderInputs } from '../collection.js';
import { folderEntry } from './images.mjs';

globalThis.fflate = fflate;

const source = (relative) => new URL(relative, import.meta.url);
const declarations = readDeclarations(fs.readFileSync(source('../module.d.ts'), 'utf8'));
const modulePath = process.env.D88_NODE_MODULE;
assert.ok(modulePath, 'D88_NODE_MODULE names the node build of the module (ctest sets it)');
const createModule = createRequire(import.meta.url)(modulePath);
const { module: m, called } = checkedModule(await createModule(), declarations, declarations.factory.returns.name);

const sample = new Uint8Array(fs.readFileSync(source('../../examples/sample.d88')));
const text = (bytes) => new TextDecoder().decode(bytes);

test('the interface reader refuses what module.d.ts may not say', () => {
  const cases = [
    ['export interface A { m: Map<string, number>; }', /expected ';', found </],
    ['export interface A { b: B; }', /B is not declared/],
    ['export enum A { x }', /expected default/],
    ['export type A = (number | string)[];', /unexpected|expected a type/],
    ['export type A = number; export type A = string;', /A is declared twice/],
    ['export interface A { a: number; a?: string; }', /A\.a is declared twice/],
  ];
  for (const [text, error] of cases) assert.throws(() => readDeclarations(text), error, text);
});

test('the checker finds a key more, a key less and a value of another type', () => {
  const { types } = readDeclarations(`
    // A kind, an item and a box of items.
    export type Kind = 'a' | 'b';
    export type Value = number | string;
    export interface Item { n: number; }
    export interface Box { kind: Kind; items: Item[]; bytes: Uint8Array; note?: string; flag: boolean; values: Value[]; }
  `);
  const box = { kind: 'a', items: [{ n: 1 }, { n: 2 }], bytes: new Uint8Array(2), flag: false, values: [1, 'x'] };
  const check = (value) => problems(value, { kind: 'name', name: 'Box' }, types, 'b');
  assert.deepEqual(check(box), []);
  assert.deepEqual(check({ ...box, note: 'here' }), []);
  const cases = [
    [{ ...box, extra: 1 }, ['b.extra: Box declares no such key']],
    [(({ flag, ...rest }) => rest)(box), ['b.flag: missing (Box declares it)']],
    [{ ...box, kind: 'c' }, ["b.kind: 'c' is none of 'a' | 'b'"]],
    [{ ...box, items: [{ n: 1 }, { n: '2' }] }, ["b.items[1].n: '2' is not a number"]],
    [{ ...box, items: [{ n: 1, m: 2 }] }, ['b.items[0].m: Item declares no such key']],
    [{ ...box, items: new Uint8Array(1) }, ['b.items: Uint8Array(1) is not an array']],
    [{ ...box, bytes: [0, 0] }, ['b.bytes: [0,0] is not a Uint8Array']],
    [{ ...box, note: 3 }, ['b.note: 3 is not a string']],
    [{ ...box, flag: 0 }, ['b.flag: 0 is not a boolean']],
    [{ ...box, values: [true] }, ['b.values[0]: true is none of number | string']],
    [{ ...box, items: [null] }, ['b.items[0]: null is not an object (Item)']],
    [{ ...box, items: [{ n: NaN }] }, ['b.items[0].n: NaN is not a number']],
  ];
  for (const [value, found] of cases) assert.deepEqual(check(value), found);
});

test('a held image: open, its disks, a disk\'s report and files, as d88info and d88extract give them', () => {
  assert.deepEqual(m.open(sample), { ok: true, disks: 1, size: 348848, notImage: '', notImageText: '' });
  const disks = m.disks();
  assert.deepEqual(disks.map((d) => [d.index, d.readable, text(d.nameBytes), d.name]), [[0, true, 'SAMPLE', 'SAMPLE']]);

  const report = m.report(0);
  // A readable disk's report has every key the .d.ts declares.
  assert.deepEqual(Object.keys(report).sort(), [...declarations.types.get('Report').keys.keys()].sort());
  assert.deepEqual(report.layout, { verdict: 'fits', gap: 'none', singleSided: false, text: 'fits' });
  assert.equal(report.name, 'SAMPLE');
  assert.equal(report.media, '2D');
  assert.deepEqual(report.files.map((f) => [f.name, f.length, f.end, f.endText]), [
    ['001', 254, 'end_mark', 'end mark F1'], ['003', 2300, 'end_mark', 'end mark F1'],
    ['005', 11252, 'end_mark', 'end mark F4'], ['008', 510, 'end_mark', 'end mark F2'],
  ]);
  assert.equal(report.map.length, 156);
  // d88info --map's counts: "unreadable 0, broken 0, shared 0, end 4, file 6, free 146, orphan 0".
  assert.equal(report.counts.map((c) => `${c.state} ${c.count}`).join(', '),
    'unreadable 0, broken 0, shared 0, end 4, file 6, free 146, orphan 0');

  const files = m.extract(0);
  assert.deepEqual(files.map((f) => [f.name, f.bytes.length, f.message]), [['001', 254, ''], ['003', 2300, ''],
    ['005', 11252, ''], ['008', 510, '']]);
  for (const disk of [1, -1]) {
    assert.deepEqual(m.report(disk), { index: disk, readable: false });
    assert.deepEqual(m.extract(disk), []);
  }
});

test('broken chains, and disks of other layouts: the words of d88info and d88extract', () => {
  const broken = formattedDisk('BROKEN');
  setCluster(broken, 2, clusterBytes(0xa0, 3));  // an invalid link
  setCluster(broken, 3, clusterBytes(0x31, 4));  // a loop: 03 -> 31 -> 03
  setCluster(broken, 0x31, clusterBytes(0x03, 5));
  setCluster(broken, 5, clusterBytes(0x32, 6));  // an empty cluster after the first
  const partly = formattedDisk('PARTLY');
  delete partly.tracks[30];
  const image = imageOf(broken, partly, otherDisk('OTHER', 26, 0), formattedDisk('', 1));
  assert.equal(m.open(image).disks, 4);
  assert.deepEqual(m.disks().map((d) => [d.readable, text(d.nameBytes)]),
    [[true, 'BROKEN'], [true, 'PARTLY'], [true, 'OTHER'], [true, '']]);

  assert.deepEqual(m.report(0).files.map((f) => [f.name, f.end, f.link, f.endText]), [
    ['002', 'invalid_link', 0xa0, 'invalid link 02 -> A0'], ['003', 'loop', 0x03, 'loop 31 -> 03'],
    ['005', 'empty_cluster', 0, 'empty cluster 32'],
  ]);
  assert.deepEqual(m.extract(0).map((f) => [f.name, f.end, f.message, f.now, f.next]), [
    ['002', 'invalid_link', '次のクラスタ範囲が異常です. now = 02, next = A0', 2, 0xa0],
    ['003', 'loop', 'クラスタが循環しています. now = 31, next = 03', 0x31, 3],
    ['005', 'empty_cluster', '次のクラスタ範囲が異常です. now = 32, next = 00', 0x32, 0],
  ]);
  assert.deepEqual(m.report(0).counts.find((c) => c.state === 'broken'), { state: 'broken', count: 3 });
  const layouts = [1, 2, 3].map((disk) => m.report(disk).layout);
  assert.deepEqual(layouts.map((l) => [l.verdict, l.gap, l.text]), [
    ['partly', 'missing', 'fits partly: track 30 not found'],
    ['no', 'sector_size', 'does not fit: tracks hold 26 sectors of 128 bytes (2D)'],
    ['no', 'no_data_tracks', 'does not fit: tracks 2 to 79 are missing'],
  ]);
});

test('names decoded from Shift_JIS, with the library\'s table', () => {
  const named = (bytes) => {
    const image = imageOf(formattedDisk('', 2));
    image.set(bytes, 0);
    return image;
  };
  const cases = [
    [[0x83, 0x54, 0x83, 0x93, 0x83, 0x76, 0x83, 0x8b], 'サンプル'],
    [[0x83, 0x5c, 0x95, 0x5c, 0x94, 0x5c], 'ソ表能'],  // trail bytes 5C
    [[0x87, 0x40, 0x87, 0x55, 0xb1], '①Ⅱｱ'],           // NEC row 13, half-width katakana
    [[0x41, 0x5c, 0x7e, 0x80, 0x83], 'A\\~\ufffd\ufffd'],   // 5C and 7E as ASCII; undecodable bytes
  ];
  for (const [bytes, name] of cases) {
    m.open(named(bytes));
    assert.equal(m.disks()[0].name, name, name);
    assert.equal(m.report(0).name, name, name);
    assert.deepEqual([...m.disks()[0].nameBytes], bytes, name);
  }
});

test('bytes that are no D88 image: what they are, in d88info\'s line', () => {
  const startingWith = (signature, length) => {
    const bytes = Uint8Array.from({ length }, (_, i) => (i * 131 + (i >> 7) * 7 + 3) & 0xff);
    bytes.set(signature, 0);
    return bytes;
  };
  const listing = new TextEncoder().encode('10 PRINT "A DISK?"\r\n'.repeat(100));
  const cases = [
    [startingWith([0x50, 0x4b, 3, 4], 5000), 'zip', 'not a D88 image: a zip archive'],
    [startingWith([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 5000), 'png', 'not a D88 image: a PNG picture'],
    [startingWith([0x1f, 0x8b, 8], 5000), 'gzip', 'not a D88 image: gzip-compressed data'],
    [startingWith([0xfd, 0x37, 0x7a, 0x58, 0x5a, 0], 5000), 'xz', 'not a D88 image: xz-compressed data'],
    [startingWith([0x42, 0x5a, 0x68, 0x39, 0x31, 0x41, 0x59, 0x26, 0x53, 0x59], 5000), 'bzip2',
      'not a D88 image: bzip2-compressed data'],
    [listing, 'text', 'not a D88 image: a text file'],
  ];
  const names = m.names().notImage;
  for (const [bytes, kind, line] of cases) {
    const opened = m.open(bytes);
    assert.deepEqual([opened.notImage, opened.notImageText], [kind, line], kind);
    assert.ok(names.includes(opened.notImage), kind);
    assert.deepEqual(m.opened(), opened, `${kind}: opened() says what open said`);
  }
  // opened() words it in the language set since.
  assert.equal(m.language('ja'), true);
  assert.deepEqual([m.opened().notImage, m.opened().notImageText], ['text', 'D88 イメージではない: テキストファイル']);
  assert.equal(m.language('en'), true);
  m.close();
  assert.deepEqual(m.opened(), { ok: false, disks: 0, size: 0, notImage: '', notImageText: '' }, 'no image held');
  // A damaged image is one still: cut inside a track, its size field far past the file.
  const damaged = imageOf(formattedDisk('CUT')).slice(0, 688 + 10 * 4352 + 100);
  new DataView(damaged.buffer).setUint32(28, 0x7ffffff0, true);
  assert.deepEqual(m.open(damaged), { ok: true, disks: 1, size: damaged.length, notImage: '', notImageText: '' });
  // Too short for a header: an image with no disk, as the reader has it.
  assert.deepEqual(m.open(new Uint8Array(500)), { ok: true, disks: 0, size: 500, notImage: '', notImageText: '' });
  // All zeros say nothing: no size, no track.
  assert.deepEqual([m.open(new Uint8Array(4000)).notImage, m.opened().notImageText],
    ['empty_header', 'not a D88 image: its header gives no size and lists no track']);
});

test('a dump that stores side 0\'s tracks and then side 1\'s is an image, with the files d88extract writes', () => {
  const sides = otherDump(sample, 'SIDES', { sides: true });
  assert.deepEqual(m.open(sides), { ok: true, disks: 1, size: sides.length, notImage: '', notImageText: '' });
  assert.deepEqual(m.facts(sides).notImage, '');
  const extracted = (image) => {
    m.open(image);
    return new Map(m.extract(0).map((f) => [f.number, f.bytes]));
  };
  const files = extracted(sides);
  assert.deepEqual([...files.keys()], [1, 3, 5, 8]);
  assert.deepEqual(files, extracted(sample));
});

test('a collection\'s facts of each disk, as d88info --format=jsonl gives them; the image held stays', () => {
  m.open(sample);
  const broken = formattedDisk('BROKEN');
  setCluster(broken, 2, clusterBytes(0xa0, 3));  // an invalid link
  setCluster(broken, 3, clusterBytes(0x31, 4));  // a loop: 03 -> 31 -> 03
  setCluster(broken, 0x31, clusterBytes(0x03, 5));
  const partly = formattedDisk('PARTLY');
  delete partly.tracks[30];
  const image = imageOf(broken, partly, otherDisk('OTHER', 26, 0, 0x10));
  const size = (at) => new DataView(image.buffer).getUint32(at, true);
  const second = size(0x1c);
  image.set([0x83, 0x54], second);  // the second disk's name in Shift_JIS: サRTLY
  const facts = m.facts(image);
  assert.deepEqual([facts.size, facts.notImage, facts.problem, facts.archive, facts.reason], [image.length, '', 'none', false, '']);
  const row = (d) => [d.disk, d.readable, d.name, text(d.nameBytes).length, d.media, d.size, d.layout, d.reason,
    d.tracks, d.files, d.bytes, d.broken, d.shared];
  assert.deepEqual(facts.disks.map(row), [
    [0, true, 'BROKEN', 6, '2D', second, 'fits', '', 80, 2, 2046, 2, 0],
    [1, true, 'サRTLY', 6, '2D', size(second + 0x1c), 'partly', 'track 30 not found', 79, 0, 0, 0, 0],
    [2, true, 'OTHER', 5, '2DD', facts.disks[2].size, 'no', 'tracks hold 26 sectors of 128 bytes (2DD)', 80, 0, 0, 0, 0],
  ]);
  assert.deepEqual(m.facts(sample).disks.map(row),
    [[0, true, 'SAMPLE', 6, '2D', 348848, 'fits', '', 80, 4, 14316, 0, 0]]);
  // A header that can't be read: only its index; bytes of another kind: what they are.
  const cut = imageOf(formattedDisk('CUT')).slice(0, 600);
  assert.deepEqual(m.facts(cut), { size: 600, notImage: '', problem: 'none', archive: false, reason: '', disks: [] });
  const zip = new Uint8Array(5000).fill(7);
  zip.set([0x50, 0x4b, 3, 4], 0);
  assert.deepEqual(m.facts(zip), { size: 5000, notImage: 'zip', problem: 'not_image', archive: true, reason: 'a zip archive',
    disks: [] });
  const png = new Uint8Array(5000).fill(7);
  png.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 0);
  assert.deepEqual([m.facts(png).problem, m.facts(png).archive], ['not_image', false], 'a picture is no archive');
  const xz = new Uint8Array(5000).fill(7);
  xz.set([0xfd, 0x37, 0x7a, 0x58, 0x5a, 0], 0);
  assert.deepEqual([m.facts(xz).notImage, m.facts(xz).archive], ['xz', true], 'compressed data is an archive');
  assert.equal(m.language('ja'), true);
  assert.equal(m.facts(zip).reason, 'zip アーカイブ');
  assert.equal(m.facts(image).disks[1].reason, 'トラック 30 がない');
  assert.equal(m.language('en'), true);
  // The image held is the sample still.
  assert.deepEqual(m.disks().map((d) => d.name), ['SAMPLE']);
});

test('Shift_JIS bytes as text, with the project\'s table', () => {
  const cases = [
    [[0x83, 0x5c, 0x81, 0x5b, 0x83, 0x54, 0x83, 0x8a, 0x83, 0x41, 0x83, 0x93, 0x2e, 0x64, 0x38, 0x38], 'ソーサリアン.d88'],
    [[0x2f, 0x87, 0x40, 0xb1, 0x5c], '/①ｱ\\'],
    [[0x80, 0x83], '\ufffd\ufffd'],
    [[], ''],
  ];
  for (const [bytes, name] of cases) assert.equal(m.cp932ToUtf8(Uint8Array.from(bytes)), name, name);
});

test('the text view decodes with the project\'s table: F0 40 is no character', async () => {
  const calls = { decode: (bytes) => m.cp932ToUtf8(bytes), padding: (bytes) => m.padding(bytes) };
  const cases = [
    // bytes, the text shown
    [[0x83, 0x74, 0x83, 0x40, 0x83, 0x43, 0x83, 0x8b, 0x0d, 0x0a, 0x41, 0x00, 0x1a, 0xb1], 'ファイル\r\nA\u2400\ufffdｱ'],
    // A user-defined character's lead byte is none (a browser's own decoder gives U+E000 for F0 40).
    [[0xf0, 0x40, 0x41], '\ufffd@A'],
    [[0x88, 0x9f, 0x87, 0x40, 0x5c, 0x7e, 0x09], '亜①\\~\t'],
    [[0x80, 0xa0, 0xfd, 0x42], '\ufffd\ufffd\ufffdB'],
  ];
  for (const [bytes, text] of cases)
    assert.deepEqual(await textView(Uint8Array.from(bytes), calls), { text, more: 0, padding: 0, values: [] }, text);
});

test('the padding a file ends in is the files library\'s: the run of 00 and 1A, in any mix, shown as a count', async () => {
  const calls = { decode: (bytes) => m.cp932ToUtf8(bytes), padding: (bytes) => m.padding(bytes) };
  const padded = (content, count, pad = 0) => Uint8Array.from([...content, ...Array(count).fill(pad)]);
  const cases = [
    // bytes, limit, the view, its notes
    [padded([0x41, 0x00, 0x42], 1234), 100, { text: 'A\u2400B', more: 0, padding: 1234, values: [0x00] },
      ['', '… 1,234 bytes of padding (00)']],
    [padded([], 2046), 100, { text: '', more: 0, padding: 2046, values: [0x00] }, ['', '… 2,046 bytes of padding (00)']],
    [padded([0x41, 0x42, 0x43], 1), 2, { text: 'AB', more: 1, padding: 1, values: [0x00] }, ['... 1 more bytes', '… 1 byte of padding (00)']],
    [padded([0x41, 0x00, 0x42], 142, 0x1a), 100, { text: 'A\u2400B', more: 0, padding: 142, values: [0x1a] }, ['', '… 142 bytes of padding (1A)']],
    // A text's end mark, then the zeros of its last sector: one run, as the put-back check skips it.
    [padded([0x41, 0x1a], 3), 100, { text: 'A', more: 0, padding: 4, values: [0x1a, 0x00] }, ['', '… 4 bytes of padding (1A, 00)']],
    [padded([0x1a, 0x41], 0), 100, { text: '\ufffdA', more: 0, padding: 0, values: [] }, ['', '']],
  ];
  for (const [bytes, limit, view, notes] of cases) {
    assert.deepEqual(m.padding(bytes), { padding: view.padding, values: view.values });
    assert.deepEqual(await textView(bytes, calls, limit), view);
    assert.deepEqual(textNotes(view), notes);
  }
  assert.deepEqual(m.padding(new Uint8Array(0)), { padding: 0, values: [] });
});

test('a zip\'s members named and refused by the collection library: through zip.js and collection.js', async () => {
  const calls = { facts: m.facts, signature: m.signature, member: m.member, archiveFailed: m.archiveFailed,
    readFailed: m.readFailed, walkDepth: m.walkDepth, memberPaths: m.memberPaths, emptyInput: m.emptyInput,
    archiveStop: m.archiveStop };
  // The member call alone: its name by the flag, the Unicode path field or Shift_JIS; its refusals.
  const sjis = Uint8Array.from([0x83, 0x5c, 0x2e, 0x64, 0x38, 0x38]);  // ソ.d88
  const field = (path, crc) => {
    const bytes = new TextEncoder().encode(path);
    const extra = new Uint8Array(9 + bytes.length);
    const view = new DataView(extra.buffer);
    view.setUint16(0, 0x7075, true);
    view.setUint16(2, 5 + bytes.length, true);
    extra[4] = 1;
    view.setUint32(5, crc, true);
    extra.set(bytes, 9);
    return extra;
  };
  const none = new Uint8Array(0);
  const utf8 = (t) => new TextEncoder().encode(t);
  const floor = 16 * 1024 * 1024;
  const refused = {
    unsafe_name: "a member name with '..', an absolute path or a control character",
    too_large: 'larger than 2 GiB',
    ratio: 'it expands more than 100 times',
  };
  const cases = [
    // name bytes, flags, extra, stored, size: its name, its problem
    [sjis, 0, none, 10, 10, 'ソ.d88', 'none'],
    [utf8('ソ.d88'), 0x0800, none, 10, 10, 'ソ.d88', 'none'],
    [sjis, 0, field('パス.d88', crc32(sjis)), 10, 10, 'パス.d88', 'none'],
    [sjis, 0, field('パス.d88', crc32(sjis) ^ 1), 10, 10, 'ソ.d88', 'none'],
    [utf8('../up.d88'), 0, none, 10, 10, '../up.d88', 'unsafe_name'],
    [utf8('a.d88'), 0, field('/abs.d88', crc32(utf8('a.d88'))), 10, 10, '/abs.d88', 'unsafe_name'],
    [utf8('big.d88'), 0, none, 2 ** 31, 2 ** 31 + 1, 'big.d88', 'too_large'],
    [utf8('blank.d88'), 0, none, 16, floor + 1000, 'blank.d88', 'ratio'],
    [utf8('blank.d88'), 0, none, 16, floor, 'blank.d88', 'none'],
    [utf8('blank.d88'), 0, none, (floor + 1000) / 100, floor + 1000, 'blank.d88', 'none'],
    [utf8('dense.d88'), 0, none, floor / 1000, floor + 1000, 'dense.d88', 'ratio'],  // deflate's ceiling: refused
    [utf8('odd.d88'), 0, none, -5, -1, 'odd.d88', 'none'],
  ];
  for (const [name, flags, extra, stored, size, want, problem] of cases) {
    const got = m.member(name, flags, extra, stored, size);
    assert.deepEqual(got, { name: want, taken: problem === 'none', problem, reason: refused[problem] ?? '' }, want);
  }
  // A zip's bounds: its members' total (at least 256 MiB), its entries.
  const stop = (size, inflated, entries) => m.archiveStop(size, inflated, entries).problem;
  assert.deepEqual([stop(1000, 256 * 2 ** 20, 0), stop(1000, 256 * 2 ** 20 + 1, 0), stop(2 ** 20, 1000 * 2 ** 20 + 1, 0),
    stop(0, 0, 100000), stop(0, 0, 100001)], ['none', 'too_much', 'too_much', 'none', 'too_many']);
  assert.equal(m.language('ja'), true);
  assert.equal(m.member(utf8('../x'), 0, none, 1, 1).reason, "名前に '..'、絶対パス、制御文字のいずれかを含むファイル");
  assert.equal(m.language('en'), true);

  // A zip read by the page: each member's line, as d88info --format=jsonl gives it.
  const zip = fflate.zipSync({ 'a.d88': sample, '../up.d88': sample, 'notes.txt': utf8('10 PRINT "A"\r\n'.repeat(100)),
    'inner.zip': fflate.zipSync({ 'b.d88': sample }, { level: 0 }) }, { level: 1 });
  const lines = await collectionLines([{ path: 'set.zip', read: async () => zip }], calls);
  assert.deepEqual(lines.map((l) => [l.path, l.error ?? l.fact?.files, l.reason]), [
    ['set.zip//a.d88', 4, undefined],
    ['set.zip//../up.d88', 'unsafe_name', refused.unsafe_name],
    ['set.zip//notes.txt', 'not_image', 'a text file'],
    ['set.zip//inner.zip', 'not_image', 'a zip archive inside the archive: not opened here (d88info --format reads it)'],
  ]);
  // Each member's line names its archive and its member apart, so that the archive is said once.
  assert.deepEqual(lines.map((l) => [l.archive, l.member]),
    [['set.zip', 'a.d88'], ['set.zip', '../up.d88'], ['set.zip', 'notes.txt'], ['set.zip', 'inner.zip']]);
  // What can't be read: a member encrypted, a directory cut short, bytes the browser can't give.
  const encrypted = zip.slice();
  const central = encrypted.findIndex((_, i) => encrypted[i] === 0x50 && encrypted[i + 1] === 0x4b && encrypted[i + 2] === 1);
  encrypted[central + 8] |= 1;
  const more = await collectionLines([{ path: 'e.zip', read: async () => encrypted },
    { path: 'cut.zip', read: async () => zip.subarray(0, zip.length - 30) },
    { path: 'gone.d88', read: async () => { throw new Error('the file is gone'); } }], calls);
  assert.deepEqual(more.map((l) => [l.path, l.error, l.reason]), [
    ['e.zip//a.d88', 'archive', "the archive can't be read on: encrypted"],
    ['e.zip//../up.d88', 'unsafe_name', refused.unsafe_name],
    ['e.zip//notes.txt', undefined, undefined],
    ['e.zip//inner.zip', 'not_image', 'a zip archive inside the archive: not opened here (d88info --format reads it)'],
    ['cut.zip', 'archive', "the archive can't be read on: damaged"],
    ['gone.d88', 'cant_read', 'the file is gone'],
  ].map(([path, error, reason]) => (path === 'e.zip//notes.txt' ? [path, 'not_image', 'a text file'] : [path, error, reason])));
  // A zip smaller than a disk's header is a zip all the same, as d88info reads one.
  const small = fflate.zipSync({ 'a.d88': new Uint8Array(10) }, { level: 0 });
  assert.ok(small.length < 688);
  assert.deepEqual((await collectionLines([{ path: 'small.zip', read: async () => small }], calls)).map((l) => [l.path, l.disks]),
    [['small.zip//a.d88', 0]]);
  // Members that read alike keep apart; a zip of nothing, or of directories only, has a line.
  assert.deepEqual(m.memberPaths(['a.d88', 'a.d88', 'b.d88', 'a.d88~2', 'a.d88']), ['a.d88', 'a.d88~2', 'b.d88', 'a.d88~2~2', 'a.d88~3']);
  // (Each with a comment of 700 bytes: the page takes fewer than 688 bytes as an image of no disk.)
  const commented = (zip) => {
    const out = new Uint8Array(zip.length + 700).fill(0x20);
    out.set(zip);
    new DataView(out.buffer).setUint16(zip.length - 2, 700, true);
    return out;
  };
  const end = new Uint8Array(22);
  end.set([0x50, 0x4b, 5, 6]);
  const empty = 'it holds no file: an empty archive or folder, or one of folders only';
  const nothing = await collectionLines([{ path: 'none.zip', read: async () => commented(end) },
    { path: 'dirs.zip', read: async () => commented(fflate.zipSync({ 'dir/': new Uint8Array(0) })) }], calls);
  assert.deepEqual(nothing.map((l) => [l.path, l.error, l.reason]), [['none.zip', 'empty', empty], ['dirs.zip', 'empty', empty]]);
});

test('a folder is walked in the collection library\'s order: each directory\'s entries by their names\' UTF-8 bytes', async () => {
  const calls = { walkDepth: m.walkDepth, walkOrder: m.walkOrder };
  const folder = folderEntry('games', { 'b.d88': new Uint8Array([2]), 'a': { 'z.d88': new Uint8Array([3]), 'y': {} },
    'A.d88': new Uint8Array([1]), 'ソ.d88': new Uint8Array([4]), 'a.d88': new Uint8Array([5]), 'é': new Uint8Array([6]) });
  const all = await entryInputs(folder, calls);
  assert.deepEqual(all.map((i) => i.path),
    ['games/A.d88', 'games/a/y', 'games/a/z.d88', 'games/a.d88', 'games/b.d88', 'games/é', 'games/ソ.d88']);
  assert.equal((await all[1].refused(m)).problem, 'empty', 'an empty folder has a line');
  const inputs = all.filter((i) => !i.refused);
  const walked = ['games/A.d88', 'games/a/z.d88', 'games/a.d88', 'games/b.d88', 'games/é', 'games/ソ.d88'];
  assert.deepEqual(inputs.map((i) => i.path), walked);
  assert.deepEqual(await Promise.all(inputs.map(async (i) => (await i.read())[0])), [1, 3, 5, 2, 6, 4]);
  // The same order for <input webkitdirectory>'s files, by their relative paths.
  const files = walked.map((path) => ({ webkitRelativePath: path, arrayBuffer: async () => new ArrayBuffer(1) })).reverse();
  assert.deepEqual((await folderInputs(files, calls)).map((i) => i.path), walked);
  // The call alone: indices; paths alike keep the order given.
  const cases = [
    [['a.b', 'a/b'], [1, 0]],
    [['a', 'Z'], [1, 0]],
    [['a/b', 'a'], [1, 0]],
    [['x', 'x', 'w'], [2, 0, 1]],
    [['\u{10000}', '\uffff'], [1, 0]],  // by UTF-8 bytes, not by UTF-16 code units
    [[], []],
  ];
  for (const [paths, order] of cases) assert.deepEqual(m.walkOrder(paths), order, paths.join(' '));
});

test('a folder is walked as deep as the collection library walks one', async () => {
  const calls = { walkDepth: m.walkDepth, walkOrder: m.walkOrder, readFailed: m.readFailed, facts: m.facts, signature: m.signature };
  let deepest = 0;
  while (m.walkDepth(deepest + 1).taken) deepest += 1;
  assert.deepEqual(m.walkDepth(deepest + 1), { taken: false, problem: 'too_deep', reason: 'more than 64 directories deep' });
  assert.equal(deepest, 64);
  let deep = { 'bottom.d88': new Uint8Array(1) };
  for (let i = 0; i < deepest + 1; ++i) deep = { d: deep };
  const walked = await entryInputs(folderEntry('top', deep), calls);
  assert.deepEqual(walked.map((i) => i.path.split('/').length), [deepest + 2]);
  const lines = await collectionLines(walked, calls);
  assert.deepEqual(lines.map((l) => [l.error, l.reason]), [['too_deep', 'more than 64 directories deep']]);
  // Its sentence is asked again, in the language set now.
  assert.equal(m.language('ja'), true);
  assert.equal((await collectionLines(walked, calls))[0].reason, 'ディレクトリの階層が 64 より深い');
  assert.equal(m.language('en'), true);
});

test('a text put back as UTF-8 over Shift_JIS: a warning after its line, the same new image', () => {
  const sjis = [...new TextEncoder().encode('10 PRINT "'), 0x83, 0x54, 0x83, 0x93, 0x83, 0x76, 0x83, 0x8b,
    ...new TextEncoder().encode('"\r\n')];
  const disk = formattedDisk('TEXT');
  const cluster = new Uint8Array(2048);
  cluster[1] = 0xf1;
  cluster.set(sjis, 2);
  setCluster(disk, 1, cluster);
  m.open(imageOf(disk));
  const utf8 = new TextEncoder().encode('10 PRINT "サンプル"\r\n');
  const put = m.insert(0, [{ number: 1, bytes: utf8 }], false);
  assert.equal(put.status, 'ok');
  assert.deepEqual(put.lines, ['001: 25 bytes into 1 cluster, padded by 229',
    "001: warning: it reads as UTF-8 text, the file on the disk as Shift_JIS; the disk's programs will show it garbled"]);
  m.open(put.image);
  assert.deepEqual(m.extract(0)[0].bytes.subarray(0, utf8.length), utf8);
  m.open(imageOf(disk));
  assert.deepEqual(m.insert(0, [{ number: 1, bytes: Uint8Array.from(sjis) }], false).lines,
    ['001: 21 bytes into 1 cluster, padded by 233']);
});

test('files put back in one call: the new image with d88insert\'s lines, a refusal, a failed check', () => {
  m.open(sample);
  const [one, three] = m.extract(0);
  const edited = new Uint8Array([...three.bytes, ...new TextEncoder().encode('edited\r\n')]);
  const put = m.insert(0, [{ number: 3, bytes: edited }], false);
  assert.deepEqual({ ...put, image: undefined },
    { status: 'ok', lines: ['003: 2,308 bytes into 2 clusters, padded by 248'], refusals: [], image: undefined });
  assert.equal(put.image.length, sample.length);
  // The held image is the old one still; the new one holds the edited file, padded.
  assert.deepEqual(m.extract(0)[1].bytes, three.bytes);
  m.open(put.image);
  const back = m.extract(0);
  assert.deepEqual(back[1].bytes, Uint8Array.from([...edited, ...new Uint8Array(248)]));
  assert.deepEqual(back[0].bytes, one.bytes);
  m.open(sample);

  const grown = new Uint8Array(5000).fill(0x41);
  assert.deepEqual(m.insert(0, [{ number: 1, bytes: grown }, { number: 2, bytes: grown }], false), {
    status: 'refused',
    lines: ['001: refused: it needs 3 clusters and its chain has 1 (--allocate lets it take free ones)',
      "002: refused: there is no file under this number (its first cluster's link is 0)", 'nothing written'],
    refusals: [{ number: 1, kind: 'needs_clusters' }, { number: 2, kind: 'no_file' }],
  });
  assert.deepEqual(m.insert(0, [{ number: 1, bytes: grown }], true).lines,
    ['001: 5,000 bytes into 3 clusters, padded by 114; took free clusters 27 28']);

  m.open(overlappingDisk());
  assert.deepEqual(m.report(0).files.map((f) => [f.name, f.clusters]), [['001', [1]], ['005', [5, 1]], ['006', [6, 1]],
    ['007', [7]]]);
  const failed = m.insert(0, [{ number: 7, bytes: new Uint8Array(254).fill(0x55) }], false);
  assert.deepEqual(failed, { status: 'failed', refusals: [], check: 'other_changed', number: 5,
    lines: ['007: 254 bytes into 1 cluster', 'file 005, not inserted, does not come back as it was; nothing written'] });

  m.close();
  assert.deepEqual(m.disks(), []);
  assert.deepEqual(m.insert(0, [{ number: 1, bytes: one.bytes }], false).refusals, [{ number: 1, kind: 'no_file' }]);
});

test('the catalogue by name, and the files library\'s naming rule', () => {
  const sentences = [
    ['NoneNamed', [], 'no file named like a file number, 001 to 026, in what was given'],
    ['NotAFileNumber', ['notes.txt'], "'notes.txt' is not named like a file number, 001 to 026"],
    ['GivenTwice', [3, '003', 'e.zip/FILE/003'], "file number 003 is given twice: '003' and 'e.zip/FILE/003'"],
    ['PlannedInto', [11252, 6], '11,252 bytes into 6 clusters'],
    ['NoSuchMessage', [], ''],
  ];
  for (const [id, values, sentence] of sentences) assert.equal(m.say(id, values), sentence, id);
  for (const [number, name] of [[1, '001'], [0x1a, '01A'], [0x26, '026']]) assert.equal(m.fileName(number), name);
  const names = [
    ['001', 1], ['026', 0x26], ['00a', 0x0a], ['00A', 0x0a], ['000', 0], ['027', 0], ['0FF', 0], ['01', 0],
    ['0001', 0], ['001.txt', 0], ['00G', 0], ['', 0], ['FILE/003', 0],
  ];
  for (const [name, number] of names) assert.equal(m.fileNumber(name), number, name);
});

test('the names of edited files, by the files library\'s rule, with its sentences in both languages', () => {
  const names = [
    ['003', 3, false, 'none'], ['00a', 10, false, 'none'], ['003.txt', 3, true, 'none'], ['003 (1)', 3, true, 'none'],
    ['003 (1).TXT', 3, true, 'none'], ['027.txt', 0, false, 'out_of_range'], ['000', 0, false, 'out_of_range'],
    ['003.txt.bak', 0, false, 'not_numbered'], ['0003', 0, false, 'not_numbered'], ['.003', 0, false, 'not_numbered'],
  ];
  for (const [name, number, renamed, fault] of names) {
    const edited = m.editedName(name, `FILE/${name}`);
    assert.deepEqual([edited.number, edited.renamed, edited.fault], [number, renamed, fault], name);
    assert.equal(edited.note === '', !renamed, name);
    assert.equal(edited.why === '', number !== 0, name);
  }
  assert.equal(m.editedName('003.txt', 'e.zip/FILE/003.txt').note, "'e.zip/FILE/003.txt' is taken as file 003");
  assert.equal(m.editedName('notes.txt', 'e.zip/notes.txt').why,
    "'e.zip/notes.txt' is left out: it is not named like a file number, 001 to 026");
  assert.equal(m.editedName('03A', '03A').why,
    "'03A' is left out: 03A is no file number (they run from 001 to 026, in hexadecimal)");
  assert.equal(m.language('ja'), true);
  assert.equal(m.editedName('003.txt', '003.txt').note, "'003.txt' をファイル 003 として扱う");
  assert.equal(m.editedName('notes.txt', 'notes.txt').why, "'notes.txt' は対象外: 名前がファイル番号 001-026 ではない");
  assert.equal(m.language('en'), true);
});

test('edited files are taken in with the module\'s rule and its sentences', async () => {
  const rules = { editedName: async (name, shown) => m.editedName(name, shown), say: async (id, values = []) => m.say(id, values),
    signature: async (bytes) => m.signature(bytes), member: async (...entry) => m.member(...entry),
    archiveFailed: async (detail) => m.archiveFailed(detail) };
  const zip = fflate.zipSync({ 'FILE/003': fflate.strToU8('three'), 'FILE/notes.txt': fflate.strToU8('skipped') });
  const given = await editedFiles([new File(['one'], '001'), new File([zip], 'e.zip')], rules);
  assert.deepEqual(given.files.map((f) => f.number), [1, 3]);
  const cases = [
    [[new File(['x'], 'notes.txt')], "'notes.txt' is not named like a file number, 001 to 026"],
    [[new File(['a'], '003'), new File([zip], 'e.zip')], "file number 003 is given twice: '003' and 'e.zip/FILE/003'"],
    [[], 'no file named like a file number, 001 to 026, in what was given'],
  ];
  for (const [list, error] of cases) assert.equal((await editedFiles(list, rules)).error, error);
  // A zip is one by its content, whatever its name; a file named like a zip that is none is
  // an edited file, judged by its name as d88insert judges a FILE.
  const named = await editedFiles([new File([zip], 'edits.bin')], rules);
  assert.deepEqual([named.files.map((f) => f.number), named.notes], [[3], given.notes.map((n) => n.replace('e.zip', 'edits.bin'))]);
  assert.deepEqual([m.signature(zip), m.signature(fflate.strToU8('three')), m.signature(new Uint8Array(0))], ['zip', '', '']);
  const notZip = await editedFiles([new File(['three'], '003.zip')], rules);
  assert.deepEqual([notZip.files, notZip.notes], [[{ number: 3, bytes: fflate.strToU8('three') }], ["'003.zip' is taken as file 003"]]);
  assert.equal((await editedFiles([new File(['x'], 'x.zip')], rules)).error, "'x.zip' is not named like a file number, 001 to 026");
  // A zip of 003.txt is taken as 003.txt picked alone is, with d88insert's note.
  const renamed = fflate.zipSync({ 'FILE/003.txt': fflate.strToU8('three') });
  const picked = await editedFiles([new File(['three'], '003.txt')], rules);
  const zipped = await editedFiles([new File([renamed], 'e.zip')], rules);
  assert.deepEqual([picked.files, picked.notes], [[{ number: 3, bytes: fflate.strToU8('three') }], ["'003.txt' is taken as file 003"]]);
  assert.deepEqual([zipped.files, zipped.notes], [picked.files, ["'e.zip/FILE/003.txt' is taken as file 003"]]);
  assert.deepEqual(given.notes, ["'e.zip/FILE/notes.txt' is left out: it is not named like a file number, 001 to 026"]);
  // A zip's entries are bounded as a zip of images is, before a byte is inflated: an entry the
  // collection library refuses (here one that says it holds 4 GB) is refused with its reason.
  const huge = fflate.zipSync({ 'FILE/notes.txt': fflate.strToU8('skipped'), 'FILE/003': fflate.strToU8('three') });
  const view = new DataView(huge.buffer);
  for (let at = 0; at + 4 <= huge.length; ++at)
    if (view.getUint32(at, true) === 0x02014b50) view.setUint32(at + 24, 0xfffffff0, true);
  assert.equal((await editedFiles([new File([huge], 'e.zip')], rules)).error, "can't read 'e.zip/FILE/003': larger than 2 GiB");
  // A zip cut short is refused with the collection library's word for it.
  const whole = fflate.zipSync({ 'FILE/003': fflate.strToU8('three') });
  assert.equal((await editedFiles([new File([whole.subarray(0, 10)], 'cut.zip')], rules)).error,
    `'cut.zip' is not a zip that can be read: ${m.archiveFailed('damaged').reason}`);
});

test('the sentences in Japanese after language(\'ja\'), and in English again after language(\'en\')', () => {
  const broken = formattedDisk('BROKEN');
  setCluster(broken, 2, clusterBytes(0xa0, 3));  // an invalid link
  const partly = formattedDisk('PARTLY');
  delete partly.tracks[30];
  m.open(imageOf(broken, partly));
  const put = [{ number: 1, bytes: new Uint8Array(10) }, { number: 2, bytes: new Uint8Array(10) }];
  const speaking = () => [m.report(1).layout.text, m.report(0).files[0].endText, m.insert(0, put, false).lines,
    m.say('PlannedInto', [11252, 6])];
  const english = speaking();
  assert.equal(m.language('ja'), true);
  assert.deepEqual(speaking(), [
    '一部適合: トラック 30 がない',
    'リンク異常 02 -> A0',
    ['001: 拒否: この番号のファイルはない (先頭クラスタのリンクが 0)',
      '002: 拒否: チェーンに終端マークがない: クラスタ 02 のリンク先 A0 はクラスタではない', '何も書き込んでいない'],
    '11,252 バイトをクラスタ 6 個に',
  ]);
  // Kinds are the same in every language; a name that is no language changes nothing.
  assert.equal(m.report(1).layout.verdict, 'partly');
  for (const name of ['', 'EN', 'jp', 'ja_JP', 'fr']) assert.equal(m.language(name), false, name);
  assert.equal(m.report(1).layout.text, '一部適合: トラック 30 がない');
  assert.equal(m.language('en'), true);
  assert.deepEqual(speaking(), english);
  assert.equal(english[0], 'fits partly: track 30 not found');
  m.close();
});

// ---- Patches ----

// The sample translated: 001 rewritten at its length, 003 grown from 2,300
// to 3,000 bytes into a free cluster, put back by the module itself.
function translated() {
  m.open(sample);
  const files = new Map(m.extract(0).map((f) => [f.number, f.bytes]));
  const one = files.get(1).map((b, i) => (i >= 2 && i < 200 ? 0x41 + (i % 26) : b));
  const three = Uint8Array.from({ length: 3000 }, (_, i) => files.get(3)[i % 2300] ^ (i % 7 === 0 ? 0x20 : 0));
  const put = m.insert(0, [{ number: 1, bytes: one }, { number: 3, bytes: three }], true);
  assert.equal(put.status, 'ok', put.lines.join('\n'));
  return put.image;
}

// The image held with a file put back in place (at its own length).
function withFile(number, change) {
  const file = m.extract(0).find((f) => f.number === number).bytes.slice();
  change(file);
  const put = m.insert(0, [{ number, bytes: file }], false);
  assert.equal(put.status, 'ok', put.lines.join('\n'));
  return put.image;
}

const filesOf = (image) => {
  m.open(image);
  return new Map(m.extract(0).map((f) => [f.number, f.bytes]));
};

test('a patch made from one dump applies to another dump of the disk, by its files, and gives the same files', () => {
  const edited = translated();
  const made = m.makePatch(edited, 'edited.d88', 'sample.d88', 0, 0);
  assert.deepEqual([made.status, made.edited, made.fault, made.files, made.sectors, made.leftOut], ['ok', 'image', 'none', 2, 0, 0]);
  assert.deepEqual(made.lines.map((l) => l.slice(0, 5)), ['001: ', '003: ']);
  // 003's target is what the edited image yields: 3,000 bytes and the padding of its last sector.
  assert.match(made.lines[1], /^003: 2,300 -> 3,068 bytes, /);
  // The header, the body inflated to the length it says, the CRC-32 of all before it.
  const patch = made.patch;
  assert.equal(text(patch.subarray(0, 8)), 'D88PATCH');
  assert.equal(patch[8], 1);
  const view = new DataView(patch.buffer, patch.byteOffset);
  const body = fflate.inflateSync(patch.subarray(13, patch.length - 4));
  assert.equal(body.length, view.getUint32(9, true));
  assert.equal(view.getUint32(patch.length - 4, true), crc32(patch.subarray(0, patch.length - 4)));

  const want = filesOf(edited);
  // Another dump (other name and flag, sectors interleaved, tracks in another
  // order) whose save file 008 differs; then that dump as disk 1 of three.
  m.open(otherDump(sample));
  const dump = withFile(8, (f) => f.fill(0x55, 2, 100));
  const set = imageOf(formattedDisk('FIRST'), formattedDisk('SECOND'));
  const three = new Uint8Array(set.length + dump.length);
  three.set(set.subarray(0, set.length / 2));
  three.set(dump, set.length / 2);
  three.set(set.subarray(set.length / 2), set.length / 2 + dump.length);
  // And a dump whose tracks are stored last to first: an image like any other.
  const reversed = otherDump(sample, 'REVERSED', { reversed: true });
  assert.equal(m.open(reversed).notImage, '');
  for (const [image, disk, first] of [[dump, 0, '001: '], [three, 1, 'disk 1 takes the patch'], [reversed, 0, '001: ']]) {
    m.open(image);
    const applied = m.applyPatch(patch, 'translation.d88patch', -1);
    assert.deepEqual([applied.status, applied.disk, applied.fault, applied.mismatch], ['ok', disk, 'none', 'none']);
    assert.ok(applied.lines[0].startsWith(first), applied.lines[0]);
    assert.equal(applied.image.length, image.length);
    m.open(applied.image);
    const got = new Map(m.extract(disk).map((f) => [f.number, f.bytes]));
    for (const number of [1, 3]) assert.deepEqual(got.get(number), want.get(number), `file ${number}`);
    assert.deepEqual(got.get(5), want.get(5), '005 as it was');
    assert.deepEqual(got.get(8), filesOf(image === reversed ? sample : dump).get(8), 'the dump\'s own 008');
  }
  // Such a dump as the edited image is read too.
  m.open(sample);
  assert.equal(m.makePatch(otherDump(edited, 'REVERSED', { reversed: true }), 'r.d88', 'sample.d88', 0, 0).status, 'ok');
});

test('a dump whose patched file differs is refused and named; a damaged patch file says why', () => {
  const edited = translated();
  const { patch } = m.makePatch(edited, 'edited.d88', 'sample.d88', 0, 0);
  m.open(sample);
  const other = withFile(3, (f) => { f[100] ^= 1; });
  const flipped = patch.slice();
  flipped[20] ^= 0xff;
  // A later version's, whole: its CRC-32 made again.
  const later = patch.slice();
  later[8] = 2;
  new DataView(later.buffer).setUint32(later.length - 4, crc32(later.subarray(0, later.length - 4)), true);
  const cases = [
    [other, patch, { status: 'refused', fault: 'none', mismatch: 'crc', number: 3 }, /^003: refused: its bytes differ/],
    [edited, patch, { status: 'refused', fault: 'none', mismatch: 'patched', number: 1 }, /^the image already has this patch$/],
    [sample, flipped, { status: 'refused', fault: 'patch_crc', mismatch: 'none', number: 0 },
      /^can't use the patch 'p\.d88patch': it is damaged: its CRC-32 doesn't match its bytes$/],
    [sample, patch.subarray(0, 12), { status: 'refused', fault: 'cut', mismatch: 'none', number: 0 }, /: it is cut short$/],
    [sample, later, { status: 'refused', fault: 'version', mismatch: 'none', number: 0 },
      /: it was made by a later version of d88patch \(patch version 2\)$/],
    [sample, sample, { status: 'refused', fault: 'not_patch', mismatch: 'none', number: 0 }, /: it is not a patch file of d88patch$/],
  ];
  // Patch files framed here around the same body: deflated with bytes left
  // over after the stream, or with a length one short or one past what it
  // inflates to, are damaged bodies; stored or deflated by another
  // compressor, it reads as any deflate does.
  const body = fflate.inflateSync(patch.subarray(13, patch.length - 4));
  const framed = (deflated, length = body.length) => {
    const file = new Uint8Array(13 + deflated.length + 4);
    file.set(patch.subarray(0, 9));
    const view = new DataView(file.buffer);
    view.setUint32(9, length, true);
    file.set(deflated, 13);
    view.setUint32(file.length - 4, crc32(file.subarray(0, file.length - 4)), true);
    return file;
  };
  const deflated = fflate.deflateSync(body, { level: 9 });
  const leftOver = new Uint8Array(deflated.length + 1);
  leftOver.set(deflated);
  const damagedBody = { status: 'refused', fault: 'body', mismatch: 'none', number: 0 };
  cases.push([sample, framed(leftOver), damagedBody, /: its body is damaged$/],
    [sample, framed(deflated, body.length - 1), damagedBody, /: its body is damaged$/],
    [sample, framed(deflated, body.length + 1), damagedBody, /: its body is damaged$/]);
  for (const level of [0, 1]) {
    m.open(sample);
    const applied = m.applyPatch(framed(fflate.deflateSync(body, { level })), 'p.d88patch', -1);
    assert.equal(applied.status, 'ok', `a body deflated at level ${level}`);
  }
  for (const [image, bytes, want, line] of cases) {
    m.open(image);
    const applied = m.applyPatch(bytes, 'p.d88patch', -1);
    assert.deepEqual({ status: applied.status, fault: applied.fault, mismatch: applied.mismatch, number: applied.number }, want);
    assert.match(applied.lines[0], line);
    assert.equal(applied.lines.at(-1), applied.fault === 'none' ? 'nothing written' : applied.lines[0]);
    assert.equal(applied.image, undefined);
  }
});

test('a whole-image .ips or .bps made for the image gives the patch its edited image gives', () => {
  const edited = translated();
  m.open(sample);
  const { patch } = m.makePatch(edited, 'edited.d88', 'sample.d88', 0, 0);
  for (const [kind, bytes] of [['ips', ipsOf(sample, edited)], ['bps', bpsOf(sample, edited, crc32)]]) {
    const made = m.makePatch(bytes, `edited.${kind}`, 'sample.d88', 0, 0);
    assert.deepEqual([made.status, made.edited, made.ips, made.bps], ['ok', kind, 'none', 'none']);
    assert.deepEqual(made.patch, patch, `the patch from the .${kind}`);
  }
  // A .bps made for another dump, no change at all, and a disk the image hasn't.
  const other = otherDump(sample);
  const cases = [
    [bpsOf(other, edited, crc32), 'other.bps', 0, { edited: 'bps', bps: 'source_crc', fault: 'none' },
      ["can't apply 'other.bps' to 'sample.d88': it was made for other source bytes (their CRC-32 differs)"]],
    [sample, 'same.d88', 0, { edited: 'image', bps: 'none', fault: 'no_change' },
      ['no file and no sector differs: there is nothing to patch', 'nothing written']],
    [edited, 'edited.d88', 1, { edited: 'image', bps: 'none', fault: 'no_original' },
      ['the original image has no such disk', 'nothing written']],
    [new TextEncoder().encode('10 PRINT "HELLO"\r\n'.repeat(60)), 'notes.txt', 0, { edited: 'image', bps: 'none', fault: 'none' },
      ['not a D88 image: a text file']],
  ];
  for (const [bytes, name, disk, want, lines] of cases) {
    const made = m.makePatch(bytes, name, 'sample.d88', disk, 0);
    assert.deepEqual({ edited: made.edited, bps: made.bps, fault: made.fault }, want, name);
    assert.deepEqual([made.status, made.lines, made.patch], ['refused', lines, undefined], name);
  }
  m.close();
});

test('each kind\'s union in module.d.ts names exactly the library\'s identifiers', () => {
  const names = m.names();
  const unions = { verdict: 'Verdict', gap: 'GapKind', chainEnd: 'ChainEndKind', state: 'ClusterState', media: 'Media',
    refusal: 'RefusalKind', check: 'CheckKind', notImage: 'NotImageKind', bps: 'BpsFault', ips: 'IpsFault',
    patchFault: 'PatchFault', createFault: 'CreateFaultKind', mismatch: 'MismatchKind', nameFault: 'NameFault', problem: 'ProblemKind' };
  for (const [key, union] of Object.entries(unions)) {
    const declared = declarations.types.get(union).of.map((t) => t.value);
    assert.deepEqual([...declared].sort(), [...new Set(names[key])].sort(), union);
  }
});

test('every call module.d.ts declares was made and checked', () => {
  assert.deepEqual([...called].sort(), [...declarations.types.get('D88Module').calls.keys()].sort());
  assert.equal(declarations.factory.name, 'createD88Module');
});
