// names.js -- how files are named, as the tools name them.

// The first and last file numbers (0x01 to 0x26) and the highest cluster.
export const FIRST_FILE = 0x01;
export const LAST_FILE = 0x26;
export const HIGHEST_CLUSTER = 0x9c;

function hex(value, digits) {
  return value.toString(16).toUpperCase().padStart(digits, '0');
}

// d88extract's output file name for a file number: three upper-case hex
// digits, "001" to "026".
export function fileName(number) {
  return hex(number, 3);
}

// A number as d88extract prints file numbers and clusters: two hex digits.
export function hex2(value) {
  return hex(value, 2);
}

// A file offset or size as d88info prints it beside the decimal: eight digits.
export function hex8(value) {
  return hex(value, 8);
}

// The entry of a file in the zip of all files: the directory d88extract
// makes, then the file's name.
export function zipEntryName(number) {
  return `FILE/${fileName(number)}`;
}

// The file number a file's name says, as d88insert reads it: the last part
// of the path (after any "/" or "\"), exactly three hex digits of either
// case, naming 1 to 38; 0 for any other name.
export function fileNumberOf(path) {
  const name = String(path).split(/[\\/]/).pop();
  if (!/^[0-9A-Fa-f]{3}$/.test(name)) return 0;
  const number = parseInt(name, 16);
  return number >= FIRST_FILE && number <= LAST_FILE ? number : 0;
}

// The image's name without a final ".d88" (of any case); "image" when
// nothing is left.
function stem(imageName) {
  return String(imageName).split(/[\\/]/).pop().replace(/\.d88$/i, '') || 'image';
}

// The zip of all files of a disk, holding FILE/001 ...: NAME-FILE.zip, or
// NAME-diskN-FILE.zip for disk N of an image of several.
export function zipName(imageName, disk = 0, disks = 1) {
  return `${stem(imageName)}${disks > 1 ? `-disk${disk}` : ''}-FILE.zip`;
}

// The name of the new image: the image's name without a final ".d88" (of
// any case), then "-edited.d88".
export function editedImageName(imageName) {
  return `${stem(imageName)}-edited.d88`;
}

// Groups numbers as d88insert and d88info print them: 11,252.
export function withCommas(value) {
  return String(value).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}
