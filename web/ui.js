// ui.js -- the page: DOM and words only. The work is done by the module
// behind d88.js, which also gives the tools' sentences; every id and the
// page's own words come from strings.js.

import { IDS, TEXT, LANGUAGES, grouped, useLanguage, languageInUse, startLanguage } from './strings.js';
import { openImage, openedImage, diskList, diskReport, extractFiles, insertFiles, say, editedName, useModuleLanguage, collectionFacts, shiftJisText, signatureOf, filePadding, walkOrder, collectionMember, archiveFailed, readFailed, walkDepth, memberPaths, emptyInput, archiveStop, makePatch, applyPatch } from './d88.js';
import { collectionLines, folderInputs, entryInputs } from './collection.js';
import { zipEntryName, zipName, editedImageName, patchName, patchedImageName, hex2, hex8 } from './names.js';
import { brokenLines, editedFiles } from './files.js';
import { hexView, textView, textNotes, notImageLine } from './views.js';
import { mapSvg, cellFacts, moveInMap, MAP_ROWS } from './map.js';

const $ = (id) => document.getElementById(id);

// What the page shows now: the image's name (openName once it is open), its
// disks, the disk shown, its report and files, the file chosen, the edited
// files last put back, the edited image and the patch last given to the
// patches' part (made and applied), and the status line (a function, so
// that it is worded again in another language), and the language of the module's
// lines (spoken: English, where the module speaks no other). `turn` counts
// the images and disks asked for: work for an earlier one that is still
// under way when the next is asked for shows nothing; `fileTurn` counts
// the files chosen, so that the last one chosen is the one shown.
const shown = {
  imageName: '', openName: '', disk: 0, disks: 0, entries: [], report: null, files: [], chosen: 0, put: null,
  status: () => '', spoken: 'en', notImage: '', noDisk: false, urls: [], turn: 0, fileTurn: 0, fileView: null,
  collection: null, made: null, applied: null,
};

// Where the language chosen on the page is kept on this machine.
const LANGUAGE_KEY = 'd88-language';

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

// Shows the status line words() gives, now and after a change of language.
function status(words) {
  shown.status = words;
  $(IDS.status).textContent = words();
}

// Says an error line shown in the report (bytes that are no D88 image) in
// the alert region, so that a screen reader hears it as well as the status
// line; '' empties it.
function alertLine(text) {
  $(IDS.alert).textContent = text;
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

// The User Timing marks the browser suite reads: an image or a disk chosen,
// and its report drawn (the frame after it is in the page, painted).
function markChosen() {
  performance.clearMarks('d88-chosen');
  performance.clearMarks('d88-drawn');
  performance.mark('d88-chosen');
}

function markDrawn() {
  requestAnimationFrame(() => setTimeout(() => performance.mark('d88-drawn'), 0));
}

// ---- The image and its disks ----

// Runs a step of the page; a failure of the module is shown as it is.
function run(step) {
  step().catch((error) => {
    const why = error?.message ?? String(error);
    status(() => TEXT.moduleFailed(why));
  });
}

// The name of the image open: none while one is read, or when it can't be.
function showImageName() {
  $(IDS.imageName).textContent = shown.openName === '' ? '' : TEXT.opened(shown.openName);
}

// Opens a file: an image as itself, a zip as a collection. A line of the
// collection shown is opened with `member` set (its image, its disk), and
// the list stays.
async function openFile(file, member = null) {
  const turn = ++shown.turn;
  if (member === null) hideCollection();
  releaseUrls();
  forgetShown(file.name);
  shown.entries = [];
  clearPatches();
  status(() => TEXT.reading);
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    const why = error?.message ?? String(error);
    if (turn === shown.turn) status(() => TEXT.cantRead(file.name, why));
    return;
  }
  if (turn !== shown.turn) return;
  const opened = await openImage(bytes);
  if (turn !== shown.turn) return;
  if (!opened.ok) {
    status(() => TEXT.cantRead(file.name, TEXT.outOfMemory));
    return;
  }
  shown.disks = opened.disks;
  shown.openName = file.name;
  showImageName();
  $(IDS.disk).replaceChildren();
  $('disk-box').hidden = true;
  // Bytes of another kind (a zip, a picture) get the module's one line.
  if (member === null && opened.notImage === 'zip') {
    await showCollection(file.name, [{ path: file.name, read: async () => bytes }], turn);
    return;
  }
  shown.notImage = notImageLine(opened);
  const image = shown.notImage === '';
  status(() => (image ? TEXT.imageSize(opened.size, opened.disks) : TEXT.fileSize(opened.size)));
  if (shown.notImage !== '') {
    $(IDS.report).append(element('p', { class: 'not-image', 'data-key': 'not-image', lang: shown.spoken,
      text: shown.notImage }));
    alertLine(shown.notImage);
    $(IDS.alert).lang = shown.spoken;
    markDrawn();
    return;
  }
  if (opened.disks === 0) {
    shown.noDisk = true;
    $(IDS.report).append(element('p', { class: 'no-disk', text: TEXT.noDisk }));
    markDrawn();
    return;
  }
  const disks = await diskList();
  if (turn !== shown.turn) return;
  shown.entries = disks;
  fillDiskSelector();
  const disk = member !== null && member.disk < opened.disks ? member.disk : 0;
  $(IDS.disk).value = String(disk);
  $('disk-box').hidden = opened.disks < 2;
  await showDisk(disk, turn);
}

