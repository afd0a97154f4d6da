// browser.mjs -- the page in a real browser: headless Chromium, driven by
// puppeteer-core through the page's element ids, against the native tools.
//
//   node browser.mjs PAGE NATIVE_BUILD OUT
//
// PAGE is build/web/d88.html, opened from file://. NATIVE_BUILD is a native
// build (the dev preset) with d88info, d88extract, d88insert, d88patch and
// make_web_images. OUT receives the images, scratch directories and a
// screenshot of each state. Every request the page makes is intercepted:
// only file:, data: and blob: go through, and any other fails the suite, as
// does an uncaught error or a console error. Chromium comes from
// D88_CHROMIUM, or `chromium` on PATH; without one the suite is skipped
// (exit status 77).

import { strict as assert } from 'node:assert';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL, fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { unzipSync, zipSync, inflateSync } from 'fflate';
import puppeteer from 'puppeteer-core';

import { otherDump, ipsOf, bpsOf, crc32 } from './images.mjs';

const [pagePath, nativeBuild, outDir] = process.argv.slice(2).map((a) => a && path.resolve(a));
if (!pagePath || !nativeBuild || !outDir) {
  console.error('usage: node browser.mjs PAGE NATIVE_BUILD OUT');
  process.exit(2);
}
const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

function findChromium() {
  if (process.env.D88_CHROMIUM) return process.env.D88_CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  return null;
}

const chromium = findChromium();
if (!chromium) {
  console.log('SKIP: no Chromium (install Debian\'s chromium, or set D88_CHROMIUM)');
  process.exit(77);
}
// d88patch sits beside the others, or in tool/ where the build keeps it
// out of the tools it installs.
const tool = (name) => [path.join(nativeBuild, name), path.join(nativeBuild, 'tool', name)].find((p) => fs.existsSync(p))
  ?? path.join(nativeBuild, name);
const imagesTool = path.join(nativeBuild, 'tests', 'make_web_images');
for (const needed of [tool('d88info'), tool('d88extract'), tool('d88insert'), tool('d88patch'), imagesTool]) {
  if (!fs.existsSync(needed)) {
    console.error(`missing ${needed}: build the dev preset first (cmake --workflow --preset dev)`);
    process.exit(1);
  }
}

fs.rmSync(outDir, { recursive: true, force: true });
const images = path.join(outDir, 'images');
const screens = path.join(outDir, 'screenshots');
const downloads = path.join(outDir, 'downloads');
for (const dir of [images, screens, downloads]) fs.mkdirSync(dir, { recursive: true });
execFileSync(imagesTool, [images]);
fs.copyFileSync(path.join(sourceDir, 'examples', 'sample.d88'), path.join(images, 'sample.d88'));
// A malformed image: the full disk cut in the middle of a track.
fs.writeFileSync(path.join(images, 'cut.d88'), fs.readFileSync(path.join(images, 'full.d88')).subarray(0, 150001));
fs.writeFileSync(path.join(images, 'short.d88'), Buffer.alloc(100, 0x41));
// As many disks as the reader lists: 64 full disks, 22 MB.
fs.writeFileSync(path.join(images, 'many.d88'), Buffer.concat(Array(64).fill(fs.readFileSync(path.join(images, 'full.d88')))));

// ---- The native tools ----

function info(image, disk) {
  const args = [image, '--json', '--chains', '--map'];
  if (disk !== undefined) args.push(`--disk=${disk}`);
  return JSON.parse(execFileSync(tool('d88info'), args, { encoding: 'utf8' }));
}

// What d88extract writes for a disk: { files: Map(name -> bytes), stdout }.
function extract(image, disk) {
  const dir = fs.mkdtempSync(path.join(outDir, 'extract-'));
  const args = [path.resolve(image)];
  if (disk !== undefined) args.push(`--disk=${disk}`);
  const run = spawnSync(tool('d88extract'), args, { cwd: dir });
  assert.equal(run.status, 0, `d88extract ${args.join(' ')}`);
  const files = new Map();
  const fileDir = path.join(dir, 'FILE');
  for (const name of fs.existsSync(fileDir) ? fs.readdirSync(fileDir) : [])
    files.set(`FILE/${name}`, fs.readFileSync(path.join(fileDir, name)));
  return { files, stdout: new TextDecoder('shift_jis').decode(run.stdout) };
}

// d88insert puts files ([name, bytes]) back, in English (in Japanese, as in
// a Japanese locale, with ja), into disk 0 or the disk given.
function insert(image, files, allocate, ja = false, disk = undefined) {
  const dir = fs.mkdtempSync(path.join(outDir, 'insert-'));
  const names = [];
  for (const [name, bytes] of files) {
    fs.writeFileSync(path.join(dir, name), bytes);
    names.push(path.join(dir, name));
  }
  const output = path.join(dir, 'new.d88');
  const args = [image, output, ...(allocate ? ['--allocate'] : []), ...(disk === undefined ? [] : [`--disk=${disk}`]), ...names];
  const env = { ...process.env, LC_ALL: ja ? 'ja_JP.UTF-8' : 'C' };
  const run = spawnSync(tool('d88insert'), args, { encoding: 'utf8', env });
  return { status: run.status, stderr: run.stderr, image: run.status === 0 ? fs.readFileSync(output) : null };
}

// d88patch run in dir on the names given there (so that its lines name them
// as the page names the files it was given), in English or, with ja, in
// Japanese: { status, lines (without the "d88patch: " prefix and the last
// "wrote" line), output (the bytes of the -o file when it is written) }.
function patchTool(dir, args, ja = false) {
  const env = { ...process.env, LC_ALL: ja ? 'ja_JP.UTF-8' : 'C' };
  const at = args.indexOf('-o');
  const output = at >= 0 ? path.join(dir, args[at + 1]) : null;
  if (output) fs.rmSync(output, { force: true });
  const run = spawnSync(tool('d88patch'), args, { cwd: dir, encoding: 'utf8', env });
  const lines = run.stderr.split('\n').filter((l) => l !== '' && !/^d88patch: wrote '/.test(l))
    .map((l) => l.replace(/^d88patch: /, ''));
  return { status: run.status, lines, stderr: run.stderr,
    output: output && run.status === 0 && fs.existsSync(output) ? fs.readFileSync(output) : null };
}

// ---- The browser ----

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'd88-chromium-'));
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, ignoreDefaultArgs: true, args });
const problems = [];
const blocked = [];
// A page of the browser (or of a context of its own) as the suite drives
// it: its errors collected, every request intercepted, and, when languages
// is given, navigator.languages as that list; with refuseStorage its
// localStorage throws, as where storage is refused.
async function drivenPage(owner, { languages, refuseStorage } = {}) {
  const p = await owner.newPage();
  p.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
  p.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  await p.setRequestInterception(true);
  p.on('request', (request) => {
    const url = request.url();
    if (/^(file|data|blob):/.test(url)) {
      request.continue();
    } else {
      blocked.push(url);
      request.abort();
    }
  });
  await p.evaluateOnNewDocument((list, refuse) => {
    if (list) {
      Object.defineProperty(navigator, 'languages', { get: () => list });
      Object.defineProperty(navigator, 'language', { get: () => list[0] });
    }
    if (refuse) Object.defineProperty(window, 'localStorage', { get: () => { throw new DOMException('refused', 'SecurityError'); } });
  }, languages ?? null, refuseStorage ?? false);
  await p.setViewport({ width: 1100, height: 900 });
  return p;
}

// Loads the page (again) into the page driven now and waits for its words.
const pageUrl = pathToFileURL(path.resolve(pagePath)).href;
async function loadPage() {
  await page.goto(pageUrl);
  await page.waitForFunction(() => document.getElementById('version').textContent !== '');
  // Whether the page offers the new image: a link to it that shows (a hidden
  // link, or one with no target or no box, offers nothing).
  await page.evaluate(() => {
    globalThis.downloadOffered = () => {
      const link = document.getElementById('download-image');
      return !link.hidden || link.hasAttribute('href') || link.getClientRects().length > 0;
    };
  });
}

// The page in English, whatever the machine's locale: a browser that prefers English.
let page = await drivenPage(browser, { languages: ['en-US', 'en'] });
// Downloads are saved under their id; their events say when each is done.
const cdp = await page.createCDPSession();
await cdp.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: downloads, eventsEnabled: true });
const started = [];
const finished = new Map();
cdp.on('Browser.downloadWillBegin', (event) => started.push(event));
cdp.on('Browser.downloadProgress', (event) => {
  if (event.state === 'completed' || event.state === 'canceled') finished.set(event.guid, event.state);
});

let shot = 0;
async function screenshot(name) {
  shot += 1;
  // The page paints the parts of its report far below the window only as
  // they come near; a picture of the whole page has them all painted.
  const deferred = await page.evaluate(() => {
    const parts = [...document.querySelectorAll('*')].filter((e) => getComputedStyle(e).contentVisibility === 'auto');
    for (const e of parts) e.style.contentVisibility = 'visible';
    return parts.length;
  });
  await page.screenshot({ path: path.join(screens, `${String(shot).padStart(2, '0')}-${name}.png`), fullPage: true });
  if (deferred > 0) {
    await page.evaluate(() => {
      for (const e of document.querySelectorAll('[style*="content-visibility"]')) e.style.contentVisibility = '';
    });
  }
}

