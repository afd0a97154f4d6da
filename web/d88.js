// d88.js -- the adapter: the only code that talks to the compiled module
// (web/module.d.ts declares its calls and what they give).
//
// It starts the module once, the first time it is needed. Every call returns
// a promise, so that moving the work into a worker changes nothing above
// this file. Results come as the module gives them: kinds are the library's
// names (`end_mark`, `partly`, ...), sentences are the tools' own. It holds
// one image: opening the next releases the last.

import createD88Module from './d88module.mjs';

let started = null;
// The language the page asked the module for: a fresh module is told it too.
let wanted = 'en';

// Asks the module for its sentences in language name, when the module has
// the call (module.d.ts: language(name): boolean); true when it took it.
function tell(m) {
  return typeof m.language === 'function' ? m.language(wanted) === true : false;
}

function loadedModule() {
  started ??= createD88Module().then((m) => {
    tell(m);
    return m;
  });
  return started;
}

// Runs a call of the module. A module that failed to start, or failed in a
// call (its memory exhausted, say), is done: the next call starts a fresh
// one. The failure itself is passed on as it is.
async function call(work) {
  try {
    return work(await loadedModule());
  } catch (error) {
    started = null;
    throw error;
  }
}

// Makes name ('en' or 'ja') the language of the module's sentences, from
// the next call on; resolves to whether the module speaks it (false for a
// module without the call, whose sentences stay English).
export function useModuleLanguage(name) {
  wanted = name;
  return call(tell);
}

// Opens the bytes of an image (a Uint8Array; the module copies them).
// Resolves to { ok, disks, size, notImage, notImageText }: notImage '' when
// the bytes look like a D88 image, else what they are, and its line.
export function openImage(bytes) {
  return call((m) => {
    m.close();
    return m.open(bytes);
  });
}

// What openImage resolved to, for the image held, its line in the language
// set since.
export function openedImage() {
  return call((m) => m.opened());
}

// The disks of the image, for the disk selector: [{ index, readable, nameBytes, name }].
export function diskList() {
  return call((m) => m.disks());
}

// One disk's report: header, layout and its words, chains and map.
export function diskReport(disk) {
  return call((m) => m.report(disk));
}

// The files d88extract writes for a disk, with the message it prints where
// a chain breaks: [{ number, name, bytes, end, message, now, next }].
export function extractFiles(disk) {
  return call((m) => m.extract(disk));
}

// Puts files ([{ number, bytes }]) back into a disk in one call: planned,
// made, read back and checked. Resolves to { status, lines, refusals, check,
// number, image }: status `ok`, `refused` or `failed`; lines as d88insert
// writes them; image only when ok.
export function insertFiles(disk, files, allocate) {
  return call((m) => m.insert(disk, files, allocate));
}

// A sentence of the catalogue, by its message's name (`NoneNamed`), with its
// values (numbers and strings).
export function say(id, values = []) {
  return call((m) => {
    const text = m.say(id, values);
    if (text === '') throw new Error(`the catalogue has no message ${id}`);
    return text;
  });
}

// What the name of an edited file says (its own name: 003.txt), as d88insert
// takes its files, its sentences naming it as shown (e.zip/FILE/003.txt):
// { number, renamed, fault, note, why }, note the "taken as" line of a
// renamed file, why the line of one not taken.
export function editedName(name, shown) {
  return call((m) => m.editedName(name, shown));
}

// The facts of every disk of bytes, as d88info --format=jsonl gives them:
// { size, notImage, problem, archive, reason, disks: [{ disk, readable,
// name, nameBytes, media, size, layout, reason, tracks, files, bytes,
// broken, shared }] }. The image held stays.
export function collectionFacts(bytes) {
  return call((m) => m.facts(bytes));
}

// Shift_JIS bytes (a file's text) as text, with the project's table.
export function shiftJisText(bytes) {
  return call((m) => m.cp932ToUtf8(bytes));
}

// The kind of archive or picture bytes start with, by its signature alone
// ('zip', 'png' ...), '' for none.
export function signatureOf(bytes) {
  return call((m) => m.signature(bytes));
}

// The padding a file's bytes end in, as the files library counts it:
// { padding, values }, its length and the bytes it is made of.
export function filePadding(bytes) {
  return call((m) => m.padding(bytes));
}

// The order of a walk over paths, as the collection library walks a
// directory: the indices of paths, in walk order.
export function walkOrder(paths) {
  return call((m) => m.walkOrder(paths));
}

// What the collection library decides of a zip's entry, from its central
// directory record: { name, taken, problem, reason }.
export function collectionMember(nameBytes, flags, extra, stored, size) {
  return call((m) => m.member(nameBytes, flags, extra, stored, size));
}

// The problem lines of a collection: { taken, problem, reason }, for a
// member that can't be read on, an input that can't be read, a directory
// `level` levels below the folder given (taken when it is walked).
export function archiveFailed(detail) {
  return call((m) => m.archiveFailed(detail));
}

export function readFailed(detail) {
  return call((m) => m.readFailed(detail));
}

export function walkDepth(level) {
  return call((m) => m.walkDepth(level));
}

// The paths of a zip's members, their names given in order: two that read
// alike told apart. The line of an archive that holds no file.
export function memberPaths(names) {
  return call((m) => m.memberPaths(names));
}

export function emptyInput() {
  return call((m) => m.emptyInput());
}

// Whether a zip is read no further (the collection library's bounds).
export function archiveStop(archiveSize, inflated, entries) {
  return call((m) => m.archiveStop(archiveSize, inflated, entries));
}

// Makes a patch from the image held (disk `disk`) to edited bytes (disk
// `editedDisk` of an edited image, or a whole-image .ips or .bps made for
// the image held, applied to it first), the edited file and the image
// named in the lines as `name` and `imageName`, as d88patch create makes it.
// Resolves to { status, edited, fault, bps, ips, lines, files, sectors,
// leftOut, patch }: patch only when status is `ok`.
export function makePatch(edited, name, imageName, disk, editedDisk) {
  return call((m) => m.makePatch(edited, name, imageName, disk, editedDisk));
}

// Applies the bytes of a patch file (named `name` in the lines) to the image held: to disk `disk`, or
// with -1 to the first disk whose files match, as d88patch apply does.
// Resolves to { status, fault, mismatch, number, disk, lines, check, image }:
// image only when status is `ok`. The image held is never changed.
export function applyPatch(patch, name, disk) {
  return call((m) => m.applyPatch(patch, name, disk));
}