// ---- A collection ----

// The collection library's calls that collection.js asks.
const MODULE_CALLS = { facts: collectionFacts, signature: signatureOf, member: collectionMember, archiveFailed, readFailed,
  walkDepth, walkOrder, memberPaths, emptyInput, archiveStop };

function hideCollection() {
  shown.collection = null;
  $(IDS.collection).hidden = true;
  $(IDS.collectionList).replaceChildren();
}

// Forgets the report shown and everything drawn from it (the edited files
// chosen for it too), before name (an image, a zip or a folder) is read.
function forgetShown(name) {
  forgetEdited();
  shown.imageName = name;
  shown.openName = '';
  shown.report = null;
  shown.notImage = '';
  shown.noDisk = false;
  alertLine('');
  showImageName();
  $(IDS.report).replaceChildren();
  delete $(IDS.report).dataset.disk;
  shown.fileView.hidden = true;
  $(IDS.insertBox).hidden = true;
  $(IDS.patchBox).hidden = true;
}

// Lists the lines of inputs ([{ path, read }]) under the name given: the
// facts of each disk as d88info --format=jsonl gives them, a line for each
// input that is none. The image open before is closed.
async function showCollection(name, inputs, turn = ++shown.turn) {
  hideCollection();
  forgetShown(name);
  $('disk-box').hidden = true;
  status(() => TEXT.reading);
  const lines = await collectionLines(inputs, MODULE_CALLS);
  if (turn !== shown.turn) return;
  shown.collection = { name, inputs, lines };
  await drawCollection();
  status(() => TEXT.collectionSize(lines.length));
  markDrawn();
}

const verdictWords = { fits: 'VerdictFits', partly: 'VerdictPartly', no: 'VerdictNo' };

// The collection's table: a heading row for each archive, its members'
// lines below it under their names within it (the full path is in each
// line's title and its button's label); each cell labelled with its column,
// for the stacked card a line is on a narrow screen.
async function drawCollection() {
  const { name, lines } = shown.collection;
  $(IDS.collectionHeading).textContent = TEXT.collectionHeading(name);
  const verdicts = {};
  for (const [verdict, id] of Object.entries(verdictWords)) verdicts[verdict] = await say(id);
  const keys = ['path', 'disk', 'name', 'media', 'size', 'layout', 'reason', 'tracks', 'files', 'bytes', 'broken', 'shared'];
  const numbers = new Set(['disk', 'size', 'tracks', 'files', 'bytes', 'broken', 'shared']);
  const label = Object.fromEntries(keys.map((key, i) => [key, TEXT.collectionColumns[i]]));
  const head = element('tr', {}, ...keys.map((key) =>
    element('th', { scope: 'col', class: numbers.has(key) ? `${key} number` : key, text: label[key] })));
  const groups = [];
  for (const [index, line] of lines.entries()) {
    const archive = line.archive ?? null;
    if (groups.length === 0 || groups.at(-1).archive !== archive) {
      const rows = [];
      if (archive !== null) {
        rows.push(element('tr', { class: 'group' },
          element('th', { scope: 'rowgroup', colspan: String(keys.length), text: TEXT.collectionArchive(archive) })));
      }
      groups.push({ archive, rows });
    }
    groups.at(-1).rows.push(collectionRow(line, index, keys, numbers, label, verdicts));
  }
  const bodies = groups.map((group) => element('tbody', {}, ...group.rows));
  if (bodies.length === 0) {
    bodies.push(element('tbody', {}, element('tr', {}, element('td', { colspan: String(keys.length), text: TEXT.emptyCollection }))));
  }
  $(IDS.collectionList).replaceChildren(element('thead', {}, head), ...bodies);
  $(IDS.collection).hidden = false;
}

