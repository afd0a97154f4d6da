// The page's own JavaScript modules, without a browser: names, views, codes,
// the map's markup, and the files put back.

import { test } from 'node:test';
import { strict as assert } from 'node:assert';
import * as fflate from 'fflate';

import { fileName, zipEntryName, zipName, fileNumberOf, editedImageName, withCommas, hex8 } from '../names.js';
import { hexView, textView, decodeName } from '../views.js';
import { VERDICTS, ENDS, STATES, STATUSES, GAPS, codeName, mediaName } from '../codes.js';
import { mapSvg, cellPlace, cellFacts, cellMark, stateCounts, moveInMap } from '../map.js';
import { brokenLines, editedFiles } from '../files.js';
import { IDS, insertLines, failedLine, layoutReason } from '../strings.js';

globalThis.fflate = fflate;

test('files are named as d88extract names them', () => {
  for (const [number, name] of [[1, '001'], [0x0a, '00A'], [0x26, '026']]) {
    assert.equal(fileName(number), name);
    assert.equal(zipEntryName(number), `FILE/${name}`);
  }
});

test('a file number is read from a name as d88insert reads it', () => {
  const cases = [
    ['001', 1], ['026', 0x26], ['00a', 0x0a], ['00A', 0x0a], ['FILE/003', 3], ['C:\\FILE\\005', 5],
    ['000', 0], ['027', 0], ['0FF', 0], ['01', 0], ['0001', 0], ['001.txt', 0], ['00G', 0], ['', 0],
  ];
  for (const [name, number] of cases) assert.equal(fileNumberOf(name), number, name);
});

