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

// The text view: the first `limit` bytes of the file's content decoded as
// Shift_JIS, the module's calls given (through the adapter, or a test's):
// decode(bytes), its cp932ToUtf8 (the project's table, never a second
// decoder), and padding(bytes), the files library's count of the padding
// the file ends in (the run of 00 and 1A bytes its last sectors are filled
// with), which is shown as a count rather than as text. A zero byte inside
// shows as U+2400 (␀); bytes that are no character (U+FFFD from the table),
// and control characters other than tab, line feed and carriage return, as
// U+FFFD, so the view shows only what is text. Resolves to { text, more,
// padding, values }: more is the bytes of content past the limit, padding
// the padding bytes at the end, values the bytes they are.
export async function textView(bytes, calls, limit = 65536) {
  const { padding, values } = await calls.padding(bytes);
  const end = bytes.length - padding;
  const shown = Math.min(end, limit);
  const decoded = await calls.decode(bytes.subarray(0, shown));
  // eslint-disable-next-line no-control-regex
  const text = decoded.replace(/\u0000/g, '\u2400').replace(/[\u0001-\u0008\u000b\u000c\u000e-\u001f\u007f]/g, '\ufffd');
  return { text, more: end - shown, padding, values };
}

// The notes under the text view: how many bytes of content it leaves out,
// and the padding, each a line ('' for none).
export function textNotes(view) {
  return [view.more > 0 ? TEXT.moreBytes(view.more) : '',
    view.padding > 0 ? TEXT.padding(view.padding, view.values.map(hex2).join(', ')) : ''];
}

// What the module says an image is when its bytes are no D88 image: its
// one line ("not a D88 image: a zip archive"), or '' for an image.
export function notImageLine(opened) {
  return opened.notImage === '' ? '' : opened.notImageText;
}
