// map.js -- the cluster map as SVG markup, drawn from a disk's map facts
// (`{ cluster, track, sectors, files, link, state }` for clusters 1 to 0x9C).
//
// Clusters are laid out by track: each row holds six tracks (2-7, 8-13, ...,
// 74-79), each track its two clusters side by side, so a cluster keeps its
// place on the disk. Each row shows its first track at its left and its
// clusters at its right (01-0C, as d88info --map shows a row's). A cell
// shows the first file number that reaches it, or a mark for a cluster no
// file reaches. Every cell carries a <title>, so hovering shows its facts. The map is one stop of the Tab key: cluster 01
// takes the focus, the arrow keys move it (see moveInMap).

import { hex2 } from './names.js';
import { TEXT } from './strings.js';

const CELL_W = 30;
const CELL_H = 24;
const GAP = 4;          // between tracks
const LABEL_W = 34;     // the first track's number at the left of each row
const RANGE_W = 50;     // the row's clusters at its right, as d88info --map shows them
const TRACKS_PER_ROW = 6;
const FIRST_TRACK = 2;
export const MAP_ROWS = Math.ceil((79 - FIRST_TRACK + 1) / TRACKS_PER_ROW);  // 13

export function escapeXml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

// A colour per file number, far apart for neighbouring numbers.
export function fileColour(number) {
  const hue = (number * 137.508) % 360;
  return `hsl(${hue.toFixed(1)}, 60%, 72%)`;
}

// Where cluster c is drawn: its row and column.
export function cellPlace(cluster, track) {
  const t = track - FIRST_TRACK;
  const row = Math.floor(t / TRACKS_PER_ROW);
  const column = (t % TRACKS_PER_ROW) * 2 + (cluster % 2 === 1 ? 0 : 1);
  return { row, column };
}

// What a cell that no file reaches shows: a mark for its state, nothing for
// a free one.
const MARKS = { unreadable: '×', orphan: '·' };

export function cellMark(cell) {
  if (cell.files.length > 0) return hex2(cell.files[0]);
  return MARKS[cell.state] ?? '';
}

// The facts of one cell, as its title says them.
export function cellFacts(cell) {
  return TEXT.cluster(hex2(cell.cluster), cell.track, cell.sectors[0], cell.sectors[1],
    cell.files.map(hex2).join(' '), hex2(cell.link), TEXT.states[cell.state] ?? cell.state);
}

// The clusters of row (0 to MAP_ROWS - 1), as d88info --map writes a row's: "01-0C".
export function rowClusters(row) {
  const first = row * TRACKS_PER_ROW * 2 + 1;
  return `${hex2(first)}-${hex2(first + TRACKS_PER_ROW * 2 - 1)}`;
}

// The SVG of the map: a title, the cells, two labels per row.
export function mapSvg(cells, title) {
  const rows = MAP_ROWS;
  const x = (column) => LABEL_W + column * CELL_W + Math.floor(column / 2) * GAP;
  const right = x(TRACKS_PER_ROW * 2) + 2;
  const width = right + RANGE_W;
  const top = 4;
  const height = top + rows * (CELL_H + 2) + 2;
  const out = [];
  out.push(`<svg xmlns="http://www.w3.org/2000/svg" id="map" role="group" viewBox="0 0 ${width} ${height}"` +
    ` aria-label="${escapeXml(title)}">`);
  out.push(`<title>${escapeXml(title)}</title>`);
  for (let row = 0; row < rows; ++row) {
    const y = top + row * (CELL_H + 2);
    out.push(`<text class="row-label" x="${LABEL_W - 6}" y="${y + CELL_H / 2 + 4}" text-anchor="end">` +
      `${FIRST_TRACK + row * TRACKS_PER_ROW}</text>`);
    out.push(`<text class="row-label row-clusters" x="${right + 4}" y="${y + CELL_H / 2 + 4}">` +
      `${rowClusters(row)}</text>`);
  }
  for (const cell of cells) {
    const { row, column } = cellPlace(cell.cluster, cell.track);
    const y = top + row * (CELL_H + 2);
    const owner = cell.files[0];
    const fill = owner === undefined ? '' : ` style="fill: ${fileColour(owner)}"`;
    const mark = escapeXml(cellMark(cell));
    const facts = cellFacts(cell);
    out.push(`<g class="cell state-${escapeXml(cell.state)}${owner === undefined ? ' no-file' : ''}"` +
      ` tabindex="${cell.cluster === 1 ? 0 : -1}" role="img" data-cluster="${cell.cluster}"` +
      ` data-row="${row}" data-column="${column}" data-files="${cell.files.join(' ')}"` +
      ` data-link="${cell.link}" data-state="${escapeXml(cell.state)}"` +
      ` aria-label="${escapeXml(facts)}">` +
      `<title>${escapeXml(facts)}</title>` +
      `<rect x="${x(column)}" y="${y}" width="${CELL_W - 2}" height="${CELL_H}" rx="3"${fill}/>` +
      `<text x="${x(column) + (CELL_W - 2) / 2}" y="${y + CELL_H / 2 + 4}" text-anchor="middle">${mark}</text>` +
      '</g>');
  }
  out.push('</svg>');
  return out.join('');
}

// The cell the arrow key `key` leads to from (row, column), on a map of
// `rows` rows of 12 columns; the same place when the key leads off the map
// or is no arrow.
export function moveInMap(key, row, column, rows) {
  const columns = TRACKS_PER_ROW * 2;
  const moves = { ArrowLeft: [0, -1], ArrowRight: [0, 1], ArrowUp: [-1, 0], ArrowDown: [1, 0],
    Home: [0, -column], End: [0, columns - 1 - column] };
  const [dr, dc] = moves[key] ?? [0, 0];
  const r = row + dr;
  const c = column + dc;
  return r >= 0 && r < rows && c >= 0 && c < columns ? { row: r, column: c } : { row, column };
}
