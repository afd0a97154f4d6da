// ui.js -- the page: DOM and words only. The work is done by the module
// behind d88.js, which also gives the tools' sentences; every id and the
// page's own words come from strings.js.

import { IDS, TEXT, grouped } from './strings.js';
import { openImage, diskList, diskReport, extractFiles, insertFiles, say, fileNumber } from './d88.js';
import { zipEntryName, zipName, editedImageName, hex2, hex8 } from './names.js';
import { brokenLines, editedFiles } from './files.js';
import { hexView, textView, decodeName } from './views.js';
import { mapSvg, cellFacts, moveInMap, MAP_ROWS } from './map.js';

const $ = (id) => document.getElementById(id);

// What the page shows now: the image's name, the disk, its files. `turn`
// counts the images and disks asked for: work for an earlier one that is
// still under way when the next is asked for shows nothing.
const shown = { imageName: '', disk: 0, disks: 0, files: [], urls: [], turn: 0, fileView: null };

function element(tag, attributes = {}, ...children) {
  const e = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (key === 'class') e.className = value;
    else if (key === 'text') e.textContent = value;
    else e.setAttribute(key, value);
  }
  for (const child of children) e.append(child);
  return e;
}

function status(text) {
  $(IDS.status).textContent = text;
}

// A download link for bytes; its URL is released when the next image or
// disk is shown.
function blobUrl(bytes, type = 'application/octet-stream') {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  shown.urls.push(url);
  return url;
}

function releaseUrls() {
  for (const url of shown.urls) URL.revokeObjectURL(url);
  shown.urls = [];
}

// ---- The image and its disks ----

// Runs a step of the page; a failure of the module is shown as it is.
function run(step) {
  step().catch((error) => status(TEXT.moduleFailed(error?.message ?? String(error))));
}

async function openFile(file) {
  const turn = ++shown.turn;
  releaseUrls();
  shown.imageName = file.name;
  $(IDS.report).replaceChildren();
  shown.fileView.hidden = true;
  $('insert-box').hidden = true;
  clearInsert();
  status(TEXT.reading);
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    if (turn === shown.turn) status(TEXT.cantRead(file.name, error?.message ?? String(error)));
    return;
  }
  if (turn !== shown.turn) return;
  const opened = await openImage(bytes);
  if (turn !== shown.turn) return;
  if (!opened.ok) {
    status(TEXT.cantRead(file.name, TEXT.outOfMemory));
    return;
  }
  shown.disks = opened.disks;
  status(TEXT.imageSize(opened.size, opened.disks));
  const select = $(IDS.disk);
  select.replaceChildren();
  $('disk-box').hidden = opened.disks < 2;
  if (opened.disks === 0) {
    $(IDS.report).append(element('p', { text: TEXT.noDisk }));
    return;
  }
  const disks = await diskList();
  if (turn !== shown.turn) return;
  for (const d of disks) {
    const name = d.readable ? decodeName(d.nameBytes) : '';
    select.append(element('option', { value: String(d.index), text: TEXT.diskOption(d.index, name) }));
  }
  select.value = '0';
  await showDisk(0, turn);
}

async function showDisk(disk, turn = ++shown.turn) {
  releaseUrls();
  shown.disk = disk;
  const report = await diskReport(disk);
  if (turn !== shown.turn) return;
  const root = $(IDS.report);
  root.replaceChildren();
  shown.fileView.hidden = true;
  clearInsert();
  if (!report.readable) {
    const text = await say('DiskUnreadable', [disk]);
    if (turn !== shown.turn) return;
    root.append(element('p', { text }));
    $('insert-box').hidden = true;
    return;
  }
  const files = await extractFiles(disk);
  if (turn !== shown.turn) return;
  shown.files = files;
  const name = decodeName(report.nameBytes);
  // The chosen file's view follows the table of files.
  root.append(headerSection(report, name), filesSection(report, files), shown.fileView,
    brokenSection(files), sharedSection(report), mapSection(report, name));
  root.dataset.disk = String(disk);
  $('insert-box').hidden = false;
}

function headerSection(report, name) {
  const dl = element('dl', { class: 'header' });
  const add = (term, value, key) => dl.append(element('dt', { text: term }),
    element('dd', { text: value, 'data-key': key }));
  add(TEXT.name, TEXT.quoted(name), 'name');
  add(TEXT.start, TEXT.offset(report.start, hex8(report.start)), 'start');
  add(TEXT.size, TEXT.offset(report.size, hex8(report.size)), 'size');
  add(TEXT.media, TEXT.mediaType(hex2(report.mediaType), report.media), 'media');
  add(TEXT.tracks, String(report.tracks), 'tracks');
  // The verdict with its reason, as d88info writes it after "layout: ".
  const { verdict, text } = report.layout;
  const dd = element('dd', { class: `verdict-${verdict}`, 'data-key': 'layout', 'data-verdict': verdict,
    title: TEXT.verdictHelp, text });
  dl.append(element('dt', { text: TEXT.layout }), dd);
  const section = element('section', { 'aria-labelledby': 'header-heading' },
    element('h2', { id: 'header-heading', text: TEXT.header }), dl);
  return section;
}

