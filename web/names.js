// names.js -- the names the page gives what it offers (the zip, the new
// image, a patch and the patched image), and numbers in hex for display. How files are named and read back
// by number is the files library's rule: the module gives each file its
// name, and reads a name's number (d88.js, fileNumber).

function hex(value, digits) {
  return value.toString(16).toUpperCase().padStart(digits, '0');
}

// A number as d88extract prints file numbers and clusters: two hex digits.
export function hex2(value) {
  return hex(value, 2);
}

// A file offset or size as d88info prints it beside the decimal: eight digits.
export function hex8(value) {
  return hex(value, 8);
}

// The entry of a file (named as the module names it, "003") in the zip of
// all files: the directory d88extract makes, then the file's name.
export function zipEntryName(fileName) {
  return `FILE/${fileName}`;
}

// The last part of a path, after any "/" or "\": how a file in a zip, or a
// path a browser gives, is named.
export function baseName(path) {
  return String(path).split(/[\\/]/).pop();
}

// The image's name without a final ".d88" (of any case); "image" when
// nothing is left.
function stem(imageName) {
  return baseName(imageName).replace(/\.d88$/i, '') || 'image';
}

// The zip of all files of a disk, holding FILE/001 ...: NAME-FILE.zip, or
// NAME-diskN-FILE.zip for disk N of an image of several.
export function zipName(imageName, disk = 0, disks = 1) {
  return `${stem(imageName)}${disks > 1 ? `-disk${disk}` : ''}-FILE.zip`;
}

// The name of the new image: the image's name without a final ".d88" (of
// any case), then "-edited.d88"; for disk index `disk` of an image of
// several, "-diskN-edited.d88", N counted from 0 as zipName, the disk
// selector and --disk=N count it (disk 1: set-disk1-edited.d88).
export function editedImageName(imageName, disk = 0, disks = 1) {
  return `${stem(imageName)}${disks > 1 ? `-disk${disk}` : ''}-edited.d88`;
}

// The patch made from the image open: its name without a final ".d88",
// then ".d88patch".
export function patchName(imageName) {
  return `${stem(imageName)}.d88patch`;
}

// The image a patch was applied to: its name without a final ".d88", then
// "-patched.d88".
export function patchedImageName(imageName) {
  return `${stem(imageName)}-patched.d88`;
}