// Clicks a download link and returns the bytes that arrive, once the
// browser says they are all there, and the name it offered them under.
async function download(selector) {
  const count = started.length;
  await page.click(selector);
  for (let i = 0; i < 400; ++i) {
    const begun = started[count];
    if (begun && finished.has(begun.guid)) {
      assert.equal(finished.get(begun.guid), 'completed', `the download from ${selector}`);
      const file = path.join(downloads, begun.guid);
      const bytes = fs.readFileSync(file);
      fs.rmSync(file);
      bytes.offeredAs = begun.suggestedFilename;
      return bytes;
    }
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error(`no download from ${selector}`);
}

// The page's own time from an image or disk chosen to its report drawn, in
// ms, from the User Timing marks it sets (d88-chosen, d88-drawn).
async function drawnTime() {
  await page.waitForFunction(() => performance.getEntriesByName('d88-drawn').length > 0, { timeout: 20000 });
  return page.evaluate(() => performance.getEntriesByName('d88-drawn')[0].startTime
    - performance.getEntriesByName('d88-chosen')[0].startTime);
}

// Opens an image through the file input; resolves to the page's time to
// its report drawn and the time the suite saw, from the upload to the report.
async function openImage(file) {
  const started = performance.now();
  await page.evaluate(() => {
    document.getElementById('report').replaceChildren();
    performance.clearMarks('d88-drawn');
  });
  const input = await page.$('#image');
  await input.uploadFile(file);
  await page.waitForFunction(() => document.querySelector('#report > *') !== null, { timeout: 20000 });
  const seen = performance.now() - started;
  return { drawn: await drawnTime(), seen };
}

// Waits for file number's views (their text decoded by the module) to show.
async function shownFile(number) {
  await page.waitForFunction((n) => {
    const view = document.getElementById('file-view');
    return !view.hidden && view.dataset.file === String(n);
  }, {}, number);
}

async function chooseDisk(disk) {
  await page.select('#disk', String(disk));
  await page.waitForFunction((d) => document.getElementById('report').dataset.disk === String(d), {}, disk);
}

// Timings are printed, each on a line of its own, and kept beside the
// suite's output in timings.txt; none is asserted.
const timingsFile = path.join(path.dirname(outDir), 'timings.txt');
let timed = false;
function timing(line) {
  if (!timed) fs.appendFileSync(timingsFile, `# the browser suite, ${new Date().toISOString()}\n`);
  timed = true;
  console.log(`timing: ${line}`);
  fs.appendFileSync(timingsFile, `timing: ${line}\n`);
}

// The page's report of the disk shown, as the DOM gives it.
function pageReport() {
  return page.evaluate(() => {
    const key = (k) => document.querySelector(`#report [data-key="${k}"]`);
    return {
      layout: key('layout').textContent,
      verdict: key('layout').dataset.verdict,
      name: key('name').textContent,
      start: key('start').textContent,
      size: key('size').textContent,
      media: key('media').textContent,
      tracks: Number(key('tracks').textContent),
      files: [...document.querySelectorAll('#file-list tr[data-file]')].map((row) => ({
        number: Number(row.dataset.file), length: Number(row.dataset.length), end: row.dataset.end,
        link: Number(row.dataset.link), clusters: row.dataset.clusters.split(' ').map(Number),
      })),
      shared: document.getElementById('shared')?.textContent,
      noLayout: document.querySelector('#report .no-layout') !== null,
      insertShown: !document.getElementById('insert-box').hidden,
      cells: [...document.querySelectorAll('#map .cell')].map((g) => ({
        cluster: Number(g.dataset.cluster), files: g.dataset.files === '' ? [] : g.dataset.files.split(' ').map(Number),
        link: Number(g.dataset.link), state: g.dataset.state,
      })),
    };
  });
}

const hex2 = (n) => n.toString(16).toUpperCase().padStart(2, '0');
const commas = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
const verdictWords = { fits: 'fits', partly: 'fits partly', no: 'does not fit' };

// The layout line d88info prints for a disk, after "layout: " (in Japanese,
// as it prints it in a Japanese locale, after "レイアウト: ").
function layoutLine(image, disk, ja = false) {
  const env = { ...process.env, LC_ALL: ja ? 'ja_JP.UTF-8' : 'C' };
  const text = execFileSync(tool('d88info'), [image, `--disk=${disk ?? 0}`], { encoding: 'utf8', env });
  const head = ja ? '  レイアウト: ' : '  layout: ';
  return text.split('\n').find((l) => l.startsWith(head)).slice(head.length);
}

// The report against d88info --json --chains --map for that disk, and its
// layout line against d88info's.
async function checkReport(image, disk, label) {
  const facts = info(image, disk);
  const want = facts.disks.find((d) => d.index === (disk ?? 0));
  const got = await pageReport();
  // The page's own words are in its language; the tools' lines are English
  // in the English page.
  const ja = (await page.evaluate(() => document.documentElement.lang)) === 'ja';
  const name = want.name;  // decoded by the project's Shift_JIS table, as the module decodes it
  assert.equal(got.name, ja ? `「${name}」` : `"${name}"`, `${label}: name`);
  assert.ok(got.start.startsWith(`${commas(want.start)} `), `${label}: start`);
  assert.ok(got.size.startsWith(`${commas(want.size)} `), `${label}: size`);
  assert.equal(got.media, `0x${hex2(want.media_type)} (${want.media})`, `${label}: media`);
  assert.equal(got.tracks, want.tracks.length, `${label}: tracks present`);
  assert.equal(got.verdict, want.layout.verdict, `${label}: verdict`);
  if (!ja) {
    assert.equal(got.layout, verdictWords[want.layout.verdict] + (want.layout.reason ? `: ${want.layout.reason}` : ''),
      `${label}: layout reason`);
    assert.equal(got.layout, layoutLine(image, disk), `${label}: the layout line`);
  } else {
    assert.equal(got.layout, layoutLine(image, disk, true), `${label}: the layout line, as d88info says it in Japanese`);
  }
  // A disk that doesn't fit shows its verdict, and no chains, map or putting back.
  if (want.layout.verdict === 'no') {
    assert.deepEqual([got.files, got.shared, got.cells, got.noLayout, got.insertShown], [[], undefined, [], true, false],
      `${label}: a disk that does not fit`);
    return facts;
  }
  assert.equal(got.noLayout, false, `${label}: a disk that fits, or partly`);
  assert.equal(got.insertShown, true, `${label}: files can be put back`);
  assert.deepEqual(got.files, facts.files.map((f) => ({ number: f.number, length: f.length, end: f.end,
    link: f.link, clusters: f.clusters })), `${label}: files`);
  const shared = facts.shared_clusters.length === 0 ? (ja ? 'なし' : 'none')
    : facts.shared_clusters.map((s) => `${hex2(s.cluster)} (${s.files.map(hex2).join(ja ? '、' : ', ')})`).join('; ');
  assert.equal(got.shared, shared, `${label}: shared clusters`);
  // Every cluster of the map: its files, link byte and state.
  assert.deepEqual(got.cells, want.map.map((c) => ({ cluster: c.cluster, files: c.files, link: c.link, state: c.state })),
    `${label}: the map`);
  return facts;
}

// The zip of all files against d88extract's files, entry by entry.
async function checkZip(image, disk, label) {
  const bytes = await download('#download-all');
  const stem = path.basename(image, '.d88');
  assert.equal(bytes.offeredAs, disk === undefined ? `${stem}-FILE.zip` : `${stem}-disk${disk}-FILE.zip`, `${label}: zip name`);
  const zip = unzipSync(new Uint8Array(bytes));
  const native = extract(image, disk).files;
  assert.deepEqual(Object.keys(zip).sort(), [...native.keys()].sort(), `${label}: zip entries`);
  for (const [name, bytes] of native)
    assert.ok(Buffer.from(zip[name]).equals(bytes), `${label}: ${name} byte for byte`);
  return native;
}

const results = [];
async function check(name, body) {
  try {
    await body();
    results.push(`ok    ${name}`);
  } catch (error) {
    results.push(`FAIL  ${name}: ${error.message}`);
  }
}

await loadPage();

await check('the page starts with its version and no image', async () => {
  const version = await page.$eval('#version', (e) => e.textContent);
  assert.match(version, /^version \d+\.\d+\.\d+$/);
  await screenshot('start');
});

const sample = path.join(images, 'sample.d88');
await check('the sample: report, map and zip as the native tools give them', async () => {
  await openImage(sample);
  await checkReport(sample, undefined, 'sample');
  assert.equal(await page.$eval('#image-name', (e) => e.textContent), 'Open: sample.d88', 'the open image\'s name');
  // Each row names its clusters, as d88info --map does; the states' swatches differ.
  const labels = await page.$$eval('#map .row-clusters', (t) => t.map((e) => e.textContent));
  assert.deepEqual(labels, Array.from({ length: 13 }, (_, row) => `${hex2(row * 12 + 1)}-${hex2(row * 12 + 12)}`));
  const swatches = await page.$$eval('#map-legend .swatch', (all) => all.map((e) => {
    const style = getComputedStyle(e);
    return `${style.backgroundImage} ${style.backgroundColor} ${style.borderTopStyle} ${style.borderTopColor}`;
  }));
  assert.equal(new Set(swatches).size, swatches.length, `every state's swatch is its own: ${swatches.join(' | ')}`);
  await screenshot('sample-report');
  await checkZip(sample, undefined, 'sample');
});

await check('a file: its view, its download, its clusters lit on the map', async () => {
  await page.click('#file-list tr[data-file="5"] button');
  await shownFile(5);
  const view = await page.evaluate(() => ({
    heading: document.querySelector('#file-view h2').textContent,
    hex: document.querySelector('#file-view pre.hex').textContent.split('\n')[0],
    lit: [...document.querySelectorAll('#map .cell.lit')].map((g) => Number(g.dataset.cluster)),
  }));
  const native = extract(sample).files.get('FILE/005');
  assert.equal(view.heading, `005: ${commas(native.length)} bytes`);
  assert.ok(view.hex.startsWith('00000000  '));
  assert.deepEqual(view.lit, [0x05, 0x30, 0x31, 0x32, 0x40, 0x41]);
  const one = await download('#file-list tr[data-file="5"] a');
  assert.ok(one.equals(native));
  assert.equal(one.offeredAs, '005');
  await page.hover('#map .cell[data-cluster="48"]');
  assert.match(await page.$eval('#map-facts', (e) => e.textContent), /^cluster 30: track 25, sectors 9-16, files 05, link 31/);
  await screenshot('sample-file');
});

await check('the keyboard alone: a file\'s button opens it, the map is one Tab stop, the arrows move in it', async () => {
  await page.mouse.move(0, 0);  // no cluster under the pointer
  await page.focus('#file-list tr[data-file="3"] button');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('file-view').dataset.file === '3');
  let stops = 0;
  while (!(await page.evaluate(() => document.activeElement?.classList?.contains('cell'))) && stops < 40) {
    await page.keyboard.press('Tab');
    stops += 1;
  }
  const facts = () => page.$eval('#map-facts', (e) => e.textContent);
  assert.match(await facts(), /^cluster 01: track 2, sectors 1-8/);
  await page.keyboard.press('ArrowRight');
  assert.match(await facts(), /^cluster 02: track 2, sectors 9-16/);
  await page.keyboard.press('ArrowDown');
  assert.match(await facts(), /^cluster 0E: track 8, sectors 9-16/);
  // Enter and Space on a cluster show its file: 0E is free, 01 is 001's, 03 is 003's.
  const viewed = () => page.$eval('#file-view', (e) => e.dataset.file);
  await page.keyboard.press('Enter');
  assert.equal(await viewed(), '3', 'a free cluster chooses nothing');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Enter');
  await shownFile(1);
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press(' ');
  await shownFile(3);  // Space on cluster 03
  assert.equal(await page.evaluate(() => document.activeElement?.dataset?.cluster), '3', 'the focus stays on the map');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement?.classList?.contains('cell')), false,
    'Tab leaves the map');
  await screenshot('sample-keyboard');
});

