// module.d.ts -- the compiled module's calls and what they give.
//
// web/module.cpp, built by the web preset into d88module.mjs: an ES module
// whose default export is a factory. The WebAssembly is embedded (one
// file), memory grows as needed (up to 2 GB), nothing runs at start. Only
// the adapter, web/d88.js, imports it. The same module.cpp is built for
// node too (d88module-node.cjs, a test artifact of the web preset), and
// tests/module.test.mjs checks every result of every call against this file.
//
// Every call is synchronous and returns plain objects, arrays, numbers,
// booleans, strings and Uint8Arrays, exactly as declared here: no key more,
// none less (a key marked ? is there only when its comment says).
//
// Kinds are strings: each is the files library's identifier for it
// (name(RefusalKind::TailNotZero) is "past_cluster"; mediaName for the
// media), the very names d88info's JSON prints. Names rather than numbers,
// so that the seam has one vocabulary: nothing is numbered or kept in the
// same order on both sides by hand, a kind the page doesn't know still
// shows as itself, and a script reads what it gets. Sentences (a layout
// verdict, how a chain ends, d88insert's lines, say()) are the tools' own,
// made by the words library in the language language() chose: English
// until it is called, or Japanese, as d88info and d88insert speak them in
// a Japanese locale. Kinds and names are the same in every language.
//
// Bytes: a Uint8Array given to a call is copied into the module's memory
// during the call; the caller keeps it and may change it afterwards. Every
// Uint8Array in a result is a fresh copy out of the module's memory: it
// stays valid, and the module never changes it, whatever is called next.
//
// The module holds at most one image: open replaces it, close releases it,
// nothing else changes it. Every call that takes disk reads that disk (0 to
// disks - 1) of the held image and leaves nothing behind that a later call
// depends on. When the module's memory can't hold what a call needs, the
// call throws and the module is done: the adapter starts a fresh one.
//
// Written in the restricted style tests/interface.mjs reads: `export type`
// as a union of string literals or of types, `export interface` with keys
// (`key: T;`, `key?: T;`) or calls (`name(a: T, b: U): V;`), the factory,
// and the types number, boolean, string, Uint8Array, a declared name and T[].

// ---- Kinds ----

// How a disk's layout compares with the one the extraction reads (name(Fit)).
export type Verdict = 'fits' | 'partly' | 'no';

// The main way a disk differs, or for partly what of it is missing (name(GapKind)).
export type GapKind = 'none' | 'no_data_tracks' | 'single_sided' | 'mixed_sizes' | 'sector_size' | 'sector_count'
  | 'numbering' | 'other_side' | 'nothing_whole' | 'missing';

// How a chain ends (name(LinkKind)): never 'next', which goes on.
export type ChainEndKind = 'empty_cluster' | 'end_mark' | 'invalid_link' | 'loop';

// What a cluster is, the first that applies (name(ClusterState)).
export type ClusterState = 'unreadable' | 'broken' | 'shared' | 'end' | 'file' | 'free' | 'orphan';

// The media type byte's meaning (mediaName).
export type Media = '2D' | '2DD' | '2HD' | '1D' | '1DD' | 'unknown';

// Why a file is not put back (name(RefusalKind)).
export type RefusalKind = 'no_file' | 'no_end_mark' | 'short_cluster' | 'too_large' | 'past_cluster'
  | 'needs_clusters' | 'not_enough_free' | 'conflict';

// Why a name is not that of an edited file (name(NameFault)): 'none' when it is.
export type NameFault = 'none' | 'not_numbered' | 'out_of_range';

// What the name of an edited file says, by the files library's rule
// (editedName): 003, 003.txt, 003 (1) and 003 (1).txt are file 003.
export interface EditedName {
  number: number;     // the file number, 1 to 0x26; 0 when it is not taken
  renamed: boolean;   // taken, though not named exactly as fileName gives it (003.txt)
  fault: NameFault;   // why it is not taken
  note: string;       // for a renamed file, "'003.txt' is taken as file 003", in the
                      // language set now; '' otherwise
  why: string;        // for a file not taken, "'e.zip/FILE/notes.txt' is left out: it is
                      // not named like a file number, 001 to 026"; '' when taken
}

// What reading the new image back found (name(CheckKind)).
export type CheckKind = 'ok' | 'unreadable' | 'not_as_planned' | 'other_changed' | 'unplaced';