// One line of the collection as a row: its path (within its archive, if it
// is in one) on a button that opens it, with its disk; then its facts, or
// its reason.
function collectionRow(line, index, keys, numbers, label, verdicts) {
  const row = element('tr', { 'data-line': String(index), 'data-path': line.path });
  const cell = (key, text, attributes = {}) => row.append(element('td',
    { class: numbers.has(key) && !attributes.colspan ? `${key} number` : key, 'data-label': label[key], text: String(text), ...attributes }));
  const shownPath = line.archive === undefined ? line.path : line.member;
  if (line.read && line.fact?.readable !== false) {
    const disk = line.fact?.disk ?? 0;
    // The disk's words kept on one line, after the path, which wraps where it must.
    const open = element('button', { type: 'button', class: 'open-line', title: line.path, 'aria-label': TEXT.openMember(line.path, disk) },
      element('span', { class: 'member', text: shownPath }));
    if (line.fact) open.append(' ', element('span', { class: 'on-disk', text: TEXT.lineDisk(disk) }));
    open.addEventListener('click', () => {
      markChosen();
      run(() => openLine(line));
    });
    row.append(element('td', { class: 'path', 'data-label': label.path }, open));
  } else {
    cell('path', shownPath, { title: line.path });
  }
  if (line.error) {
    row.dataset.error = line.error;
    if (line.kind) row.dataset.kind = line.kind;
    row.classList.add('problem');
    cell('reason', line.reason, { colspan: String(keys.length - 1), lang: shown.spoken });
  } else if (line.disks === 0) {
    row.dataset.disks = '0';
    cell('disk', TEXT.noDiskLine, { colspan: String(keys.length - 1) });
  } else if (!line.fact.readable) {
    row.dataset.readable = 'false';
    cell('disk', line.fact.disk);
    cell('name', TEXT.unreadableDisk, { colspan: String(keys.length - 2) });
  } else {
    const f = line.fact;
    row.dataset.layout = f.layout;
    cell('disk', f.disk);
    cell('name', f.name);
    cell('media', f.media);
    cell('size', grouped(f.size));
    cell('layout', verdicts[f.layout] ?? f.layout, { lang: shown.spoken });
    cell('reason', f.reason, { lang: shown.spoken });
    for (const key of ['tracks', 'files', 'bytes', 'broken', 'shared']) cell(key, grouped(f[key]));
  }
  return row;
}

// Opens the image of a line of the collection, at its disk.
async function openLine(line) {
  const bytes = await line.read();
  await openFile(new File([bytes], line.path), { disk: line.fact?.disk ?? 0 });
}

function fillDiskSelector() {
  const select = $(IDS.disk);
  const value = select.value;
  select.replaceChildren(...shown.entries.map((d) => element('option',
    { value: String(d.index), text: TEXT.diskOption(d.index, d.readable ? d.name : '') })));
  if (value !== '') select.value = value;
}

async function showDisk(disk, turn = ++shown.turn) {
  releaseUrls();
  shown.disk = disk;
  const report = await diskReport(disk);
  if (turn !== shown.turn) return;
  // A disk laid out otherwise has no files to show: they aren't asked for.
  const files = report.readable && report.layout.verdict !== 'no' ? await extractFiles(disk) : [];
  if (turn !== shown.turn) return;
  shown.report = report;
  shown.files = files;
  shown.chosen = 0;
  clearInsert();
  clearPatches();
  await drawReport(turn);
  markDrawn();
}