const full = path.join(images, 'full.d88');
await check('a full disk: report and zip; the time to the report', async () => {
  const times = [];
  for (let i = 0; i < 5; ++i) times.push(await openImage(full));
  const median = (key) => times.map((t) => t[key]).sort((a, b) => a - b)[2].toFixed(1);
  timing(`full disk: report drawn ${median('drawn')} ms after the image was chosen (median of 5; the suite saw ` +
    `${median('seen')} ms from its upload to the report)`);
  await checkReport(full, undefined, 'full');
  await checkZip(full, undefined, 'full');
  await page.click('#file-list tr[data-file="3"] button');
  await shownFile(3);
  const text = await page.$eval('#file-view pre.text', (e) => e.textContent);
  assert.ok(text.startsWith('日本語のテキスト text'), 'the text view decodes Shift_JIS');
  // The padding a file ends in is a note, not rows of replacement characters:
  // 002 ends in zeros, 003 in the image builder's 0x1A.
  for (const [number, pad] of [[2, 0x00], [3, 0x1a]]) {
    await page.click(`#file-list tr[data-file="${number}"] button`);
    await shownFile(number);
    const native = extract(full).files.get(`FILE/00${number}`);
    let count = 0;
    while (native[native.length - 1 - count] === pad) ++count;
    assert.ok(count > 100, `00${number} ends in padding`);
    const view = await page.$eval('#file-view pre.text', (e) => ({ text: e.firstChild.textContent,
      notes: [...e.querySelectorAll('.note')].map((n) => n.textContent) }));
    // (At most one replacement character: the text may end in half a character.)
    assert.ok(!view.text.includes('\u2400') && (view.text.match(/\ufffd/g) ?? []).length <= 1,
      `00${number}: no padding shown as text`);
    assert.deepEqual(view.notes, [`\n… ${commas(count)} bytes of padding (${hex2(pad)})`], `00${number}: the note`);
  }
  await screenshot('full-report');
});

const set = path.join(images, 'set.d88');
await check('a set of disks: the selector, each disk against d88info --disk=N', async () => {
  await openImage(set);
  const options = await page.$$eval('#disk option', (o) => o.map((e) => e.textContent));
  assert.deepEqual(options, ['disk 0: SAMPLE', 'disk 1: BROKEN', 'disk 2: THIRD']);
  for (const disk of [1, 2]) {
    await chooseDisk(disk);
    await checkReport(set, disk, `set disk ${disk}`);
    await checkZip(set, disk, `set disk ${disk}`);
  }
  await screenshot('set-disk-2');
});

await check('64 disks: each is listed, and the last one reports as d88info --disk=63 does', async () => {
  const many = path.join(images, 'many.d88');
  const times = [];
  for (let i = 0; i < 3; ++i) times.push(await openImage(many));
  const median = (key) => times.map((t) => t[key]).sort((a, b) => a - b)[1].toFixed(1);
  timing(`64 full disks (22 MB): report drawn ${median('drawn')} ms after the image was chosen (median of 3; ` +
    `the suite saw ${median('seen')} ms)`);
  assert.equal((await page.$$('#disk option')).length, 64);
  await page.evaluate(() => performance.clearMarks('d88-drawn'));
  await chooseDisk(63);
  timing(`64 full disks: disk 63 drawn ${(await drawnTime()).toFixed(1)} ms after it was chosen`);
  await checkReport(many, 63, 'disk 63');
});

await check('an image picked while the last is still being read replaces it', async () => {
  await page.evaluate(() => document.getElementById('report').replaceChildren());
  const input = await page.$('#image');
  await input.uploadFile(path.join(images, 'many.d88'));
  await input.uploadFile(sample);
  await page.waitForFunction(() => document.querySelector('#report [data-key="name"]')?.textContent === '"SAMPLE"');
  await new Promise((resolve) => setTimeout(resolve, 1000));  // time for the first to finish, if it went on
  assert.equal((await page.$$('#disk option')).length, 1, 'the disk selector of the second image');
  await checkReport(sample, undefined, 'the second image');
});

await check('an image dropped on the page opens as a picked one does', async () => {
  const bytes = fs.readFileSync(sample).toString('base64');
  await page.evaluate((b64) => {
    document.getElementById('report').replaceChildren();
    const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], 'dropped.d88'));
    document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, bytes);
  await page.waitForFunction(() => document.querySelector('#report > *') !== null);
  await checkReport(sample, undefined, 'dropped');
});