// How putting files back went: the new image made and checked, a file (or a
// pair of files) refused, or a new image that doesn't read back as planned.
export type InsertStatus = 'ok' | 'refused' | 'failed';

// What bytes that don't look like a D88 image are instead (name(ImageKind),
// d88/d88image.h): an archive, a picture, text, or a header whose size
// field is past the file and any disk, whose track table points at no sector
// records, or that gives no size and lists no track (all zeros, say).
export type NotImageKind = 'zip' | 'lha' | 'cab' | '7z' | 'gzip' | 'xz' | 'bzip2' | 'tar' | 'png' | 'jpeg' | 'text'
  | 'size_past_file' | 'track_table' | 'empty_header';

// Why a BPS patch doesn't apply (name(BpsFault), d88/patch.h).
export type BpsFault = 'none' | 'not_bps' | 'cut' | 'patch_crc' | 'source_length' | 'source_crc' | 'too_large'
  | 'bad_action' | 'target_crc';

// Why an IPS patch doesn't apply (name(IpsFault)).
export type IpsFault = 'none' | 'not_ips' | 'cut' | 'too_large';

// Why bytes are not a patch file that the module reads (name(PatchFault)).
export type PatchFault = 'none' | 'not_patch' | 'version' | 'cut' | 'patch_crc' | 'too_large' | 'body' | 'no_deflate';

// Why no patch is made from two disks (name(CreateFaultKind)).
export type CreateFaultKind = 'none' | 'no_original' | 'no_edited' | 'no_change' | 'file_gone' | 'new_file' | 'layout'
  | 'refused' | 'not_same';

// Why a disk doesn't take a patch: the first file or sector that differs (name(MismatchKind)).
export type MismatchKind = 'none' | 'no_file' | 'length' | 'crc' | 'patched' | 'no_sector' | 'sector_length'
  | 'sector_crc' | 'sector_patched' | 'bad_bps' | 'sector_in_file';

// What the edited bytes given to makePatch are: an image, or a patch of the
// whole image held (imagePatchKind).
export type EditedKind = 'image' | 'ips' | 'bps';

// How making or applying a patch went: the patch or the new image made (and
// the new image checked), refused, or a new image that doesn't read back as
// planned.
export type PatchStatus = 'ok' | 'refused' | 'failed';

// What is wrong with an input of a collection, or a member of a zip (name(Problem), d88/collection.h);
// 'none' when nothing is.
export type ProblemKind = 'none' | 'cant_open' | 'cant_read' | 'not_a_file' | 'loop' | 'too_deep' | 'too_large'
  | 'not_image' | 'archive' | 'nested_too_deep' | 'unsafe_name' | 'ratio' | 'empty'
  | 'too_much' | 'too_many' | 'out_of_memory';

// A value of a message of the catalogue: a number (an integer) or a text.
export type Value = number | string;

// ---- Results ----

export interface Opened {
  ok: boolean;     // true: the reader opens any bytes (fewer than 688 make an image with no disk)
  disks: number;   // 0 to 64, as the reader's disk table counts them
  size: number;    // the bytes given
  notImage: string;      // '' when the bytes look like a D88 image, else what they are (a NotImageKind)
  notImageText: string;  // the line d88info writes for them: "not a D88 image: a zip archive"; '' when they look like one
}

export interface Closed {
  ok: boolean;     // true
}

// A disk of the image, for the disk selector.
export interface DiskEntry {
  index: number;
  readable: boolean;      // its header reads whole
  nameBytes: Uint8Array;  // its name as stored, up to the first NUL (often Shift_JIS); empty when not readable
  name: string;           // its name decoded from Shift_JIS (the project's code page 932 table), U+FFFD for
                          // a byte that is no character; '' when not readable
}

export interface Layout {
  verdict: Verdict;
  gap: GapKind;
  singleSided: boolean;   // every track follows the single-sided rule
  text: string;           // the verdict with its reason, as d88info writes it after "layout: "
}

// A file's chain, as d88info --chains gives it.
export interface ChainFile {
  number: number;
  name: string;           // the file's name as d88extract names it: "003"
  clusters: number[];     // in chain order
  length: number;         // bytes of the file d88extract writes
  end: ChainEndKind;
  link: number;           // the link byte that ended the chain
  endText: string;        // how it ends, as d88info words it: "end mark F1", "loop 31 -> 03"
}

export interface SharedCluster {
  cluster: number;
  files: number[];        // the files that reach it, ascending
}

