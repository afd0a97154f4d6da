// views.js -- a file's bytes as a hex view and as Shift_JIS text.

import { TEXT } from './strings.js';

// The hex view: 16 bytes a line, "OFFSET  HH HH ...  |ASCII|", offsets in
// eight hex digits; at most `limit` bytes are shown, and a last line says
// how many more there are.
export function hexView(bytes, limit = 4096) {
  const lines = [];
  const shown = Math.min(bytes.length, limit);
  for (let at = 0; at < shown; at += 16) {
    const row = bytes.subarray(at, Math.min(at + 16, shown));
    let hexPart = '';
    let text = '';
    for (let i = 0; i < 16; ++i) {
      if (i === 8) hexPart += ' ';
      if (i < row.length) {
        hexPart += row[i].toString(16).toUpperCase().padStart(2, '0') + ' ';
        text += row[i] >= 0x20 && row[i] < 0x7f ? String.fromCharCode(row[i]) : '.';
      } else {
        hexPart += '   ';
      }
    }
    lines.push(`${at.toString(16).toUpperCase().padStart(8, '0')}  ${hexPart} |${text}|`);
  }
  if (bytes.length > shown) lines.push(TEXT.moreBytes(bytes.length - shown));
  return lines.join('\n');
}

// The text view: the first `limit` bytes decoded as Shift_JIS (bytes that
// are no character show as U+FFFD), control characters other than tab, line
// feed and carriage return as U+FFFD too, so the view shows only what is
// text; a last line says how many bytes are left out.
export function textView(bytes, limit = 65536) {
  const decoded = new TextDecoder('shift_jis').decode(bytes.subarray(0, limit));
  // eslint-disable-next-line no-control-regex
  const text = decoded.replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/g, '\ufffd');
  return bytes.length > limit ? `${text}\n${TEXT.moreBytes(bytes.length - limit)}` : text;
}

// A disk name's bytes as text: Shift_JIS.
export function decodeName(bytes) {
  return new TextDecoder('shift_jis').decode(bytes);
}