function filesSection(report, files) {
  const section = element('section', { 'aria-labelledby': 'files-heading' },
    element('h2', { id: 'files-heading', text: TEXT.filesHeading }));
  if (report.files.length === 0) {
    section.append(element('p', { text: TEXT.noFiles }));
    return section;
  }
  const head = element('tr', {}, ...TEXT.columns.map((c) => element('th', { scope: 'col', text: c })), element('th'));
  const body = element('tbody');
  for (const chain of report.files) {
    const { name } = chain;
    const extracted = files.find((f) => f.number === chain.number);
    const show = element('button', { type: 'button', 'aria-label': TEXT.showFile(name), text: name });
    show.addEventListener('click', () => chooseFile(chain.number));
    // How the chain ends, as d88info's --chains words it.
    const cells = [element('td', {}, show),
      element('td', { class: 'number', text: grouped(chain.length) }),
      element('td', { text: chain.endText }),
      element('td', { text: chain.clusters.map(hex2).join(' ') })];
    const download = element('td');
    if (extracted) {
      download.append(element('a', { class: 'button', href: blobUrl(extracted.bytes), download: name,
        'aria-label': TEXT.downloadFile(name), text: TEXT.downloadMark }));
    }
    cells.push(download);
    body.append(element('tr', { 'data-file': String(chain.number), 'data-length': String(chain.length),
      'data-end': chain.end, 'data-link': String(chain.link), 'data-clusters': chain.clusters.join(' ') }, ...cells));
  }
  const table = element('table', { id: IDS.fileList }, element('thead', {}, head), body);
  section.append(element('div', { class: 'table-wrap' }, table),
    element('p', {}, zipLink(files, zipName(shown.imageName, report.index, shown.disks))));
  return section;
}

// The link to the zip of all files. The zip is made when the link is first
// followed: the click puts its URL in place before the browser follows it.
function zipLink(files, name) {
  const link = element('a', { id: IDS.downloadAll, class: 'button', href: '#', download: name, text: TEXT.downloadAll });
  let made = false;
  link.addEventListener('click', (event) => {
    if (made) return;
    try {
      const zip = globalThis.fflate.zipSync(Object.fromEntries(files.map((f) => [zipEntryName(f.name), f.bytes])),
        { level: 6, mtime: new Date(1980, 0, 1) });
      link.href = blobUrl(zip, 'application/zip');
      made = true;
    } catch (error) {
      event.preventDefault();
      status(TEXT.zipFailed(error?.message ?? String(error)));
    }
  });
  return link;
}

function brokenSection(files) {
  const section = element('section', { 'aria-labelledby': 'broken-heading' },
    element('h2', { id: 'broken-heading', text: TEXT.brokenHeading }));
  const lines = brokenLines(files);
  if (lines.length === 0) {
    section.append(element('p', { text: TEXT.noBroken }));
    return section;
  }
  const list = element('ul', { id: 'broken' });
  for (const line of lines) {
    list.append(element('li', { 'data-file': String(line.number) },
      element('span', { text: `${line.name}: ` }),
      element('span', { class: 'message', lang: 'ja', text: line.text }),
      element('br'), element('span', { class: 'meaning', text: line.meaning })));
  }
  section.append(list);
  return section;
}

function sharedSection(report) {
  const text = report.shared.length === 0 ? TEXT.noShared
    : report.shared.map((s) => TEXT.sharedCluster(hex2(s.cluster), s.files.map(hex2))).join('; ');
  return element('section', { 'aria-labelledby': 'shared-heading' },
    element('h2', { id: 'shared-heading', text: TEXT.sharedHeading }),
    element('p', { id: 'shared', text }));
}