// A cluster of the map, as d88info --map gives it.
export interface MapCell {
  cluster: number;        // 1 to 0x9C
  track: number;          // its track index
  sectors: number[];      // its first and last sector: [1, 8] or [9, 16]
  files: number[];        // the files whose chains reach it, ascending
  link: number;           // its link byte as read
  state: ClusterState;
}

export interface StateCount {
  state: ClusterState;
  count: number;
}

// One disk, as d88info --json --chains --map --disk=N reports it. When
// readable is false (no such disk, or its header can't be read) only index
// and readable are there; otherwise every key is.
export interface Report {
  index: number;
  readable: boolean;
  start?: number;         // its file offset
  size?: number;          // its size field
  nameBytes?: Uint8Array; // its name as stored, up to the first NUL
  name?: string;          // its name decoded from Shift_JIS, as DiskEntry's
  mediaType?: number;     // 0 to 255
  media?: Media;
  tracks?: number;        // the tracks present
  layout?: Layout;
  files?: ChainFile[];    // in file-number order: the same walk as the extraction
  shared?: SharedCluster[];
  map?: MapCell[];        // 156 cells, clusters 1 to 0x9C in order
  counts?: StateCount[];  // the clusters in each state, every state in the library's order
}

// A file exactly as d88extract writes it.
export interface ExtractedFile {
  number: number;
  name: string;           // "003"
  bytes: Uint8Array;
  end: ChainEndKind;
  message: string;        // d88extract's message where the chain breaks, as UTF-8 text ("" for end_mark)
  now: number;            // the message's two numbers: the cluster,
  next: number;           // and its link (0 for empty_cluster); both 0 for end_mark
}

// A file to put back.
export interface InsertFile {
  number: number;         // 1 to 0x26; any other is refused as no_file
  bytes: Uint8Array;
}

export interface Refused {
  number: number;         // the file; for a conflict, the first of the pair
  kind: RefusalKind;
}

// Files put back, as d88insert puts them.
export interface Inserted {
  status: InsertStatus;
  lines: string[];        // d88insert's lines, without its "d88insert: " prefix and its last
                          // "wrote" line: one per file (after a file's line, its warning
                          // when it reads as UTF-8 where the disk's file read as
                          // Shift_JIS), the files that change too, the
                          // conflicts; then "nothing written" (refused) or "WHY; nothing
                          // written" (failed)
  refusals: Refused[];    // every refusal, by number, then the conflicts; empty unless refused
  check?: CheckKind;      // failed: what reading the new image back found
  number?: number;        // failed: the file or the cluster the check names
  image?: Uint8Array;     // ok: the new image, as large as the old, every byte but those of
                          // the files put back as it was
}

// A patch made, as d88patch create makes it.
export interface Made {
  status: PatchStatus;    // 'failed' for a patch too large to be written
  edited: EditedKind;
  ips: IpsFault;          // 'none' unless the edited bytes are an .ips that doesn't apply to the image
  bps: BpsFault;          // 'none' unless they are a .bps that doesn't apply
  notImage: string;       // '' unless the edited image (made by such a patch or given) doesn't look like a
                          // D88 image: then what it is (a NotImageKind; a dump whose tracks are stored
                          // in any order is read, as d88patch reads it)
  fault: CreateFaultKind; // why no patch is made from the two disks; 'none' when one is, or when a
                          // whole-image patch doesn't apply
  lines: string[];        // d88patch create's lines, without its "d88patch: " prefix and its last "wrote"
                          // line: a line for each file and sector of the patch, or why none is made and
                          // "nothing written", or the one line of a whole-image patch that doesn't apply
                          // or of an edited image that is none
  files: number;          // the files the patch changes; 0 unless ok
  sectors: number;        // its sector records; 0 unless ok
  leftOut: number;        // sectors of no file's clusters that differ, left out
  patch?: Uint8Array;     // ok: the patch file (its body deflated here: only the deflated bytes and the
                          // CRC after them may differ from d88patch's)
}

// A patch applied, as d88patch apply applies it.
export interface Applied {
  status: PatchStatus;
  fault: PatchFault;      // why the bytes are no patch file read here; 'none' when they are one
  mismatch: MismatchKind; // why no disk takes the patch ('patched': it has it already); 'none' when one
                          // does, or the bytes are no patch
  number: number;         // the file the mismatch names; 0 for none
  disk: number;           // the disk that takes the patch; -1 for none
  lines: string[];        // d88patch apply's lines, without its "d88patch: " prefix and its last "wrote"
                          // line; "nothing written" (refused) or "WHY; nothing written" (failed) last, but
                          // for bytes that are no patch file: their one line
  check?: CheckKind;      // failed: what reading the new image back found
  image?: Uint8Array;     // ok: the new image, every byte but those the patch writes as it was
}

