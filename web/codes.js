// codes.js -- the module's numeric codes and the names they stand for.
//
// The names are those d88info's JSON prints (`end_mark`, `partly`, ...), so
// the page, the tools and scripts share one vocabulary. A code this table
// doesn't know keeps its number in its name: nothing is collapsed into a
// generic "error".

export const VERDICTS = ['fits', 'partly', 'no'];
export const ENDS = ['empty_cluster', 'end_mark', 'invalid_link', 'loop'];
export const STATES = ['unreadable', 'broken', 'shared', 'end', 'file', 'free', 'orphan'];
export const STATUSES = ['ok', 'refused', 'failed'];
// How a disk differs from the layout the extraction reads (or what of it is missing).
export const GAPS = ['none', 'no_data_tracks', 'single_sided', 'mixed_sizes', 'sector_size', 'sector_count',
  'numbering', 'other_side', 'nothing_whole', 'missing'];
// What reading the new image back found.
export const CHECKS = ['ok', 'unreadable', 'not_as_planned', 'other_changed', 'unplaced'];
export const REFUSALS = ['none', 'no_file', 'no_end_mark', 'too_large', 'past_cluster', 'needs_allocate',
  'not_enough_free'];
export const BROKEN = ['unreadable', 'empty_cluster', 'invalid_link', 'loop'];

export function codeName(table, code) {
  return Number.isInteger(code) && code >= 0 && code < table.length ? table[code] : `code_${code}`;
}

export const MEDIA = new Map([[0x00, '2D'], [0x10, '2DD'], [0x20, '2HD'], [0x30, '1D'], [0x40, '1DD']]);

export function mediaName(type) {
  return MEDIA.get(type) ?? 'unknown';
}