function mapSection(report, name) {
  const section = element('section', { 'aria-labelledby': 'map-heading' },
    element('h2', { id: 'map-heading', text: TEXT.mapHeading }),
    element('p', { text: TEXT.mapHelp }));
  const holder = element('div');
  // The markup is made from numbers and escaped text only.
  holder.innerHTML = mapSvg(report.map, TEXT.mapTitle(name, report.index));
  const facts = element('p', { id: IDS.mapFacts, 'aria-live': 'polite' });
  const byCluster = new Map(report.map.map((c) => [c.cluster, c]));
  const tell = (event) => {
    const cell = event.target.closest?.('.cell');
    if (cell) facts.textContent = cellFacts(byCluster.get(Number(cell.dataset.cluster)));
  };
  holder.addEventListener('mouseover', tell);
  holder.addEventListener('focusin', tell);
  // One Tab stop: the arrow keys move the focus from cell to cell.
  holder.addEventListener('keydown', (event) => {
    const cell = event.target.closest?.('.cell');
    if (!cell) return;
    const to = moveInMap(event.key, Number(cell.dataset.row), Number(cell.dataset.column), MAP_ROWS);
    const next = holder.querySelector(`.cell[data-row="${to.row}"][data-column="${to.column}"]`);
    if (!next || next === cell) return;
    event.preventDefault();
    cell.setAttribute('tabindex', '-1');
    next.setAttribute('tabindex', '0');
    next.focus();
  });
  section.append(holder, facts);
  // The states in the library's order; those no cluster is in are left out.
  const counts = report.counts.filter((c) => c.count > 0);
  if (counts.length > 0) {
    section.append(element('h3', { text: TEXT.legendHeading }), element('ul', { id: 'map-legend', class: 'legend' },
      ...counts.map(({ state, count }) => element('li', { 'data-state': state },
        element('span', { class: `swatch state-${state}`, 'aria-hidden': 'true' }),
        TEXT.legendCount(TEXT.states[state] ?? state, count)))));
  }
  return section;
}

// ---- One file ----

function chooseFile(number) {
  const file = shown.files.find((f) => f.number === number);
  for (const row of document.querySelectorAll(`#${IDS.fileList} tr[data-file]`))
    row.classList.toggle('chosen', Number(row.dataset.file) === number);
  for (const cell of document.querySelectorAll('#map .cell'))
    cell.classList.toggle('lit', cell.dataset.files.split(' ').includes(String(number)));
  const view = shown.fileView;
  view.replaceChildren();
  if (!file) return;
  view.append(element('h2', { text: TEXT.fileHeading(file.name, file.bytes.length) }),
    element('h3', { text: TEXT.hex }), element('pre', { class: 'hex', tabindex: '0', text: hexView(file.bytes) }),
    element('h3', { text: TEXT.text }), element('pre', { class: 'text', lang: 'ja', tabindex: '0', text: textView(file.bytes) }));
  view.dataset.file = String(number);
  view.hidden = false;
}

// ---- Putting files back ----

function clearInsert() {
  $(IDS.insertReport).textContent = '';
  const link = $(IDS.downloadImage);
  link.hidden = true;
  link.removeAttribute('href');
  link.textContent = '';
}

async function putBack() {
  clearInsert();
  const out = $(IDS.insertReport);
  const given = await editedFiles($(IDS.files).files, { fileNumber, say });
  if (given.error) {
    out.textContent = [given.error, await say('NothingWritten')].join('\n');
    out.dataset.status = 'refused';
    return;
  }
  // d88insert's lines, "nothing written" last when nothing is.
  const result = await insertFiles(shown.disk, given.files, $(IDS.allocate).checked);
  out.textContent = result.lines.join('\n');
  out.dataset.status = result.status;
  if (result.status !== 'ok') return;
  const link = $(IDS.downloadImage);
  const name = editedImageName(shown.imageName);
  link.href = blobUrl(result.image);
  link.download = name;
  link.textContent = TEXT.downloadImage(name);
  link.className = 'button';
  link.hidden = false;
}

// ---- Start ----

function start() {
  shown.fileView = $(IDS.fileView);
  document.title = TEXT.title;
  for (const e of document.querySelectorAll('[data-text]')) e.textContent = TEXT[e.dataset.text];
  const version = document.querySelector('meta[name="version"]')?.content ?? '';
  $(IDS.version).textContent = TEXT.version(version);
  $(IDS.image).addEventListener('change', (event) => {
    const file = event.target.files?.[0];
    // The same file may be picked again, after it changed.
    if (file) run(() => openFile(file).finally(() => { event.target.value = ''; }));
  });
  $(IDS.disk).addEventListener('change', (event) => run(() => showDisk(Number(event.target.value))));
  $(IDS.insert).addEventListener('click', () => run(putBack));
  const drop = $(IDS.drop);
  document.addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('over'); });
  document.addEventListener('dragleave', () => drop.classList.remove('over'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    const file = event.dataTransfer?.files?.[0];
    if (file) run(() => openFile(file));
  });
}

if (typeof document !== 'undefined') start();