// One disk's facts in a collection, as d88info --format=jsonl gives them
// (the collection library's diskFacts). When readable is false (its header
// can't be read) only disk and readable are there; otherwise every key is.
export interface DiskFact {
  disk: number;           // its index
  readable: boolean;
  name?: string;          // its name decoded from Shift_JIS, as DiskEntry's
  nameBytes?: Uint8Array; // its name as stored, up to the first NUL
  media?: Media;
  size?: number;          // its size field
  layout?: Verdict;
  reason?: string;        // the verdict's reason, in the language set now: '' when it fits
  tracks?: number;        // the tracks present
  files?: number;         // chains that hold a file
  bytes?: number;         // those files' lengths, added
  broken?: number;        // chains that end without an end mark
  shared?: number;        // clusters that more than one file reaches
}

// What bytes of a collection hold: their disks' facts, or what they are instead.
export interface CollectionEntry {
  size: number;           // the bytes given
  notImage: string;       // '' when the bytes look like a D88 image, else what they are (a NotImageKind)
  problem: ProblemKind;   // 'not_image' when they are none, else 'none'
  archive: boolean;       // they are an archive a collection is read from (a zip, LHA, cab, 7z, tar, gzip, xz, bzip2:
                          // archiveKind), which d88info --format opens and the page opens at the top only
  reason: string;         // why they are no image, as d88info --format=jsonl words it ("a zip archive"),
                          // in the language set now; '' when they look like one
  disks: DiskFact[];      // in order; empty when they are no image (or an image of no disk)
}

// What the collection library decides of a zip's member, before it is read.
export interface Member {
  name: string;           // its name as UTF-8: by the entry's UTF-8 flag, its Unicode path field (0x7075)
                          // whose CRC-32 is the stored name's, or its stored bytes as Shift_JIS
  taken: boolean;         // it is read (problem 'none', reason '')
  problem: ProblemKind;   // 'unsafe_name', 'too_large' or 'ratio' when it is refused
  reason: string;         // the refusal's sentence, as d88info --format=jsonl words it, in the language set now
}

// A problem of an input of a collection, as d88info --format=jsonl gives it.
export interface ProblemLine {
  taken: boolean;         // nothing is wrong (problem 'none', reason '')
  problem: ProblemKind;
  reason: string;         // its sentence, in the language set now
}

// The padding a file's bytes end in, by the files library's rule
// (paddingLength): the trailing run of 00 and 1A bytes, in any mix.
export interface Padding {
  padding: number;        // its length in bytes (0 for none)
  values: number[];       // the bytes it is made of (00, 1A), each once, as they first come
}

// Every identifier of each kind, as the files library gives them.
export interface KindNames {
  verdict: Verdict[];
  gap: GapKind[];
  chainEnd: ChainEndKind[];
  state: ClusterState[];
  media: Media[];
  refusal: RefusalKind[];
  check: CheckKind[];
  notImage: NotImageKind[];
  bps: BpsFault[];
  ips: IpsFault[];
  patchFault: PatchFault[];
  createFault: CreateFaultKind[];
  mismatch: MismatchKind[];
  nameFault: NameFault[];
  problem: ProblemKind[];
}

// ---- The calls ----

export interface D88Module {
  // Holds a copy of bytes as the image, in place of any other.
  open(bytes: Uint8Array): Opened;

  // What open said of the image held, its words (notImageText) in the
  // language set now; without an image, ok false and no disk.
  opened(): Opened;

  // Releases the image and its memory.
  close(): Closed;

  // Every disk of the image, in order; empty without an image.
  disks(): DiskEntry[];

  // One disk's header, layout, chains and map.
  report(disk: number): Report;

  // Every file d88extract writes for that disk (--disk=N), in file-number
  // order; empty without such a disk.
  extract(disk: number): ExtractedFile[];

  // Puts files (distinct numbers) back into that disk in one pass: plans
  // them once with d88insert's rules, makes the new image, reads it back
  // with the extraction's walk and checks it (insertInMemory). The held
  // image is never changed. Without an image, or such a disk, every file is
  // refused.
  insert(disk: number, files: InsertFile[], allocate: boolean): Inserted;