// Drags files ([name, bytes]) over the element selector names and drops
// them there (where is 'drop'), or only drags them over it ('dragover').
function dragFiles(selector, files, type) {
  return page.evaluate((sel, list, kind) => {
    const transfer = new DataTransfer();
    for (const [name, b64] of list) transfer.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name));
    document.querySelector(sel).dispatchEvent(new DragEvent(kind, { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, selector, files.map(([name, bytes]) => [name, Buffer.from(bytes).toString('base64')]), type);
}

await check('a drop lands where it is dropped: edited files on "Put files back", never replacing the image', async () => {
  const edited = Buffer.concat([extract(sample).files.get('FILE/003'), Buffer.from('edited\r\n')]);
  assert.equal(await page.$eval('#image-name', (e) => e.textContent), 'Open: dropped.d88', 'the open image\'s name');
  const lit = () => page.evaluate(() => ['drop', 'files-drop'].filter((id) => document.getElementById(id).classList.contains('over')));
  await dragFiles('#files-drop p', [['003', edited]], 'dragover');
  assert.deepEqual(await lit(), ['files-drop'], 'the edited files\' target lights up');
  assert.equal(await page.evaluate(() => document.body.classList.contains('dragging')), true);
  await screenshot('drag-edited');
  await dragFiles('#drop', [['003', edited]], 'dragover');
  assert.deepEqual(await lit(), ['drop'], 'the image\'s target lights up');
  await dragFiles('#files-drop', [['003', edited]], 'drop');
  assert.deepEqual(await lit(), [], 'nothing is lit after the drop');
  assert.deepEqual(await page.$eval('#files', (e) => [...e.files].map((f) => f.name)), ['003']);
  const want = insert(sample, [['003', edited]], false);
  await page.click('#insert');
  await page.waitForFunction(() => document.getElementById('insert-report').dataset.status);
  assert.equal(await page.$eval('#insert-report', (e) => e.dataset.status), 'ok');
  assert.equal(await page.$eval('#insert-report', (e) => e.textContent),
    ['Puts the files back into dropped.d88, "SAMPLE"', ...want.stderr.split('\n').filter((l) => l !== '' && !l.includes('wrote '))
      .map((l) => l.replace(/^d88insert: /, ''))].join('\n'));
  assert.equal(await page.$eval('#report [data-key="name"]', (e) => e.textContent), '"SAMPLE"', 'the image stays');
  // A drop anywhere else opens nothing, and says where to drop.
  await dragFiles('#report', [['other.d88', fs.readFileSync(full)]], 'drop');
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal(await page.$eval('#image-name', (e) => e.textContent), 'Open: dropped.d88');
  assert.match(await page.$eval('#status', (e) => e.textContent), /^Drop an image on the image area/);
  assert.equal(await page.$eval('#insert-report', (e) => e.dataset.status), 'ok', 'the result stays');
});

const broken = path.join(images, 'broken.d88');
await check('broken chains: d88extract\'s messages, decoded, with their meaning', async () => {
  await openImage(broken);
  await checkReport(broken, undefined, 'broken');
  const messages = await page.$$eval('#broken .message', (m) => m.map((e) => e.textContent));
  const native = extract(broken).stdout;
  assert.equal(messages.length, 3);
  for (const message of messages) assert.ok(native.includes(message), `'${message}' in d88extract's output`);
  await screenshot('broken');
});

await check('disks of other layouts: each layout line as d88info words it', async () => {
  const layouts = path.join(images, 'layouts.d88');
  await openImage(layouts);
  const count = (await page.$$('#disk option')).length;
  assert.equal(count, 6);
  await checkReport(layouts, undefined, 'layouts disk 0');
  for (let disk = 1; disk < count; ++disk) {
    await chooseDisk(disk);
    await checkReport(layouts, disk, `layouts disk ${disk}`);
  }
  await screenshot('layout-partly');
});

await check('a malformed image shows its verdict and nothing breaks', async () => {
  const cut = path.join(images, 'cut.d88');
  await openImage(cut);
  await checkReport(cut, undefined, 'cut');
  await screenshot('cut');
  await openImage(path.join(images, 'short.d88'));
  assert.match(await page.$eval('#report', (e) => e.textContent), /holds no disk/);
  await screenshot('short');
});

// A zip written here, as the tools of the era wrote them: each member
// stored, its name's bytes as given, the UTF-8 flag where asked.
function storedZip(members) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => (bytes.reduce((c, b) => crcTable[(c ^ b) & 0xff] ^ (c >>> 8), 0xffffffff) ^ 0xffffffff) >>> 0;
  const locals = [];
  const central = [];
  let at = 0;
  for (const { name, bytes, utf8 } of members) {
    const head = Buffer.alloc(30);
    head.writeUInt32LE(0x04034b50, 0);
    head.writeUInt16LE(20, 4);
    head.writeUInt16LE(utf8 ? 0x0800 : 0, 6);
    head.writeUInt32LE(crc(bytes), 14);
    head.writeUInt32LE(bytes.length, 18);
    head.writeUInt32LE(bytes.length, 22);
    head.writeUInt16LE(name.length, 26);
    const entry = Buffer.alloc(46);
    entry.writeUInt32LE(0x02014b50, 0);
    entry.writeUInt16LE(20, 4);
    entry.writeUInt16LE(20, 6);
    head.copy(entry, 8, 6, 26);
    entry.writeUInt16LE(name.length, 28);
    entry.writeUInt32LE(at, 42);
    locals.push(head, name, bytes);
    central.push(entry, name);
    at += 30 + name.length + bytes.length;
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(members.length, 8);
  end.writeUInt16LE(members.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(at, 16);
  return Buffer.concat([...locals, directory, end]);
}

// The collection's lines as the page lists them, keyed as d88info's JSON lines.
function pageCollection() {
  return page.$$eval('#collection-list tbody tr[data-line]', (rows) => rows.map((row) => {
    const cell = (key) => row.querySelector(`td.${key}`)?.textContent;
    const number = (key) => Number(cell(key).replace(/,/g, ''));
    // The full path is the line's title (its button's, where it opens); the cell shows it within its archive.
    const at = row.querySelector('td.path');
    const line = { path: at.querySelector('button')?.title ?? at.title };
    if (row.dataset.error) {
      line.error = row.dataset.error;
      if (row.dataset.kind) line.kind = row.dataset.kind;
      line.reason = cell('reason');
      return line;
    }
    if (row.dataset.disks === '0') return { ...line, disks: 0 };
    line.disk = number('disk');
    if (row.dataset.readable === 'false') return { ...line, readable: false };
    return { ...line, readable: true, name: cell('name'), media: cell('media'), size: number('size'),
      layout: row.dataset.layout, reason: cell('reason'), tracks: number('tracks'), files: number('files'),
      bytes: number('bytes'), broken: number('broken'), shared: number('shared'), verdict: cell('layout') };
  }));
}

async function waitForCollection() {
  await page.waitForFunction(() => !document.getElementById('collection').hidden &&
    document.querySelector('#collection-list tbody') !== null, { timeout: 20000 });
}

// The collection shown (lines of it) read at 1280 px and at 360 px: the
// archive's name said once, each button with its disk, no row of more than
// a few lines at 1280, nothing past the right edge at 360 (a card a line).
async function checkCollectionWidths(lines) {
  const layout = () => page.evaluate(() => {
    const wrap = document.querySelector('#collection .table-wrap');
    const rows = [...document.querySelectorAll('#collection-list tbody tr[data-line]')];
    return {
      page: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      table: wrap.scrollWidth - wrap.clientWidth,
      tallest: Math.max(...rows.map((row) => row.getBoundingClientRect().height)),
      lineHeight: parseFloat(getComputedStyle(document.body).lineHeight),
      right: Math.max(...[...document.querySelectorAll('#collection-list *')].map((e) => e.getBoundingClientRect().right)),
      width: document.documentElement.clientWidth,
      archives: [...document.querySelectorAll('#collection-list tr.group th')].map((th) => th.textContent),
      buttons: [...document.querySelectorAll('#collection-list button.open-line')].map((b) => {
        const box = b.getBoundingClientRect();
        return { text: b.textContent, title: b.title, label: b.getAttribute('aria-label'), seen: box.width > 0 && box.right <= innerWidth + 0.5 };
      }),
      rows: rows.length,
    };
  });
  await page.setViewport({ width: 1280, height: 900 });
  const wide = await layout();
  assert.equal(wide.rows, lines);
  assert.deepEqual(wide.archives, ['in set.zip'], 'the archive is named once');
  const onButtons = [['ソーサリアン.d88', 0], ...[0, 1, 2].map((d) => ['二枚組/set.d88', d]),
    ...[0, 1, 2, 3, 4, 5].map((d) => ['レイアウト/layouts.d88', d])];
  assert.deepEqual(wide.buttons.map((b) => b.text), onButtons.map(([member, d]) => `${member} · disk ${d}`),
    'each button shows its member, within the archive, and its disk');
  for (const b of wide.buttons) {
    assert.ok(b.title.startsWith('set.zip//') && b.label.includes(b.title), `${b.text}: the full path in the title and label`);
  }
  assert.ok(wide.page <= 0 && wide.table <= 0, `at 1280 px the table is ${wide.table} px wider than its box`);
  assert.ok(wide.tallest <= 4 * wide.lineHeight + 12, `at 1280 px a line is ${wide.tallest} px tall`);
  await screenshot('collection-1280');
  await page.setViewport({ width: 360, height: 800 });
  const narrow = await layout();
  assert.ok(narrow.page <= 0, `at 360 px the page is ${narrow.page} px wider than the window`);
  assert.ok(narrow.right <= narrow.width + 0.5, `at 360 px the table reaches ${narrow.right} px`);
  assert.ok(narrow.buttons.every((b) => b.seen), 'at 360 px every button is seen whole');
  await screenshot('collection-360');
  await page.setViewport({ width: 1100, height: 900 });
}

// The zip of the collection's check, listed again for axe.
let collectionZip = null;

await check('a zip of images opens as a collection: d88info --format=jsonl\'s facts of each disk; a line opens its image', async () => {
  const dir = fs.mkdtempSync(path.join(outDir, 'collection-'));
  const shiftJis = Buffer.from([0x83, 0x5c, 0x81, 0x5b, 0x83, 0x54, 0x83, 0x8a, 0x83, 0x41, 0x83, 0x93]);  // ソーサリアン
  const inner = zipSync({ 'inner.d88': new Uint8Array(fs.readFileSync(sample)) });
  const zip = storedZip([
    { name: Buffer.concat([shiftJis, Buffer.from('.d88')]), bytes: fs.readFileSync(sample) },
    { name: Buffer.from('二枚組/set.d88'), bytes: fs.readFileSync(set), utf8: true },
    { name: Buffer.from('レイアウト/layouts.d88'), bytes: fs.readFileSync(path.join(images, 'layouts.d88')), utf8: true },
    { name: Buffer.from('readme.txt'), bytes: Buffer.from('10 PRINT "A DISK?"\r\n'.repeat(50)) },
    { name: Buffer.from('../up.d88'), bytes: fs.readFileSync(sample) },
    { name: Buffer.from('inner.zip'), bytes: Buffer.from(inner) },
  ]);
  fs.writeFileSync(path.join(dir, 'set.zip'), zip);
  collectionZip = path.join(dir, 'set.zip');
  const run = spawnSync(tool('d88info'), ['--format=jsonl', 'set.zip'], { cwd: dir, encoding: 'utf8' });
  assert.equal(run.status, 1, run.stderr);
  // The page shows the facts, not the line's form: no name_bytes, no version, no file_size (not shown yet).
  const want = run.stdout.trimEnd().split('\n').map((l) => JSON.parse(l))
    .map(({ name_bytes: _, version: _version, file_size: _size, ...rest }) => rest);
  assert.deepEqual(want.map((l) => l.path), ['set.zip//ソーサリアン.d88', 'set.zip//二枚組/set.d88',
    'set.zip//二枚組/set.d88', 'set.zip//二枚組/set.d88', ...Array(6).fill('set.zip//レイアウト/layouts.d88'), 'set.zip//readme.txt', 'set.zip//../up.d88',
    'set.zip//inner.zip//inner.d88'], 'd88info reads every member, the inner zip\'s too');
  const started = performance.now();
  await page.evaluate(() => performance.clearMarks('d88-drawn'));
  await (await page.$('#image')).uploadFile(path.join(dir, 'set.zip'));
  await waitForCollection();
  timing(`collection: a zip of 5 members listed in ${Math.round(performance.now() - started)} ms`);
  const got = await pageCollection();
  // The page doesn't open the archive inside: one line says so, where d88info has the inner image's lines.
  const nested = got.pop();
  assert.deepEqual([nested.path, nested.error, nested.kind], ['set.zip//inner.zip', 'not_image', 'zip']);
  assert.match(nested.reason, /^a zip archive inside the archive: not opened here/);
  want.pop();
  for (const line of got) {
    if (line.verdict !== undefined) {
      assert.equal(line.verdict, verdictWords[line.layout], line.path);
      delete line.verdict;
    }
  }
  assert.deepEqual(got, want, 'each line field by field');
  assert.equal(await page.$eval('#collection-heading', (e) => e.textContent), 'Collection: set.zip');
  assert.equal(await page.$eval('#status', (e) => e.textContent), '13 lines');
  assert.equal(await page.$$eval('#report > *', (all) => all.length), 0, 'no image is open');
  await screenshot('collection');
  await checkCollectionWidths(got.length + 1);

  // Choosing a line opens its image as a picked one opens, at its disk; the list stays.
  fs.writeFileSync(path.join(dir, 'sjis.d88'), fs.readFileSync(sample));
  await page.click('#collection-list tbody tr[data-line="0"] button');
  await page.waitForFunction(() => document.querySelector('#report > *') !== null, { timeout: 20000 });
  assert.equal(await page.$eval('#image-name', (e) => e.textContent), 'Open: set.zip//ソーサリアン.d88');
  await checkReport(sample, undefined, 'the zip\'s Shift_JIS member');
  await page.click('#collection-list tbody tr[data-line="2"] button');
  await page.waitForFunction(() => document.getElementById('report').dataset.disk === '1', { timeout: 20000 });
  await checkReport(set, 1, 'the zip\'s second image, disk 1');
  assert.equal(await page.$eval('#collection', (e) => e.hidden), false, 'the list stays');
  await screenshot('collection-opened');

  // In Japanese, the page's words and the module's reasons are Japanese, the facts the same.
  await page.select('#language', 'ja');
  await page.waitForFunction(() => document.getElementById('collection-heading').textContent === 'コレクション: set.zip');
  const ja = await pageCollection();
  assert.deepEqual(ja.map((l) => [l.path, l.disk, l.files]), [...got, nested].map((l) => [l.path, l.disk, l.files]));
  assert.equal(ja.find((l) => l.error === 'unsafe_name').reason, "名前に '..'、絶対パス、制御文字のいずれかを含むファイル");
  assert.equal(ja[0].verdict, '適合');
  // Its longer words fit as well: the table in its box at 1280 px, the cards in the window at 360 px.
  for (const [width, box] of [[1280, '#collection .table-wrap'], [360, 'html']]) {
    await page.setViewport({ width, height: 900 });
    const over = await page.$eval(box, (e) => e.scrollWidth - e.clientWidth);
    assert.ok(over <= 0, `in Japanese at ${width} px the collection is ${over} px too wide`);
  }
  await screenshot('collection-ja-360');
  await page.setViewport({ width: 1100, height: 900 });
  await page.select('#language', 'en');
  await page.waitForFunction(() => document.getElementById('collection-heading').textContent === 'Collection: set.zip');

  // A folder picked whole (<input webkitdirectory>): its files in d88info's walk order, the zip read as one given alone.
  const folder = path.join(dir, 'games');
  fs.mkdirSync(path.join(folder, 'b'), { recursive: true });
  fs.copyFileSync(path.join(dir, 'set.zip'), path.join(folder, 'b', 'set.zip'));
  fs.copyFileSync(sample, path.join(folder, 'a.d88'));
  fs.writeFileSync(path.join(folder, 'notes.txt'), 'notes\r\n'.repeat(40));
  const walked = spawnSync(tool('d88info'), ['--format=jsonl', 'games'], { cwd: dir, encoding: 'utf8' });
  const wantFolder = walked.stdout.trimEnd().split('\n').map((l) => JSON.parse(l))
    .map(({ name_bytes: _, version: _version, file_size: _size, ...rest }) => rest)
    .filter((l) => !l.path.startsWith('games/b/set.zip//inner.zip//'));
  await page.evaluate(() => { document.getElementById('collection').hidden = true; });
  await (await page.$('#folder')).uploadFile(folder);
  await waitForCollection();
  const gotFolder = (await pageCollection()).filter((l) => l.path !== 'games/b/set.zip//inner.zip')
    .map(({ verdict: _, ...rest }) => rest);
  assert.deepEqual(gotFolder, wantFolder, 'a folder\'s lines field by field');
  assert.equal(await page.$eval('#collection-heading', (e) => e.textContent), 'Collection: games');

  // An image picked after it closes the list.
  await openImage(sample);
  assert.equal(await page.$eval('#collection', (e) => e.hidden), true, 'an image picked alone hides the list');
});

await check("bytes that are no D88 image: d88info's one line, and no report, map or putting back", async () => {
  // A picture and random bytes, which the reader would otherwise list as
  // disks of any size; and a zip of images, which is listed as a collection.
  let seed = 1;
  const random = Buffer.alloc(300000, 0).map(() => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 16) & 0xff);
  const zip = zipSync({ 'sample.d88': new Uint8Array(fs.readFileSync(path.join(images, 'sample.d88'))) });
  const files = [[path.join(sourceDir, 'docs', 'web-page.png'), /a PNG picture$/],
    [path.join(images, 'images.zip'), /a zip archive$/], [path.join(images, 'random.bin'), /its header says/]];
  fs.writeFileSync(files[1][0], zip);
  fs.writeFileSync(files[2][0], random);
  for (const [file, says] of files) {
    const run = spawnSync(tool('d88info'), [file], { encoding: 'utf8' });
    const line = run.stdout.trimEnd();
    assert.equal(run.status, 1, `d88info ${file}`);
    assert.match(line, says);
    if (file.endsWith('.zip')) {
      // A zip is a collection: its image listed, no report.
      await (await page.$('#image')).uploadFile(file);
      await waitForCollection();
      assert.deepEqual((await pageCollection()).map((l) => [l.path, l.files]), [['images.zip//sample.d88', 4]]);
      continue;
    }
    await openImage(file);
    const shown = await page.evaluate(() => ({
      line: document.querySelector('#report .not-image')?.textContent,
      parts: document.querySelectorAll('#report > *').length,
      map: document.querySelectorAll('#map .cell').length,
      insertShown: !document.getElementById('insert-box').hidden,
      disks: document.getElementById('disk-box').hidden,
      // The line is announced: a screen reader hears it, not only the status line's size.
      heard: [document.getElementById('alert').textContent, document.getElementById('alert').getAttribute('role')],
    }));
    assert.deepEqual(shown, { line, parts: 1, map: 0, insertShown: false, disks: true, heard: [line, 'alert'] }, file);
  }
  await screenshot('not-an-image');
});

// Puts files ([name, bytes]) back through the page, with the --allocate
// checkbox as given: { status, target, lines, offered }, target the lines'
// first, which names the image and disk, lines the rest, offered the
// download's state.
async function pagePutBack(files, allocate) {
  const dir = fs.mkdtempSync(path.join(outDir, 'edited-'));
  for (const [name, bytes] of files) fs.writeFileSync(path.join(dir, name), bytes);
  await page.evaluate(() => { delete document.getElementById('insert-report').dataset.status; });
  await (await page.$('#files')).uploadFile(...files.map(([name]) => path.join(dir, name)));
  if ((await page.$eval('#allocate', (e) => e.checked)) !== allocate) await page.click('#allocate');
  await page.click('#insert');
  await page.waitForFunction(() => document.getElementById('insert-report').dataset.status);
  return page.$eval('#insert-report', (e) => ({ status: e.dataset.status, target: e.textContent.split('\n')[0],
    lines: e.textContent.split('\n').slice(1), offered: downloadOffered() }));
}

// The same files put back by d88insert and by the page: the same lines (the
// page's without the "d88insert: " prefix and the final "wrote" line), and
// the same new image byte for byte, or the same refusal and no download.
async function checkPutBack(image, files, allocate, label) {
  const want = insert(image, files, allocate);
  const wantLines = want.stderr.split('\n').filter((l) => l !== '').map((l) => l.replace(/^d88insert: /, ''));
  if (want.status === 0) {
    assert.match(wantLines.pop(), /^wrote '/, `${label}: d88insert's last line`);
  }
  const got = await pagePutBack(files, allocate);
  assert.deepEqual(got.lines, wantLines, `${label}: the lines`);
  if (want.status !== 0) {
    assert.equal(want.status, 1, `${label}: d88insert's status`);
    assert.equal(got.status, 'refused', `${label}: refused`);
    assert.equal(got.offered, false, `${label}: no download`);
    return;
  }
  assert.equal(got.status, 'ok', `${label}: put back`);
  const made = await download('#download-image');
  assert.ok(made.equals(want.image), `${label}: the new image byte for byte`);
  assert.equal(made.offeredAs, `${path.basename(image, '.d88')}-edited.d88`, `${label}: its name`);
}

await check('edited files put back, against d88insert: lines and new image, --allocate, refusals', async () => {
  await openImage(sample);
  const native = extract(sample).files;
  const grown = Buffer.concat([native.get('FILE/001'), native.get('FILE/003'), native.get('FILE/005'),
    native.get('FILE/005'), native.get('FILE/005')]);
  await checkPutBack(sample, [['003', Buffer.concat([native.get('FILE/003'), Buffer.from('edited\r\n')])]], false,
    'a longer 003');
  await screenshot('insert');
  await checkPutBack(sample, [['001', grown]], true, '001 grown, --allocate');
  await screenshot('insert-allocate');
  await checkPutBack(sample, [['001', grown], ['008', Buffer.from('short\r\n')]], false,
    '001 grown, without --allocate');
  await screenshot('insert-refused-allocate');
  const damaged = path.join(images, 'damaged.d88');
  await openImage(damaged);
  const text = Buffer.alloc(3000, 'a');
  await checkPutBack(damaged, [['00A', text]], false, 'a file whose chain meets another');
  await screenshot('insert-changes-too');
  await checkPutBack(damaged, [['00A', text], ['00B', Buffer.concat([text, Buffer.from('b')])]], false, 'a conflict');
  await checkPutBack(damaged, [['00C', Buffer.from('x')], ['00D', Buffer.from('x')], ['00E', Buffer.from('x')],
    ['002', Buffer.from('x')]], false, 'chains with no end mark, and no file');
  await screenshot('insert-refused-chains');
});

await check('a refused insert shows its reason and offers no download', async () => {
  const dir = fs.mkdtempSync(path.join(outDir, 'refused-'));
  fs.writeFileSync(path.join(dir, 'notes.txt'), 'not a file number');
  await page.evaluate(() => { delete document.getElementById('insert-report').dataset.status; });
  await (await page.$('#files')).uploadFile(path.join(dir, 'notes.txt'));
  await page.click('#insert');
  await page.waitForFunction(() => document.getElementById('insert-report').dataset.status);
  const shown = await page.$eval('#insert-report', (e) => ({ status: e.dataset.status,
    text: e.textContent.split('\n').slice(1).join('\n') }));
  const native = insert(sample, [['notes.txt', Buffer.from('x')]], false);
  const reason = native.stderr.split('\n')[0].replace(/^d88insert: /, '').replace(/'[^']*notes\.txt'/, "'notes.txt'");
  assert.equal(shown.status, 'refused');
  assert.ok(shown.text.startsWith(reason), `'${shown.text}' gives d88insert's reason '${reason}'`);
  assert.equal(await page.evaluate(() => downloadOffered()), false, 'no download');
  await screenshot('refused');
});

// d88insert's lines for files put back, as the page shows them.
function toolLines(run) {
  return run.stderr.split('\n').filter((l) => l !== '' && !/^d88insert: wrote '/.test(l)).map((l) => l.replace(/^d88insert: /, ''));
}
const notes = () => page.$$eval('#insert-notes li', (all) => all.map((e) => e.textContent));

await check('the page writes where the user looks: another image or disk forgets the edited files; the disk is named, its download too', async () => {
  // Image A, an edited file chosen; then image B: nothing is chosen, and Build has nothing to write into B.
  await openImage(sample);
  const dir = fs.mkdtempSync(path.join(outDir, 'where-'));
  fs.writeFileSync(path.join(dir, '001'), Buffer.from('short\r\n'));
  const choose = async () => {
    await (await page.$('#files')).uploadFile(path.join(dir, '001'));
    assert.equal(await page.$eval('#files', (e) => e.files.length), 1);
  };
  const chosen = () => page.evaluate(() => ({ files: document.getElementById('files').files.length,
    notes: document.getElementById('insert-notes').textContent, lines: document.getElementById('insert-report').textContent }));
  await choose();
  await page.click('#insert');
  await page.waitForFunction(() => document.getElementById('insert-report').dataset.status === 'ok');
  await openImage(full);
  assert.deepEqual(await chosen(), { files: 0, notes: '', lines: '' }, 'image B: nothing chosen, no lines');
  assert.equal(await page.evaluate(() => downloadOffered()), false, 'no download of A\'s new image');
  await page.click('#insert');
  await page.waitForFunction(() => document.getElementById('insert-report').dataset.status);
  const none = await page.$eval('#insert-report', (e) => ({ status: e.dataset.status, first: e.textContent.split('\n')[0] }));
  assert.deepEqual([none.status, await page.evaluate(() => downloadOffered())], ['refused', false], 'Build writes nothing into B');
  assert.match(none.first, /^Puts the files back into full\.d88/);

  // A set: another disk forgets the files too; the disk written is named, in the lines and the download.
  await openImage(set);
  await choose();
  await chooseDisk(1);
  assert.deepEqual(await chosen(), { files: 0, notes: '', lines: '' }, 'disk 1: nothing chosen, no lines');
  const target = 'Puts the files back into disk 1 of set.d88 (3 disks), "BROKEN"';
  assert.equal(await page.$eval('#insert-target', (e) => e.textContent), target);
  const want = insert(set, [['001', Buffer.from('short\r\n')]], false, false, 1);
  assert.equal(want.status, 0, want.stderr);
  const got = await pagePutBack([['001', Buffer.from('short\r\n')]], false);
  assert.deepEqual([got.status, got.target, got.lines], ['ok', target, toolLines(want)]);
  assert.equal(await page.$eval('#download-image', (e) => e.textContent), 'Download set-disk1-edited.d88');
  const made = await download('#download-image');
  assert.equal(made.offeredAs, 'set-disk1-edited.d88');
  assert.ok(made.equals(want.image), 'd88insert --disk=1\'s image, byte for byte');
  await screenshot('insert-set-disk');
});

await check('names as Windows leaves them (003.txt, 003 (1)) are taken as the file, with d88insert\'s note, picked or in a zip', async () => {
  await openImage(sample);
  const native = extract(sample).files;
  const edited = Buffer.concat([native.get('FILE/003'), Buffer.from('edited\r\n')]);
  const want = insert(sample, [['003', edited]], false);
  for (const name of ['003.txt', '003 (1)', '003 (1).txt']) {
    const got = await pagePutBack([[name, edited]], false);
    assert.deepEqual([got.status, got.lines], ['ok', toolLines(want)], `${name}: put back as 003 is`);
    assert.deepEqual(await notes(), [`'${name}' is taken as file 003`]);
    assert.ok((await download('#download-image')).equals(want.image), `${name}: the new image byte for byte`);
  }
  await screenshot('insert-renamed');
  // A zip is taken as d88insert takes a directory of the same files: a
  // directory named edited.zip/FILE, so that its lines name them as the page does.
  const zipped = { 'FILE/003.txt': edited, 'FILE/001': native.get('FILE/001'), 'FILE/notes.txt': Buffer.from('x') };
  const dir = fs.mkdtempSync(path.join(outDir, 'insert-zip-'));
  for (const [name, bytes] of Object.entries(zipped)) {
    fs.mkdirSync(path.join(dir, 'edited.zip', path.dirname(name)), { recursive: true });
    fs.writeFileSync(path.join(dir, 'edited.zip', name), bytes);
  }
  const tool88 = spawnSync(tool('d88insert'), [sample, 'new.d88', 'edited.zip/FILE'],
    { cwd: dir, encoding: 'utf8', env: { ...process.env, LC_ALL: 'C' } });
  assert.equal(tool88.status, 0, tool88.stderr);
  const zip = zipSync(Object.fromEntries(Object.entries(zipped).map(([name, bytes]) => [name, new Uint8Array(bytes)])));
  const got = await pagePutBack([['edited.zip', Buffer.from(zip)]], false);
  const [named, planned] = [toolLines(tool88).slice(0, 2), toolLines(tool88).slice(2)];
  assert.deepEqual([got.status, got.lines], ['ok', planned]);
  assert.deepEqual(await notes(), named, 'the notes d88insert writes for the same files');
  assert.deepEqual(named, ["'edited.zip/FILE/003.txt' is taken as file 003",
    "'edited.zip/FILE/notes.txt' is left out: it is not named like a file number, 001 to 026"]);
  assert.ok((await download('#download-image')).equals(fs.readFileSync(path.join(dir, 'new.d88'))));
  await screenshot('insert-zip-renamed');
  const refused = await pagePutBack([['027.txt', Buffer.from('x')]], false);
  assert.deepEqual(refused.lines, ["'027.txt' is not named like a file number, 001 to 026", 'nothing written']);
  assert.match((await notes())[0], /^File numbers are hexadecimal: /);
});

// ---- Patches ----

// Gives a file to one of the patches' inputs (#edited or #patch) and waits
// for its lines: { status, lines, fault, mismatch, offered } (offered: the
// download link shows).
async function pagePatch(input, file) {
  const report = input === '#edited' ? 'make-report' : 'apply-report';
  const link = input === '#edited' ? 'download-patch' : 'download-patched';
  await page.evaluate((id) => { delete document.getElementById(id).dataset.status; }, report);
  await (await page.$(input)).uploadFile(file);
  await page.waitForFunction((id) => document.getElementById(id).dataset.status, { timeout: 20000 }, report);
  return page.evaluate((id, l) => {
    const e = document.getElementById(id);
    return { status: e.dataset.status, lines: e.textContent.split('\n'), fault: e.dataset.fault,
      mismatch: e.dataset.mismatch, lang: e.lang, offered: !document.getElementById(l).hidden };
  }, report, link);
}

// The body of a patch file: its deflated bytes inflated (the page's deflate
// is fflate's, the tool's zlib's: the bytes deflated may differ, never what
// they inflate to), and the header before them.
function patchParts(bytes) {
  const file = new Uint8Array(bytes);
  return { header: Buffer.from(file.subarray(0, 13)), body: Buffer.from(inflateSync(file.subarray(13, file.length - 4))) };
}

// The sample translated (001 rewritten at its length, 003 grown from 2,300
// to 3,000 bytes with --allocate) by d88insert, another dump of the sample
// whose save file 008 differs, and both as files in a directory of their
// own, with the sample.
const patchDir = fs.mkdtempSync(path.join(outDir, 'patches-'));
function patchImages() {
  const native = extract(sample).files;
  const one = Buffer.from(native.get('FILE/001'));
  one.fill(0x41, 2, 200);
  const three = Buffer.alloc(3000);
  for (let i = 0; i < 3000; ++i) three[i] = native.get('FILE/003')[i % 2300] ^ (i % 7 === 0 ? 0x20 : 0);
  const edited = insert(sample, [['001', one], ['003', three]], true);
  assert.equal(edited.status, 0, edited.stderr);
  fs.copyFileSync(sample, path.join(patchDir, 'sample.d88'));
  fs.writeFileSync(path.join(patchDir, 'edited.d88'), edited.image);
  fs.writeFileSync(path.join(patchDir, 'other.d88'), otherDump(new Uint8Array(fs.readFileSync(sample))));
  const save = insert(path.join(patchDir, 'other.d88'), [['008', Buffer.alloc(510, 0x55)]], false);
  assert.equal(save.status, 0, save.stderr);
  fs.writeFileSync(path.join(patchDir, 'dump.d88'), save.image);
  const changed = insert(sample, [['003', Buffer.from(native.get('FILE/003')).fill(0x20, 100, 101)]], false);
  fs.writeFileSync(path.join(patchDir, 'changed.d88'), changed.image);
  return { edited: edited.image };
}
const inPatchDir = (name) => path.join(patchDir, name);

await check('patches: one made in the page has d88patch create\'s body, and each applies the other\'s to another dump as the other does', async () => {
  const { edited } = patchImages();
  await openImage(inPatchDir('sample.d88'));
  const cli = patchTool(patchDir, ['create', 'sample.d88', 'edited.d88', '-o', 'cli.d88patch']);
  assert.equal(cli.status, 0, cli.stderr);
  const started = performance.now();
  const made = await pagePatch('#edited', inPatchDir('edited.d88'));
  timing(`patches: the sample's two-file change made into a patch in ${Math.round(performance.now() - started)} ms ` +
    '(from the edited image given to its lines)');
  assert.deepEqual([made.status, made.lines], ['ok', cli.lines], 'd88patch create\'s lines');
  const patch = await download('#download-patch');
  assert.equal(patch.offeredAs, 'sample.d88patch');
  const [ours, theirs] = [patchParts(patch), patchParts(cli.output)];
  assert.ok(ours.header.equals(theirs.header), 'the same header: magic, version, body length');
  assert.ok(ours.body.equals(theirs.body), 'the same body, byte for byte');
  timing(`patches: the page's patch file ${patch.length} bytes, d88patch's ${cli.output.length} (body ${ours.body.length})`);
  fs.writeFileSync(inPatchDir('page.d88patch'), patch);
  await screenshot('patch-made');

  // The other dump takes either patch, from either side, with the same lines and image.
  const byTool = patchTool(patchDir, ['apply', 'dump.d88', 'cli.d88patch', '-o', 'by-tool.d88']);
  assert.equal(byTool.status, 0, byTool.stderr);
  const toolOfPage = patchTool(patchDir, ['apply', 'dump.d88', 'page.d88patch', '-o', 'tool-of-page.d88']);
  assert.ok(toolOfPage.output.equals(byTool.output), 'd88patch apply: the page\'s patch gives the image its own gives');
  await openImage(inPatchDir('dump.d88'));
  for (const name of ['cli.d88patch', 'page.d88patch']) {
    const began = performance.now();
    const applied = await pagePatch('#patch', inPatchDir(name));
    if (name === 'cli.d88patch') timing(`patches: applied in the page in ${Math.round(performance.now() - began)} ms`);
    const lines = patchTool(patchDir, ['apply', 'dump.d88', name, '-o', 'out.d88']).lines;
    assert.deepEqual([applied.status, applied.lines], ['ok', lines], `${name}: d88patch apply's lines`);
    const image = await download('#download-patched');
    assert.equal(image.offeredAs, 'dump-patched.d88');
    assert.ok(image.equals(byTool.output), `${name}: the page's image is d88patch apply's, byte for byte`);
  }
  // The patched dump holds the translated files and its own save file.
  const files = extract(inPatchDir('by-tool.d88')).files;
  const want = extract(inPatchDir('edited.d88')).files;
  for (const name of ['FILE/001', 'FILE/003', 'FILE/005']) assert.ok(files.get(name).equals(want.get(name)), name);
  assert.ok(files.get('FILE/008').equals(extract(inPatchDir('dump.d88')).files.get('FILE/008')), 'the dump\'s own 008');
  await screenshot('patch-applied');

  // A dump whose tracks are stored last to first is an image like any other:
  // the page shows its disk, and applies the patch as d88patch does.
  fs.writeFileSync(inPatchDir('reversed.d88'), otherDump(new Uint8Array(fs.readFileSync(sample)), 'REVERSED', { reversed: true }));
  const reversed = patchTool(patchDir, ['apply', 'reversed.d88', 'cli.d88patch', '-o', 'reversed-out.d88']);
  assert.equal(reversed.status, 0, reversed.stderr);
  await openImage(inPatchDir('reversed.d88'));
  assert.equal(await page.$('#report .not-image'), null, 'no "not a D88 image" line');
  const onReversed = await pagePatch('#patch', inPatchDir('cli.d88patch'));
  assert.deepEqual([onReversed.status, onReversed.lines], ['ok', reversed.lines], 'd88patch apply\'s lines');
  assert.ok((await download('#download-patched')).equals(reversed.output), 'd88patch apply\'s image, byte for byte');
  await screenshot('patch-applied-reversed');

  // A whole-image .ips and .bps of the sample's change make the same patch.
  await openImage(inPatchDir('sample.d88'));
  const original = new Uint8Array(fs.readFileSync(sample));
  fs.writeFileSync(inPatchDir('edited.ips'), ipsOf(original, new Uint8Array(edited)));
  fs.writeFileSync(inPatchDir('edited.bps'), bpsOf(original, new Uint8Array(edited), crc32));
  for (const name of ['edited.ips', 'edited.bps']) {
    const fromWhole = patchTool(patchDir, ['create', 'sample.d88', name, '-o', 'whole.d88patch']);
    assert.equal(fromWhole.status, 0, fromWhole.stderr);
    const got = await pagePatch('#edited', inPatchDir(name));
    assert.deepEqual([got.status, got.lines], ['ok', fromWhole.lines], `${name}: d88patch create's lines`);
    const bytes = await download('#download-patch');
    assert.ok(patchParts(bytes).body.equals(theirs.body), `${name}: the body of the edited image's patch`);
  }
});

await check('patches: a refused patch and a damaged patch file show d88patch\'s lines, and offer nothing', async () => {
  const cli = fs.readFileSync(inPatchDir('cli.d88patch'));
  const damaged = Buffer.from(cli);
  damaged[20] ^= 0xff;
  fs.writeFileSync(inPatchDir('damaged.d88patch'), damaged);
  fs.writeFileSync(inPatchDir('cut.d88patch'), cli.subarray(0, 10));
  fs.copyFileSync(full, inPatchDir('full.d88'));
  const cases = [
    ['changed.d88', 'cli.d88patch', 'refused'], ['edited.d88', 'cli.d88patch', 'refused'],
    ['full.d88', 'cli.d88patch', 'refused'], ['sample.d88', 'damaged.d88patch', 'refused'],
    ['sample.d88', 'cut.d88patch', 'refused'], ['sample.d88', 'sample.d88', 'refused'],
  ];
  for (const [image, patch, status] of cases) {
    await openImage(inPatchDir(image));
    const want = patchTool(patchDir, ['apply', image, patch, '-o', 'out.d88']);
    assert.equal(want.status, 1, `${image} ${patch}: d88patch refuses`);
    const got = await pagePatch('#patch', inPatchDir(patch));
    assert.deepEqual([got.status, got.lines, got.offered], [status, want.lines, false], `${image} ${patch}`);
    if (image === 'changed.d88') {
      assert.equal(got.mismatch, 'crc');
      assert.match(got.lines[0], /^003: refused: /, 'the file that differs is named');
      await screenshot('patch-refused');
    }
    if (patch === 'damaged.d88patch') assert.equal(got.fault, 'patch_crc');
  }
  // The edited image that is no image, and no change: d88patch create's lines.
  fs.writeFileSync(inPatchDir('notes.txt'), '10 PRINT "HELLO"\r\n'.repeat(60));
  await openImage(inPatchDir('sample.d88'));
  for (const edited of ['notes.txt', 'sample.d88']) {
    const want = patchTool(patchDir, ['create', 'sample.d88', edited, '-o', 'none.d88patch']);
    const got = await pagePatch('#edited', inPatchDir(edited));
    assert.deepEqual([got.status, got.lines, got.offered], ['refused', want.lines, false], edited);
  }
  // A patch dropped on its own target is applied; the image stays the one open.
  await openImage(inPatchDir('dump.d88'));
  await page.evaluate(() => { delete document.getElementById('apply-report').dataset.status; });
  await dragFiles('#patch-drop', [['cli.d88patch', cli]], 'drop');
  await page.waitForFunction(() => document.getElementById('apply-report').dataset.status);
  assert.equal(await page.$eval('#apply-report', (e) => e.dataset.status), 'ok');
  assert.equal(await page.$eval('#image-name', (e) => e.textContent), 'Open: dump.d88');
  await page.setViewport({ width: 360, height: 800 });
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.ok(overflow <= 0, `with the patches' lines the page is ${overflow} px wider than 360 px`);
  await page.evaluate(() => document.getElementById('patch-box').scrollIntoView());
  await screenshot('narrow-360-patches');
  await page.setViewport({ width: 1100, height: 900 });
});

await check('no layout break at 360 px, readable at 200 % zoom', async () => {
  await page.setViewport({ width: 360, height: 800 });
  await openImage(sample);
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.ok(overflow <= 0, `the page is ${overflow} px wider than 360 px`);
  await screenshot('narrow-360');
  // d88insert's lines wrap: a refusal is read whole, not cut.
  const five = extract(sample).files.get('FILE/005');
  const got = await pagePutBack([['005', Buffer.concat([five, five])]], false);
  assert.ok(got.lines.some((l) => l.length > 60), 'a long line');
  const cut = await page.$eval('#insert-report', (e) => e.scrollWidth - e.clientWidth);
  assert.ok(cut <= 0, `the lines of putting files back are cut by ${cut} px`);
  await page.evaluate(() => document.getElementById('insert-box').scrollIntoView());
  await screenshot('narrow-360-insert');
  // 200 % zoom of a 1100 px window: a CSS width of 550 px at two device pixels each.
  await page.setViewport({ width: 550, height: 700, deviceScaleFactor: 2 });
  const zoomed = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.ok(zoomed <= 0, `at 200 % the page is ${zoomed} px too wide`);
  await screenshot('zoom-200');
  await page.setViewport({ width: 1100, height: 900 });
});

// axe-core's checks of the page as it is shown now: { contrast, serious },
// each a list of 'rule: target' strings.
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
async function axeFindings() {
  if (!(await page.evaluate(() => typeof globalThis.axe === 'object'))) await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => (await globalThis.axe.run(document, { resultTypes: ['violations'] })).violations
    .map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => `${n.target.join(' ')} ${n.failureSummary ?? ''}`.slice(0, 200)) })));
  const list = (vs) => vs.flatMap((v) => v.nodes.map((n) => `${v.id}: ${n}`));
  return { contrast: list(violations.filter((v) => v.id === 'color-contrast')),
    serious: list(violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')) };
}

// The page with a report, a file's view and a put back's lines and notes, as
// axe sees it in the light and the dark colour scheme.
async function checkColours(label) {
  // A window as tall as the page, so that every part is drawn (the report's
  // parts below the window are drawn only as they come near) and checked.
  const viewport = page.viewport();
  for (let i = 0; i < 3; ++i) {
    const height = await page.evaluate(() => document.documentElement.scrollHeight);
    await page.setViewport({ ...viewport, height });
  }
  for (const scheme of ['light', 'dark']) {
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
    const found = await axeFindings();
    assert.deepEqual(found.contrast, [], `${label}, ${scheme}: colour contrast`);
    assert.deepEqual(found.serious, [], `${label}, ${scheme}: serious findings`);
    await screenshot(`${label}-${scheme}`);
  }
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
  await page.setViewport(viewport);
}

async function showEverything(image) {
  await openImage(image);
  await page.click('#file-list tr[data-file="3"] button');
  await shownFile(3);
  await pagePutBack([['003.txt', Buffer.from('edited\r\n')], ['005', Buffer.alloc(40000, 0x41)]], false);
  // The patches' lines: an edited image given (its patch offered where one
  // is made), a damaged patch refused.
  const edited = path.join(patchDir, 'colours.d88');
  const five = insert(image, [['005', Buffer.alloc(40, 0x41)]], false);
  fs.writeFileSync(edited, five.image ?? fs.readFileSync(image));
  await pagePatch('#edited', edited);
  await pagePatch('#patch', path.join(patchDir, 'damaged.d88patch'));
}

await check('colours: every text at least 4.5:1, in the light and the dark scheme (axe)', async () => {
  await showEverything(broken);
  await checkColours('colours-broken');
  for (const disk of [0, 5]) {
    await openImage(path.join(images, 'layouts.d88'));
    if (disk !== 0) await chooseDisk(disk);
    await checkColours(`colours-layout-${disk}`);
  }
  // A collection's table, and its cards on a narrow screen.
  await (await page.$('#image')).uploadFile(collectionZip);
  await waitForCollection();
  for (const width of [1280, 360]) {
    await page.setViewport({ width, height: 900 });
    await checkColours(`colours-collection-${width}`);
  }
  await page.setViewport({ width: 1100, height: 900 });
});

await check('without JavaScript the page says what it needs', async () => {
  const bare = await drivenPage(browser);
  await bare.setJavaScriptEnabled(false);
  await bare.goto(pageUrl);
  const shown = await bare.evaluate(() => ({
    lines: [...document.querySelectorAll('.noscript')].filter((e) => e.getClientRects().length > 0).map((e) => e.textContent),
    main: getComputedStyle(document.querySelector('main')).display,
  }));
  assert.equal(shown.lines.length, 2);
  assert.match(shown.lines[0], /^This page needs JavaScript/);
  assert.match(shown.lines[1], /JavaScript/);
  assert.equal(shown.main, 'none', 'no input that would do nothing');
  await bare.screenshot({ path: path.join(screens, 'noscript.png'), fullPage: true });
  await bare.close();
});

// ---- In Japanese ----

const english = page;
const japanese = await browser.createBrowserContext();
page = await drivenPage(japanese, { languages: ['ja-JP', 'ja', 'en-US'] });
await loadPage();
const lang = () => page.evaluate(() => ({ html: document.documentElement.lang, chosen: document.getElementById('language').value,
  title: document.title, heading: document.querySelector('h1').textContent, version: document.getElementById('version').textContent }));

await check('in Japanese: a browser that prefers Japanese gets the page in Japanese', async () => {
  assert.deepEqual(await lang(), { html: 'ja', chosen: 'ja', title: 'D88 ディスクイメージ: ディスクのファイルをブラウザで取り出す',
    heading: 'D88 ディスクイメージ: ディスクのファイルをブラウザで取り出す', version: (await lang()).version });
  assert.match((await lang()).version, /^バージョン \d+\.\d+\.\d+$/);
});

await check('in Japanese: the report, the map and putting back with a refusal', async () => {
  await openImage(sample);
  await checkReport(sample, undefined, 'sample in Japanese');
  const words = await page.evaluate(() => ({
    opened: document.getElementById('image-name').textContent, status: document.getElementById('status').textContent,
    headings: [...document.querySelectorAll('#report h2')].map((h) => h.textContent),
    legend: [...document.querySelectorAll('#map-legend li')].map((e) => e.textContent),
  }));
  assert.deepEqual(words, { opened: '開いているイメージ: sample.d88', status: '348,848 バイト、ディスク 1 枚',
    headings: ['ヘッダ', 'ファイル', '壊れたチェーン', '複数のファイルから使われているクラスタ', 'クラスタマップ'],
    legend: ['ファイルの最後のクラスタ: 4', 'ファイル: 6', '空き: 146'] });
  await page.hover('#map .cell[data-cluster="48"]');
  assert.match(await page.$eval('#map-facts', (e) => e.textContent), /^クラスタ 30: トラック 25、セクタ 9〜16、ファイル 05、リンク 31/);
  await page.click('#file-list tr[data-file="5"] button');
  await shownFile(5);
  const native = extract(sample).files;
  const grown = Buffer.concat([native.get('FILE/001'), native.get('FILE/005'), native.get('FILE/005')]);
  const want = insert(sample, [['001', grown]], false, true);
  const got = await pagePutBack([['001.txt', grown]], false);
  assert.equal(got.status, 'refused');
  assert.equal(got.offered, false);
  assert.deepEqual(got.lines, toolLines(want), 'd88insert\'s lines, as it says them in Japanese');
  assert.equal(got.target, '書き戻す先: sample.d88「SAMPLE」');
  assert.deepEqual(await notes(), ["'001.txt' をファイル 001 として扱う"]);
  // The module speaks the page's language.
  const spoken = await page.$eval('#insert-report', (e) => e.lang);
  const layout = await page.$eval('#report [data-key="layout"]', (e) => ({ lang: e.lang, text: e.textContent }));
  assert.deepEqual([spoken, layout.lang, layout.text], ['ja', 'ja', '適合']);
  await screenshot('ja-report');
  await page.setViewport({ width: 360, height: 800 });
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= document.documentElement.clientWidth), 'no break at 360 px');
  await screenshot('ja-narrow-360');
  await page.setViewport({ width: 1100, height: 900 });
  await checkColours('ja-colours');
});

