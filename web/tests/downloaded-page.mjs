// downloaded-page.mjs -- the page as a download holds it, opened in a real
// browser from where it was unpacked, given an image through its `image`
// input, as a user would:
//
//   node downloaded-page.mjs PAGE IMAGE FILES VERSION
//
// PAGE is d88.html as unpacked from a package, IMAGE the sample unpacked
// beside it, FILES a directory of what d88extract wrote for IMAGE (001,
// 003, ...), VERSION the version the page must show. The report must list
// exactly those files, each with its length, and the page must make no
// request but for file:, data: and blob:, and log no error. Chromium comes
// from D88_CHROMIUM, or `chromium` on PATH (.ci/check-packages runs this).

import { strict as assert } from 'node:assert';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const [pagePath, imagePath, filesDir, version] = process.argv.slice(2);
if (!pagePath || !imagePath || !filesDir || !version) {
  console.error('usage: node downloaded-page.mjs PAGE IMAGE FILES VERSION');
  process.exit(2);
}
const chromium = process.env.D88_CHROMIUM ?? (process.env.PATH ?? '').split(path.delimiter)
  .map((dir) => path.join(dir, 'chromium')).find((file) => fs.existsSync(file));
assert.ok(chromium, 'no Chromium: install Debian\'s chromium, or set D88_CHROMIUM');

const expected = fs.readdirSync(filesDir).sort()
  .map((name) => ({ number: parseInt(name, 16), length: fs.statSync(path.join(filesDir, name)).size }));
assert.ok(expected.length > 0, `no file in ${filesDir}`);

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'd88-chromium-'));
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, ignoreDefaultArgs: true, args });
const problems = [];
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (/^(file|data|blob):/.test(request.url())) {
      request.continue();
    } else {
      problems.push(`request: ${request.url()}`);
      request.abort();
    }
  });
  await page.goto(pathToFileURL(path.resolve(pagePath)).href);
  assert.equal(await page.$eval('meta[name="version"]', (e) => e.content), version, 'the version of the page');
  await (await page.$('#image')).uploadFile(path.resolve(imagePath));
  await page.waitForFunction(() => document.querySelector('#file-list tr[data-file]') !== null, { timeout: 20000 });
  const files = await page.$$eval('#file-list tr[data-file]', (rows) =>
    rows.map((row) => ({ number: Number(row.dataset.file), length: Number(row.dataset.length) })));
  assert.deepEqual(files, expected, 'the files the page lists, against those d88extract wrote');
  assert.deepEqual(problems, [], 'what the page did besides');
  console.log(`the page lists the files d88extract wrote: ${files.map((f) => f.number.toString(16).padStart(3, '0').toUpperCase()).join(' ')}`);
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