  // Makes the patch from disk of the image held to editedDisk of edited: an
  // image, or an .ips or .bps of the whole image held, applied to its bytes
  // in memory first, as d88patch create takes one. Neither is changed.
  // editedName and originalName are the two files' names, as the lines
  // give them.
  makePatch(edited: Uint8Array, editedName: string, originalName: string, disk: number, editedDisk: number): Made;

  // Applies the patch file's bytes to the image held: to disk, or with -1
  // to the first disk whose files match the patch's sources; makes the new
  // image, reads it back and checks it, as d88patch apply does. The held
  // image is never changed. patchName is the patch file's name, as the
  // lines give it.
  applyPatch(patch: Uint8Array, patchName: string, disk: number): Applied;

  // The facts of every disk of bytes, as d88info --format=jsonl gives them
  // for one input; the image held is neither read nor changed.
  facts(bytes: Uint8Array): CollectionEntry;

  // Bytes held as Shift_JIS (code page 932: a file's text, a zip member's
  // name) as text, with the project's table (cp932ToUtf8): U+FFFD for a
  // byte or pair that is no character; every other byte, a zero and a
  // control byte included, as its character.
  cp932ToUtf8(bytes: Uint8Array): string;

  // The kind of archive or picture bytes start with, by its signature
  // alone (signatureKind: zip, LHA, gzip, PNG ...), whatever their size;
  // '' for bytes that start with none. A zip of edited files is one by this.
  signature(bytes: Uint8Array): string;

  // The padding bytes end in (a file's last sectors), as the files library
  // counts it; what comes before it is the file's content.
  padding(bytes: Uint8Array): Padding;

  // The order of a walk over paths (FOLDER/.../NAME): the indices of paths,
  // sorted as the collection library walks a directory (walkBefore: part
  // by part, each by its UTF-8 bytes; paths alike keep their order).
  walkOrder(paths: string[]): number[];

  // A zip's member, from its central directory record (its name's bytes
  // as stored, its general purpose flags, its extra field, the bytes stored
  // for it and its size): its name, and whether it is refused before it is
  // read, by the collection library's rules.
  member(name: Uint8Array, flags: number, extra: Uint8Array, stored: number, size: number): Member;

  // A member of a zip that can't be read on, detail saying why ("damaged",
  // "encrypted"): problem 'archive'.
  archiveFailed(detail: string): ProblemLine;

  // An input that couldn't be read, detail saying why: problem 'cant_read'.
  readFailed(detail: string): ProblemLine;

  // Whether a directory level levels below the folder given (its entries:
  // 1) is walked (taken), or is too deep ('too_deep').
  walkDepth(level: number): ProblemLine;

  // The paths of a zip's members, names (each a Member's name) in order: a
  // name an earlier member has already is followed by "~2", "~3", ...
  memberPaths(names: string[]): string[];

  // An archive that holds no file (none, or directories only): problem
  // 'empty'.
  emptyInput(): ProblemLine;

  // Whether a zip of archiveSize bytes is read no further: 'too_many' when
  // entries (the members so far, the next included) are past the most read,
  // 'too_much' when what its members inflated to so far is past the
  // archive's total; else 'none'. The line is the archive's.
  archiveStop(archiveSize: number, inflated: number, entries: number): ProblemLine;

  // The catalogue's message named id (its id in d88/english.def:
  // "NoneNamed", "GivenTwice"), filled with values ({1} the first); "" for
  // a name that is no message.
  say(id: string, values: Value[]): string;

  // The name of file number as the tools give it: three upper-case hex
  // digits ("01A" for 0x1A).
  fileName(number: number): string;

  // The file number a name says: exactly three hex digits of either case
  // naming 1 to 0x26; 0 for any other name (a path included: give its last part).
  fileNumber(name: string): number;

  // What the name of an edited file says (its own name, no directory), as
  // d88insert takes its files: the number, whether it was renamed, and the
  // sentences of it, naming the file as shown (a zip's path in it).
  editedName(name: string, shown: string): EditedName;

  // Every identifier the library gives each kind above, in its order: the
  // interface test checks that each union of this file names exactly them.
  names(): KindNames;

  // Sets the language of every sentence the module returns from then on,
  // by its name as the words library gives it (languageName): 'en' or 'ja'.
  // False, with the language unchanged, for a name it doesn't have.
  language(name: string): boolean;
}

export default function createD88Module(): Promise<D88Module>;