// Draws the report of the disk shown, in the language in use.
async function drawReport(turn) {
  const { report, files } = shown;
  const root = $(IDS.report);
  shown.fileView.hidden = true;
  if (!report.readable) {
    const text = await say('DiskUnreadable', [report.index]);
    if (turn !== shown.turn) return;
    root.replaceChildren(element('p', { lang: shown.spoken, text }));
    $(IDS.insertBox).hidden = true;
    $(IDS.patchBox).hidden = true;
    root.dataset.disk = String(report.index);
    return;
  }
  const name = report.name;
  const fits = report.layout.verdict !== 'no';
  if (fits) {
    // The chosen file's view follows the table of files.
    root.replaceChildren(headerSection(report, name), filesSection(report, files), shown.fileView,
      brokenSection(files), sharedSection(report), mapSection(report, name));
  } else {
    root.replaceChildren(headerSection(report, name), element('p', { class: 'no-layout', text: TEXT.noLayout }));
  }
  root.dataset.disk = String(report.index);
  $(IDS.insertTarget).textContent = TEXT.insertTarget(shown.imageName, report.index, shown.disks, name);
  $(IDS.insertBox).hidden = !fits;
  $(IDS.patchBox).hidden = !fits;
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
    title: TEXT.verdictHelp, lang: shown.spoken, text });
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
  const byNumber = new Map(files.map((f) => [f.number, f]));
  for (const chain of report.files) {
    const { name } = chain;
    const show = element('button', { type: 'button', 'aria-label': TEXT.showFile(name), 'data-show': String(chain.number),
      text: name });
    // How the chain ends, as d88info's --chains words it.
    const cells = [element('td', {}, show),
      element('td', { class: 'number', text: grouped(chain.length) }),
      element('td', { lang: shown.spoken, text: chain.endText }),
      element('td', { text: chain.clusters.map(hex2).join(' ') })];
    const download = element('td');
    // The link's bytes become a URL when it is first followed (see below).
    if (byNumber.has(chain.number)) {
      download.append(element('a', { class: 'button', href: '#', download: name, 'data-number': String(chain.number),
        'aria-label': TEXT.downloadFile(name), text: TEXT.downloadMark }));
    }
    cells.push(download);
    body.append(element('tr', { 'data-file': String(chain.number), 'data-length': String(chain.length),
      'data-end': chain.end, 'data-link': String(chain.link), 'data-clusters': chain.clusters.join(' ') }, ...cells));
  }
  body.addEventListener('click', (event) => {
    const button = event.target.closest('button[data-show]');
    if (button) run(() => chooseFile(Number(button.dataset.show)));
    const link = event.target.closest('a[data-number]');
    if (link && !link.dataset.ready) {
      link.href = blobUrl(byNumber.get(Number(link.dataset.number)).bytes);
      link.dataset.ready = '1';
    }
  });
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
      const why = error?.message ?? String(error);
      status(() => TEXT.zipFailed(why));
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
  const cellOf = (event) => event.target.closest?.('.cell');
  const tell = (event) => {
    const cell = cellOf(event);
    if (cell) facts.textContent = cellFacts(byCluster.get(Number(cell.dataset.cluster)));
  };
  // A cluster's file (the first that reaches it) is chosen by a click, Enter or Space.
  const choose = (cell) => {
    const owner = byCluster.get(Number(cell.dataset.cluster)).files[0];
    if (owner !== undefined) run(() => chooseFile(owner));
  };
  holder.addEventListener('mouseover', tell);
  holder.addEventListener('focusin', tell);
  holder.addEventListener('click', (event) => {
    const cell = cellOf(event);
    if (cell) choose(cell);
  });
  // One Tab stop: the arrow keys move the focus from cell to cell.
  holder.addEventListener('keydown', (event) => {
    const cell = cellOf(event);
    if (!cell) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      choose(cell);
      return;
    }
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

// Shows file number's views (its text decoded by the module): the last file
// chosen is the one shown, whatever order the decoding ends in.
async function chooseFile(number) {
  const file = shown.files.find((f) => f.number === number);
  const turn = shown.turn;
  const asked = ++shown.fileTurn;
  shown.chosen = number;
  for (const row of document.querySelectorAll(`#${IDS.fileList} tr[data-file]`))
    row.classList.toggle('chosen', Number(row.dataset.file) === number);
  for (const cell of document.querySelectorAll('#map .cell'))
    cell.classList.toggle('lit', cell.dataset.files.split(' ').includes(String(number)));
  const view = shown.fileView;
  if (!file) {
    view.replaceChildren();
    return;
  }
  const text = await textView(file.bytes, { decode: shiftJisText, padding: filePadding });
  if (turn !== shown.turn || asked !== shown.fileTurn) return;
  view.replaceChildren();
  const notes = textNotes(text).filter((n) => n !== '').map((n) => element('span', { class: 'note', lang: languageInUse(), text: `\n${n}` }));
  view.append(element('h2', { text: TEXT.fileHeading(file.name, file.bytes.length) }),
    element('h3', { text: TEXT.hex }), element('pre', { class: 'hex', tabindex: '0', text: hexView(file.bytes) }),
    element('h3', { text: TEXT.text }), element('p', { class: 'help', text: TEXT.textHelp }),
    element('pre', { class: 'text', lang: 'ja', tabindex: '0', 'data-padding': String(text.padding) },
      element('span', { text: text.text }), ...notes));
  view.dataset.file = String(number);
  view.hidden = false;
}

// ---- Putting files back ----

function clearInsert() {
  shown.put = null;
  $(IDS.insertNotes).replaceChildren();
  $(IDS.insertReport).textContent = '';
  delete $(IDS.insertReport).dataset.status;
  const link = $(IDS.downloadImage);
  link.hidden = true;
  link.removeAttribute('href');
  link.textContent = '';
}

// Forgets the edited files chosen, and their lines: another image, or
// another disk, is no place for them.
function forgetEdited() {
  $(IDS.files).value = '';
  clearInsert();
}

// Puts back the files chosen (or dropped) now.
function putBack() {
  return putBackFiles([...$(IDS.files).files]);
}

// The lines of putting files back: the image and disk they go into, then
// d88insert's lines ("nothing written" last when nothing is), or the
// sentence that refuses the files given.
async function putBackFiles(list) {
  clearInsert();
  shown.put = list;
  const turn = shown.turn;
  const out = $(IDS.insertReport);
  out.lang = shown.spoken;
  const target = $(IDS.insertTarget).textContent;
  const given = await editedFiles(list, { editedName, say, signature: signatureOf, member: collectionMember, archiveFailed });
  if (turn !== shown.turn) return;
  $(IDS.insertNotes).replaceChildren(...given.notes.map((note) => element('li', { text: note })));
  if (given.error) {
    const nothing = await say('NothingWritten');
    if (turn !== shown.turn) return;
    out.replaceChildren(element('span', { class: 'target', lang: languageInUse(), text: `${target}\n` }),
      [given.error, nothing].join('\n'));
    out.dataset.status = 'refused';
    return;
  }
  const result = await insertFiles(shown.disk, given.files, $(IDS.allocate).checked);
  if (turn !== shown.turn) return;
  out.replaceChildren(element('span', { class: 'target', lang: languageInUse(), text: `${target}\n` }),
    result.lines.join('\n'));
  out.dataset.status = result.status;
  if (result.status !== 'ok') return;
  const link = $(IDS.downloadImage);
  const name = editedImageName(shown.imageName, shown.disk, shown.disks);
  link.href = blobUrl(result.image);
  link.download = name;
  link.textContent = TEXT.downloadImage(name);
  link.className = 'button';
  link.hidden = false;
}

// ---- Patches ----

// A link that offers bytes under a name, shown.
function offer(link, bytes, name, words) {
  link.href = blobUrl(bytes);
  link.download = name;
  link.textContent = words;
  link.className = 'button';
  link.hidden = false;
}

function hideOffer(link) {
  link.hidden = true;
  link.removeAttribute('href');
  link.textContent = '';
}

// Empties the lines of making or applying a patch, and what they said.
function forgetLines(out) {
  out.textContent = '';
  for (const key of ['status', 'fault', 'mismatch']) delete out.dataset[key];
}

function clearPatches() {
  shown.made = null;
  shown.applied = null;
  forgetLines($(IDS.makeReport));
  forgetLines($(IDS.applyReport));
  hideOffer($(IDS.downloadPatch));
  hideOffer($(IDS.downloadPatched));
}

// Reads a file given to the patches' part: its bytes, or null with the
// line that says why it can't be read, shown in out.
async function givenBytes(file, out) {
  try {
    return new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    out.textContent = TEXT.cantRead(file.name, error?.message ?? String(error));
    out.dataset.status = 'unread';
    return null;
  }
}

// Makes a patch from the image open (the disk shown) to the edited image
// (or whole-image .ips or .bps) given, as d88patch create does, and offers
// it as NAME.d88patch.
async function makeFrom(file) {
  const out = $(IDS.makeReport);
  hideOffer($(IDS.downloadPatch));
  forgetLines(out);
  shown.made = file;
  const bytes = await givenBytes(file, out);
  if (bytes === null) return;
  const made = await makePatch(bytes, file.name, shown.imageName, shown.disk, shown.disk);
  if (shown.made !== file) return;
  out.lang = shown.spoken;
  out.textContent = made.lines.join('\n');
  out.dataset.status = made.status;
  out.dataset.fault = made.fault;
  if (made.status !== 'ok') return;
  const name = patchName(shown.imageName);
  offer($(IDS.downloadPatch), made.patch, name, TEXT.downloadPatch(name));
}

// Applies the patch given to the image open, to the disk whose files match
// it, as d88patch apply does, and offers the patched image.
async function applyFrom(file) {
  const out = $(IDS.applyReport);
  hideOffer($(IDS.downloadPatched));
  forgetLines(out);
  shown.applied = file;
  const bytes = await givenBytes(file, out);
  if (bytes === null) return;
  const applied = await applyPatch(bytes, file.name, -1);
  if (shown.applied !== file) return;
  out.lang = shown.spoken;
  out.textContent = applied.lines.join('\n');
  out.dataset.status = applied.status;
  out.dataset.fault = applied.fault;
  out.dataset.mismatch = applied.mismatch;
  if (applied.status !== 'ok') return;
  const name = patchedImageName(shown.imageName);
  offer($(IDS.downloadPatched), applied.image, name, TEXT.downloadPatched(name));
}

// ---- Dropping files ----

// Each drop target and what a drop on it does: an image opens, edited files
// become the files to put back. A drop anywhere else opens nothing.
function dropTargets() {
  const targets = [
    { box: $(IDS.drop), take: (files) => openFile(files[0]) },
    { box: $(IDS.filesDrop), take: async (files) => {
      clearInsert();
      $(IDS.files).files = files;
    } },
    { box: $(IDS.editedDrop), take: (files) => makeFrom(files[0]) },
    { box: $(IDS.patchDrop), take: (files) => applyFrom(files[0]) },
  ];
  const targetOf = (event) => targets.find((t) => t.box.contains(event.target) && !t.box.closest('[hidden]'));
  const highlight = (target) => {
    for (const t of targets) t.box.classList.toggle('over', t === target);
  };
  const end = () => {
    document.body.classList.remove('dragging');
    highlight(undefined);
  };
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    const target = targetOf(event);
    if (event.dataTransfer) event.dataTransfer.dropEffect = target ? 'copy' : 'none';
    document.body.classList.add('dragging');
    highlight(target);
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) end();
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    end();
    // A folder dropped on the image's target is walked as a collection.
    const entries = [...(event.dataTransfer?.items ?? [])].map((item) => item.webkitGetAsEntry?.() ?? null);
    if (entries.some((entry) => entry?.isDirectory) && targetOf(event)?.box === $(IDS.drop)) {
      markChosen();
      const folder = entries.find((entry) => entry?.isDirectory);
      run(async () => showCollection(folder.name, await entryInputs(folder, MODULE_CALLS)));
      return;
    }
    const files = event.dataTransfer?.files;
    if (!files || files.length === 0) return;
    const target = targetOf(event);
    if (!target) {
      status(() => TEXT.dropElsewhere);
      return;
    }
    if (target.box === $(IDS.drop)) markChosen();
    run(() => target.take(files));
  });
}