await check('in Japanese: the switch to English draws everything again in English, and is remembered', async () => {
  const native = extract(sample).files;
  const grown = Buffer.concat([native.get('FILE/001'), native.get('FILE/005'), native.get('FILE/005')]);
  await page.select('#language', 'en');
  await page.waitForFunction(() => document.querySelector('#insert-notes li')?.textContent.startsWith("'001.txt' is taken"));
  const lines = await page.$eval('#insert-report', (e) => e.textContent.split('\n'));
  assert.deepEqual(lines, ['Puts the files back into sample.d88, "SAMPLE"', ...toolLines(insert(sample, [['001', grown]], false))],
    'd88insert\'s lines, in English');
  assert.deepEqual((await lang()).html, 'en');
  assert.equal(await page.$eval('#header-heading', (e) => e.textContent), 'Header');
  assert.equal(await page.$eval('#file-view h2', (e) => e.textContent), `005: ${commas(native.get('FILE/005').length)} bytes`);
  assert.equal(await page.$eval('#image-name', (e) => e.textContent), 'Open: sample.d88');
  await checkReport(sample, undefined, 'sample switched to English');
  await loadPage();
  assert.equal((await lang()).html, 'en', 'the choice outlasts the page');
  await page.select('#language', 'ja');
  await page.waitForFunction(() => document.documentElement.lang === 'ja');
  await loadPage();
  assert.equal((await lang()).html, 'ja');
});

