// pre.js -- the node build's glue, put ahead of the code emscripten generates
// for each tool (--pre-js): with it, `node d88extract.js ARGS` behaves as the
// native d88extract does, byte for byte. The files are reached through node
// itself (NODERAWFS), and standard output and standard error are fds 1 and 2,
// written with the bytes the tool gives, unchanged. What this file adds:
//
// - The module's code, the .wasm file beside this script, is read here, so
//   that the glue never fetches it (node's fetch takes no file path). Without
//   it, the script says so in one line and exits with status 1.
// - The program's name (argv[0], shown in a usage line) is the script's path
//   as node gives it, process.argv[1], as it is.
// - The environment is the process's own (the glue's default is one made up
//   for a web page: USER=web_user, LANG=C.UTF-8, ...).
// - isatty() tells the truth about fds 0 to 2 (the glue's default says they
//   are all terminals).
// - A name of more than 255 characters fails to open with ENAMETOOLONG, as
//   natively (the glue's default cuts it to 255 and opens another file).
// - A FIFO, a pipe or a socket can't seek: a seek on one fails with ESPIPE,
//   as it does natively (the glue's default pretends it moved), so that the
//   reader reads such an image whole.
// - A write into a pipe that no one reads (EPIPE) raises SIGPIPE as the
//   kernel does for a native program: node ignores SIGPIPE, so the glue looks
//   at what the program asked for with signal(): at its default, the process
//   ends by SIGPIPE; ignored, the write fails; with a handler, the handler
//   runs and the write fails.
//
// node also ignores SIGXFSZ: a write past a file-size limit fails with EFBIG,
// as for a native program that ignores it (d88extract does).

(function () {
  var wasm = __filename.replace(/\.js$/, '') + '.wasm';
  try {
    Module['wasmBinary'] = require('fs').readFileSync(wasm);
  } catch (e) {
    require('fs').writeSync(2, process.argv[1] + ": can't read " + wasm + ', which this script runs: ' +
                               (e.code || e.message) + '\n');
    process.exit(1);
  }
})();
Module['thisProgram'] = process.argv[1];

Module['preRun'] = (Module['preRun'] || []).concat(function () {
  var nodeFs = require('fs');
  var tty = require('tty');
  var kSigpipe = 13;
  var kSigDfl = 0;   // signal()'s SIG_DFL and SIG_IGN in this C library (where
  var kSigIgn = -2;  // 1 can be the address of a function)

  if (typeof ENV == 'object') {  // there when the program reads its environment
    ['USER', 'LOGNAME', 'PATH', 'PWD', 'HOME', 'LANG', '_'].forEach(function (name) {
      ENV[name] = undefined;  // made up unless the process has it
    });
    Object.keys(process.env).forEach(function (name) {
      ENV[name] = process.env[name];
    });
  }

  // The standard streams are made after this, when the runtime starts.
  var createStandardStreams = FS.createStandardStreams;
  FS.createStandardStreams = function () {
    createStandardStreams.apply(this, arguments);
    for (var fd = 0; fd <= 2; ++fd)
      FS.streams[fd].tty = tty.isatty(fd);
  };

  var open = FS.open;
  FS.open = function (path, flags, mode, suggestFD) {
    if (String(path).split('/').some(function (name) { return name.length > 255; }))
      throw new FS.ErrnoError(ERRNO_CODES.ENAMETOOLONG);
    var stream = open.apply(this, arguments);
    if (stream.nfd !== undefined && !stream.stream_ops) {
      var st = nodeFs.fstatSync(stream.nfd);
      if (st.isFIFO() || st.isSocket() || (st.isCharacterDevice() && tty.isatty(stream.nfd))) {
        stream.seekable = false;  // reads and writes then take no position
        stream.cantSeek = true;
      }
    }
    return stream;
  };

  var llseek = FS.llseek;
  FS.llseek = function (stream, offset, whence) {
    if (stream.cantSeek)
      throw new FS.ErrnoError(ERRNO_CODES.ESPIPE);
    return llseek.apply(this, arguments);
  };

  var write = FS.write;
  FS.write = function (stream) {
    try {
      return write.apply(this, arguments);
    } catch (e) {
      if (e instanceof FS.ErrnoError && e.errno === ERRNO_CODES.EPIPE)
        raiseBrokenPipe();
      throw e;
    }
  };

  // What signal(SIGPIPE, ...) asked for: kSigDfl, kSigIgn or a handler.
  function brokenPipeAction() {
    var top = stackSave();
    var action = stackAlloc(256);  // a struct sigaction; its handler comes first
    var handler = Module['_sigaction'](kSigpipe, 0, action) === 0 ? HEAP32[action >> 2] : kSigDfl;
    stackRestore(top);
    return handler;
  }

  function raiseBrokenPipe() {
    var handler = brokenPipeAction();
    if (handler === kSigIgn)
      return;
    if (handler !== kSigDfl) {
      Module['_raise'](kSigpipe);
      return;
    }
    // At its default: node's own ignoring is undone (a listener added and
    // taken away leaves the signal at its default), and the process ends by it.
    var nothing = function () {};
    process.on('SIGPIPE', nothing);
    process.removeListener('SIGPIPE', nothing);
    process.kill(process.pid, 'SIGPIPE');
  }
});
