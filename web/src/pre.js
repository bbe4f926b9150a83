// Runs inside the program's module before main: the save folder is an IndexedDB-backed
// folder, loaded before the game reads its save file.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  FS.mkdir('/save');
  FS.mount(IDBFS, {}, '/save');
  addRunDependency('hoopland-saves');
  FS.syncfs(true, function (err) {
    if (err) console.warn('hoopland: the saved progress could not be read: ' + err);
    removeRunDependency('hoopland-saves');
  });
});

// Copies the save folder to IndexedDB in one transaction; a flush asked for while one runs
// follows it, so the newest files always get there.
(function () {
  var running = false, again = false;
  Module['hooplandSaved'] = 0;
  Module['hooplandFlush'] = function () {
    if (running) { again = true; return; }
    running = true;
    FS.syncfs(false, function (err) {
      running = false;
      if (err) console.warn('hoopland: the progress could not be saved: ' + err);
      else Module['hooplandSaved']++;
      if (again) { again = false; Module['hooplandFlush'](); }
    });
  };
})();