await check('in Japanese: a refused patch, d88patch\'s lines as it says them in Japanese', async () => {
  await openImage(inPatchDir('changed.d88'));
  const want = patchTool(patchDir, ['apply', 'changed.d88', 'cli.d88patch', '-o', 'out.d88'], true);
  const got = await pagePatch('#patch', inPatchDir('cli.d88patch'));
  assert.deepEqual([got.status, got.lines, got.lang], ['refused', want.lines, 'ja']);
  assert.match(got.lines[0], /^003: /);
  const damaged = patchTool(patchDir, ['apply', 'changed.d88', 'damaged.d88patch', '-o', 'out.d88'], true);
  assert.deepEqual((await pagePatch('#patch', inPatchDir('damaged.d88patch'))).lines, damaged.lines);
  await screenshot('ja-patch-refused');
  // The switch to English words the lines again.
  const english = patchTool(patchDir, ['apply', 'changed.d88', 'damaged.d88patch', '-o', 'out.d88']).lines.join('\n');
  await page.select('#language', 'en');
  await page.waitForFunction((text) => document.getElementById('apply-report').textContent === text, {}, english);
  await page.select('#language', 'ja');
  await page.waitForFunction(() => document.documentElement.lang === 'ja');
});

await check('where storage is refused the page works, in the browser\'s language, and switches', async () => {
  const refusing = await browser.createBrowserContext();
  page = await drivenPage(refusing, { languages: ['ja'], refuseStorage: true });
  await loadPage();
  assert.equal((await lang()).html, 'ja');
  await openImage(sample);
  await page.select('#language', 'en');
  await page.waitForFunction(() => document.getElementById('header-heading')?.textContent === 'Header');
  assert.equal((await lang()).html, 'en');
  await loadPage();
  assert.equal((await lang()).html, 'ja', 'nothing kept');
  // A file with no disk says so in either language.
  await openImage(path.join(images, 'short.d88'));
  assert.match(await page.$eval('#report', (e) => e.textContent), /ディスクがありません/);
  await page.select('#language', 'en');
  await page.waitForFunction(() => /holds no disk/.test(document.getElementById('report').textContent));
  // Bytes that are no D88 image: d88info's line, in the language chosen.
  const picture = path.join(sourceDir, 'docs', 'web-page.png');
  await openImage(picture);
  assert.equal(await page.$eval('#report .not-image', (e) => e.textContent), 'not a D88 image: a PNG picture');
  await page.select('#language', 'ja');
  const ja = spawnSync(tool('d88info'), [picture], { encoding: 'utf8', env: { ...process.env, LC_ALL: 'ja_JP.UTF-8' } });
  await page.waitForFunction((line) => document.querySelector('#report .not-image')?.textContent === line, {},
    ja.stdout.trimEnd());
  assert.deepEqual(await page.$eval('#alert', (e) => [e.textContent, e.lang]), [ja.stdout.trimEnd(), 'ja'], 'announced in Japanese');
  assert.match(ja.stdout.trimEnd(), /^D88 イメージではない: /);
  await refusing.close();
});

page = english;
await japanese.close();

await check('no request left the page, no error on the console', async () => {
  assert.deepEqual(blocked, []);
  assert.deepEqual(problems, []);
});

await browser.close();
fs.rmSync(profile, { recursive: true, force: true });
console.log(results.join('\n'));
console.log(`screenshots in ${screens}`);
process.exit(results.some((r) => r.startsWith('FAIL')) ? 1 : 0);
