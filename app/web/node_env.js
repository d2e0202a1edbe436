// The node build reads its environment (COLDCELLS_DATA_DIR, XDG_DATA_HOME, HOME) as the
// desktop build does; wasm sees only emscripten's own environment otherwise.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  for (var name in process.env) ENV[name] = process.env[name];
});