test('the new image is named NAME-edited.d88, the zip NAME-FILE.zip', () => {
  for (const [name, stem] of [['game.d88', 'game'], ['GAME.D88', 'GAME'], ['disk.img', 'disk.img'],
    ['a.d88.d88', 'a.d88'], ['.d88', 'image'], ['dir/x.d88', 'x']]) {
    assert.equal(editedImageName(name), `${stem}-edited.d88`);
    assert.equal(zipName(name), `${stem}-FILE.zip`);
  }
  assert.equal(zipName('set.d88', 2, 3), 'set-disk2-FILE.zip');
  assert.equal(zipName('set.d88', 0, 1), 'set-FILE.zip');
  assert.equal(hex8(348848), '000552B0');
  assert.equal(withCommas(11252), '11,252');
  assert.equal(withCommas(254), '254');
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

test('the text view and disk names are Shift_JIS; control bytes show as replacement characters', () => {
  const text = Uint8Array.from([0x83, 0x74, 0x83, 0x40, 0x83, 0x43, 0x83, 0x8b, 0x0d, 0x0a, 0x41, 0x00, 0x1a, 0xb1]);
  assert.equal(textView(text), 'ファイル\r\nA\ufffd\ufffdｱ');
  assert.equal(decodeName(Uint8Array.from([0x83, 0x74, 0x83, 0x8b])), 'フル');
  assert.equal(textView(Uint8Array.from([0x41, 0x42, 0x43, 0x44]), 2), 'AB\n... 2 more bytes');
});

test('codes become the names d88info prints, and an unknown code keeps its number', () => {
  assert.deepEqual(VERDICTS, ['fits', 'partly', 'no']);
  assert.equal(codeName(ENDS, 1), 'end_mark');
  assert.equal(codeName(ENDS, 3), 'loop');
  assert.equal(codeName(STATES, 6), 'orphan');
  assert.equal(codeName(STATES, 0), 'unreadable');
  assert.equal(codeName(STATUSES, 2), 'failed');
  assert.equal(codeName(GAPS, 9), 'missing');
  assert.equal(codeName(ENDS, 9), 'code_9');
  assert.equal(codeName(ENDS, -1), 'code_-1');
  assert.equal(mediaName(0x20), '2HD');
  assert.equal(mediaName(0x11), 'unknown');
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

test('a cell shows its first file, or a mark for its state; the states are counted in order', () => {
  const cell = (files, state, link = 0) => ({ cluster: 1, track: 2, sectors: [1, 8], files, link, state });
  assert.equal(cellMark(cell([5, 1], 'shared')), '05');
  assert.equal(cellMark(cell([], 'unreadable', 0x12)), '×');
  assert.equal(cellMark(cell([], 'orphan', 0x12)), '·');
  assert.equal(cellMark(cell([], 'free')), '');
  assert.deepEqual(stateCounts([cell([], 'free'), cell([1], 'end'), cell([], 'free'), cell([2], 'broken')]),
    [{ state: 'broken', count: 1 }, { state: 'end', count: 1 }, { state: 'free', count: 2 }]);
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

test('broken chains get d88extract\'s message, decoded, with its meaning', () => {
  const lines = brokenLines([
    { number: 1, end: 'end_mark', now: 0, next: 0 },
    { number: 2, end: 'invalid_link', now: 2, next: 0xa0 },
    { number: 3, end: 'loop', now: 0x31, next: 3 },
    { number: 5, end: 'empty_cluster', now: 0x32, next: 0 },
    { number: 8, end: 'loop', now: 0x42, next: 0x42 },
  ]);
  assert.deepEqual(lines.map((l) => [l.number, l.text]), [
    [2, '次のクラスタ範囲が異常です. now = 02, next = A0'],
    [3, 'クラスタが循環しています. now = 31, next = 03'],
    [5, '次のクラスタ範囲が異常です. now = 32, next = 00'],
    [8, 'クラスタが循環しています. now = 42, next = 42'],
  ]);
  assert.deepEqual(lines.map((l) => l.meaning), [
    'the next cluster is out of range: cluster 02 links to A0, which is no cluster',
    'the clusters form a loop: cluster 31 links to 03, which the chain has passed',
    'the next cluster is out of range: cluster 32 links to 00, after the file\'s first cluster',
    'the clusters form a loop: cluster 42 can\'t be read, so it shows as linking to itself',
  ]);
});

const file = (name, text) => new File([text], name);

test('edited files are taken by number, from files and zips, by d88insert\'s rules', async () => {
  const zip = fflate.zipSync({ 'FILE/003': fflate.strToU8('three'), 'FILE/': new Uint8Array(0),
    'FILE/readme.txt': fflate.strToU8('skipped, as in a directory') });
  const given = await editedFiles([file('005', 'five'), new File([zip], 'edited.zip'), file('001', 'one')]);
  assert.deepEqual(given.files.map((f) => [f.number, new TextDecoder().decode(f.bytes)]),
    [[1, 'one'], [3, 'three'], [5, 'five']]);

  const refusals = [
    [[file('notes.txt', 'x')], "'notes.txt' is not named like a file number, 001 to 026"],
    [[file('003', 'a'), file('003', 'b')], 'file number 003 is given twice'],
    [[file('00a', 'a'), file('00A', 'b')], 'file number 00A is given twice'],
    [[new File([fflate.zipSync({ 'x.txt': new Uint8Array(1) })], 'e.zip')], 'no file named like a file number, 001 to 026, in what was given'],
    [[], 'no file named like a file number, 001 to 026, in what was given'],
  ];
  for (const [list, error] of refusals) assert.equal((await editedFiles(list)).error, error);
  assert.match((await editedFiles([file('bad.zip', 'not a zip')])).error, /^'bad\.zip' is not a zip that can be read: /);
  const gone = { name: '003', arrayBuffer: () => Promise.reject(new Error('it is gone')) };
  assert.equal((await editedFiles([gone])).error, "can't read '003': it is gone");
});

test('the element ids scripts drive the page by are kept', () => {
  for (const id of ['image', 'disk', 'report', 'map', 'download-all', 'files', 'allocate', 'insert-report', 'download-image'])
    assert.ok(Object.values(IDS).includes(id), id);
});

test('a plan is worded as d88insert words its lines', () => {
  const line = (fields) => ({ refusal: 'none', length: 0, clusters: [], padding: 0, allocated: [], dropped: [], ...fields });
  const cases = [
    [line({ number: 1, length: 254, clusters: [1] }), '001: 254 bytes into 1 cluster'],
    [line({ number: 3, length: 3000, clusters: [3, 0x2a], padding: 68 }), '003: 3,000 bytes into 2 clusters, padded by 68'],
    [line({ number: 5, length: 5000, clusters: [5, 0x27, 0x28], padding: 114, allocated: [0x27, 0x28] }),
      '005: 5,000 bytes into 3 clusters, padded by 114; took free clusters 27 28'],
    [line({ number: 5, length: 10, clusters: [5], padding: 244, dropped: [0x30, 0x31] }),
      '005: 10 bytes into 1 cluster, padded by 244; clusters 30 31 are no longer reached by it'],
    [line({ number: 5, length: 1, clusters: [5], padding: 253, dropped: [0x30] }),
      '005: 1 byte into 1 cluster, padded by 253; cluster 30 is no longer reached by it'],
    [line({ number: 2, refusal: 'no_file' }), "002: refused: there is no file under this number (its first cluster's link is 0)"],
    [line({ number: 2, refusal: 'no_end_mark', broken: { kind: 'invalid_link', cluster: 2, link: 0xa0 } }),
      '002: refused: its chain has no end mark: cluster 02 links to A0, which is no cluster'],
    [line({ number: 3, refusal: 'no_end_mark', broken: { kind: 'loop', cluster: 0x31, link: 3 } }),
      '003: refused: its chain has no end mark: cluster 31 links back to 03'],
    [line({ number: 5, refusal: 'no_end_mark', broken: { kind: 'empty_cluster', cluster: 0x32 } }),
      '005: refused: its chain has no end mark: it runs into the empty cluster 32'],
    [line({ number: 7, refusal: 'no_end_mark', broken: { kind: 'unreadable', cluster: 0x40 } }),
      "007: refused: its chain has no end mark: cluster 40 can't be read whole"],
    [line({ number: 8, refusal: 'too_large' }), '008: refused: it is larger than a disk can hold'],
    [line({ number: 8, refusal: 'past_cluster', endMark: 0xf9 }),
      '008: refused: its end mark F9 yields bytes past its last cluster, which must be zeros'],
    [line({ number: 1, refusal: 'needs_allocate', needed: 3, have: 1 }),
      '001: refused: it needs 3 clusters and its chain has 1 (--allocate lets it take free ones)'],
    [line({ number: 1, refusal: 'not_enough_free', needed: 9, have: 1, free: 2 }),
      '001: refused: it needs 9 clusters, its chain has 1 and 2 are free'],
  ];
  for (const [facts, text] of cases) assert.deepEqual(insertLines({ lines: [facts], shared: [], conflicts: [] }), [text]);
  assert.deepEqual(insertLines({
    lines: [line({ number: 3, length: 2300, clusters: [3, 0x2a] })],
    shared: [{ number: 0x10, cluster: 0x2a, by: 3 }],
    conflicts: [{ files: [3, 5], cluster: 0x30 }, { files: [3, 8], cluster: 0x31 }],
  }), [
    '003: 2,300 bytes into 2 clusters',
    '010: changes too: it shares cluster 2A with 003',
    'refused: files 003 and 005 would write different bytes into cluster 30',
    'refused: files 003 and 008 would write different bytes into cluster 31',
  ]);
});

test('the layout reason is worded as d88info words it', () => {
  const gap = (kind, fields) => ({ kind, records: 0, sizeCode: 0, lowestR: 0, highestR: 0, mediaType: 0,
    absent: [], partial: [], ...fields });
  const cases = [
    [gap('none'), ''],
    [gap('no_data_tracks'), 'tracks 2 to 79 are missing'],
    [gap('sector_size', { records: 26, sizeCode: 0, mediaType: 0x00 }), 'tracks hold 26 sectors of 128 bytes (2D)'],
    [gap('sector_size', { records: 1, sizeCode: 3, mediaType: 0x11 }), 'tracks hold 1 sector of 1,024 bytes'],
    [gap('sector_size', { records: 2, sizeCode: 255, mediaType: 0x20 }), 'tracks hold 2 sectors of 137,438,953,472 bytes (2HD)'],
    [gap('sector_count', { records: 1 }), '1 sector per track'],
    [gap('sector_count', { records: 10 }), '10 sectors per track'],
    [gap('numbering', { lowestR: 0, highestR: 15 }), 'sectors are numbered 0 to 15'],
    [gap('missing', { absent: [10, 11, 14], partial: [[20, [1, 2, 3, 9]]].map(([track, lacking]) => ({ track, lacking })) }),
      'tracks 10-11, 14 not found; track 20 lacks R 1-3, 9'],
    [gap('missing', { absent: [7] }), 'track 7 not found'],
    [gap('missing', { partial: Array.from({ length: 10 }, (_, i) => ({ track: 20 + i, lacking: [1, 3, 5] })) }),
      `${Array.from({ length: 4 }, (_, i) => `track ${20 + i} lacks R 1, 3, 5`).join('; ')}; ...`],
  ];
  for (const [facts, text] of cases) assert.equal(layoutReason(facts), text, facts.kind);
});

test('a new image that does not read back is worded as d88insert words it', () => {
  assert.equal(failedLine({ check: 'not_as_planned', number: 3 }), 'file 003 does not come back as written; nothing written');
  assert.equal(failedLine({ check: 'other_changed', number: 0x10 }),
    'file 010, not inserted, does not come back as it was; nothing written');
  assert.equal(failedLine({ check: 'unplaced', number: 0x3C }), 'cluster 3C is no longer where it was; nothing written');
});