// ---- Languages ----

function storedLanguage() {
  try {
    return globalThis.localStorage?.getItem(LANGUAGE_KEY) ?? null;
  } catch {
    return null;  // storage refused (file:// in some browsers): the choice lasts as long as the page
  }
}

function storeLanguage(name) {
  try {
    globalThis.localStorage?.setItem(LANGUAGE_KEY, name);
  } catch {
    // As above: nothing is kept.
  }
}

// The page's own words, in the language in use.
function drawWords() {
  document.title = TEXT.title;
  for (const e of document.querySelectorAll('[data-text]')) e.textContent = TEXT[e.dataset.text];
  const version = document.querySelector('meta[name="version"]')?.content ?? '';
  $(IDS.version).textContent = TEXT.version(version);
}

// Makes name the page's language and the module's, and draws what is shown
// again in it.
async function setLanguage(name) {
  const chosen = useLanguage(name);
  document.documentElement.lang = chosen;
  $(IDS.language).value = chosen;
  drawWords();
  showImageName();
  $(IDS.status).textContent = shown.status();
  // The module's lines are marked with its language where it isn't the page's.
  shown.spoken = (await useModuleLanguage(chosen)) ? chosen : 'en';
  if (shown.noDisk) $(IDS.report).querySelector('.no-disk').textContent = TEXT.noDisk;
  if (shown.collection !== null) {
    // Its reasons are the module's: the lines are made again in its language.
    const { name, inputs } = shown.collection;
    const open = shown.report !== null;
    shown.collection.lines = await collectionLines(inputs, MODULE_CALLS);
    shown.collection.name = name;
    await drawCollection();
    if (!open) $(IDS.status).textContent = shown.status();
  }
  if (shown.notImage !== '') {
    shown.notImage = notImageLine(await openedImage());
    const line = $(IDS.report).querySelector('.not-image');
    line.textContent = shown.notImage;
    line.lang = shown.spoken;
    alertLine(shown.notImage);
    $(IDS.alert).lang = shown.spoken;
    await patchesAgain();
  }
  if (shown.report === null) return;
  fillDiskSelector();
  // The report is asked for again: its lines are the module's, in its language.
  const { chosen: file, put, made, applied } = shown;
  const turn = ++shown.turn;
  await showDisk(shown.disk, turn);
  if (turn !== shown.turn) return;
  if (file !== 0) await chooseFile(file);
  if (put !== null) await putBackFiles(put);
  shown.made = made;
  shown.applied = applied;
  await patchesAgain();
}

