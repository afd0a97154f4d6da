// module-pre.js -- runs inside the module before it starts: the embedded
// WebAssembly is compiled from its bytes, never fetched (not even from its
// data: URL), so the page's policy can deny every connection.
Module['instantiateWasm'] = function (imports, receive) {
  WebAssembly.instantiate(tryParseAsDataURI(wasmBinaryFile), imports)
    .then(function (output) { receive(output.instance, output.module); });
  return {};
};
