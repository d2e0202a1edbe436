// Runs before the program starts: mounts the stored settings' folder on IndexedDB and reads it
// in, so that main sees what the last visit saved. Module.syncStorage writes it back.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('coldcells-storage');
  FS.syncfs(true, function (error) {
    // Without IndexedDB (some private windows) the game still runs; it just forgets on reload.
    if (error) console.warn('coldcells: the stored settings cannot be read: ' + error);
    removeRunDependency('coldcells-storage');
  });
});

(function () {
  var writing = false;
  var again = false;
  // A save that comes while one is being written is written right after it.
  Module['syncStorage'] = function () {
    if (writing) {
      again = true;
      return;
    }
    writing = true;
    FS.syncfs(false, function (error) {
      writing = false;
      if (error) console.warn('coldcells: the stored settings cannot be written: ' + error);
      if (again) {
        again = false;
        Module['syncStorage']();
      }
    });
  };
  Module['storageIdle'] = function () {
    return !writing && !again;
  };
})();
