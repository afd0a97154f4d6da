// views.js -- a file's bytes as a hex view and as Shift_JIS text (decoded by
// the module).

import { TEXT } from './strings.js';
import { hex2 } from './names.js';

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

// The bytes a file's last sectors are padded with: zeros, or the 0x1A that
// ends a text file.
const PADDING = [0x00, 0x1a];

// The text view: the first `limit` bytes of the file's content decoded as
// Shift_JIS by decode(bytes) (the module's cp932ToUtf8, through the
// adapter: the project's table, never a second decoder), its content being
// the file without the run of padding bytes it ends in (all 0x00 or all
// 0x1A), which is shown as a count rather than as text. A zero byte inside
// shows as U+2400 (␀); bytes that are no character (U+FFFD from the table),
// and control characters other than tab, line feed and carriage return, as
// U+FFFD, so the view shows only what is text. Resolves to { text, more,
// padding, pad }: more is the bytes of content past the limit, padding the
// padding bytes at the end, pad their value.
export async function textView(bytes, decode, limit = 65536) {
  const pad = bytes.length > 0 && PADDING.includes(bytes[bytes.length - 1]) ? bytes[bytes.length - 1] : 0;
  let end = bytes.length;
  while (end > 0 && bytes[end - 1] === pad) --end;
  const shown = Math.min(end, limit);
  const decoded = await decode(bytes.subarray(0, shown));
  // eslint-disable-next-line no-control-regex
  const text = decoded.replace(/\u0000/g, '\u2400').replace(/[\u0001-\u0008\u000b\u000c\u000e-\u001f\u007f]/g, '\ufffd');
  return { text, more: end - shown, padding: bytes.length - end, pad };
}

// The notes under the text view: how many bytes of content it leaves out,
// and the padding, each a line ('' for none).
export function textNotes(view) {
  return [view.more > 0 ? TEXT.moreBytes(view.more) : '', view.padding > 0 ? TEXT.padding(view.padding, hex2(view.pad)) : ''];
}

// What the module says an image is when its bytes are no D88 image: its
// one line ("not a D88 image: a zip archive"), or '' for an image.
export function notImageLine(opened) {
  return opened.notImage === '' ? '' : opened.notImageText;
}