// The patches' lines made again, in the language in use.
async function patchesAgain() {
  const { made, applied } = shown;
  if (made !== null) await makeFrom(made);
  if (applied !== null) await applyFrom(applied);
}

// ---- Start ----

function start() {
  shown.fileView = $(IDS.fileView);
  const select = $(IDS.language);
  select.replaceChildren(...LANGUAGES.map((l) => element('option', { value: l.name, lang: l.name, text: l.words })));
  run(() => setLanguage(startLanguage(storedLanguage(), navigator.languages ?? [navigator.language])));
  select.addEventListener('change', () => {
    storeLanguage(select.value);
    run(() => setLanguage(select.value));
  });
  $(IDS.image).addEventListener('change', (event) => {
    const file = event.target.files?.[0];
    markChosen();
    // The same file may be picked again, after it changed.
    if (file) run(() => openFile(file).finally(() => { event.target.value = ''; }));
  });
  $(IDS.folder).addEventListener('change', (event) => {
    const files = [...(event.target.files ?? [])];
    if (files.length === 0) return;
    markChosen();
    const name = (files[0].webkitRelativePath || files[0].name).split('/')[0];
    run(async () => showCollection(name, await folderInputs(files, MODULE_CALLS)).finally(() => { event.target.value = ''; }));
  });
  $(IDS.disk).addEventListener('change', (event) => {
    markChosen();
    forgetEdited();
    run(() => showDisk(Number(event.target.value)));
  });
  $(IDS.insert).addEventListener('click', () => run(putBack));
  // A patch is made, or applied, as soon as its file is chosen; the same
  // file may be chosen again.
  for (const [id, take] of [[IDS.edited, makeFrom], [IDS.patch, applyFrom]]) {
    $(id).addEventListener('change', (event) => {
      const chosen = event.target.files?.[0];
      if (chosen) run(() => take(chosen).finally(() => { event.target.value = ''; }));
    });
  }
  dropTargets();
}

if (typeof document !== 'undefined') start();
