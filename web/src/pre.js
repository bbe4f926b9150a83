// Runs inside the program's module before main: the save folder is an IndexedDB-backed
// folder, loaded before the game reads its save file, and the tab asks for the save's lock.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  FS.mkdir('/save');
  FS.mount(IDBFS, {}, '/save');
  addRunDependency('hoopland-saves');
  FS.syncfs(true, function (err) {
    if (err) console.warn('hoopland: the saved progress could not be read: ' + err);
    removeRunDependency('hoopland-saves');
  });
  // One tab saves: the first to take the Web Lock keeps it for its lifetime. A reload's new
  // page may ask while the old one is still going away, so it waits a moment for the lock
  // before deciding another tab has it. Without Web Locks the tabs ask each other over a
  // BroadcastChannel; without either, one tab is assumed.
  var hasLocks = typeof navigator === 'object' && navigator.locks && navigator.locks.request;
  if (!hasLocks && typeof BroadcastChannel !== 'function') return;
  addRunDependency('hoopland-lock');
  var decided = false;
  var decide = function (state) {
    if (decided) return;
    decided = true;
    Module['hooplandSaveLock'] = state;
    if (state === 'elsewhere') console.warn('hoopland: the game is open in another tab; this tab does not save');
    removeRunDependency('hoopland-lock');
  };
  if (!hasLocks) { askOtherTabs(decide); return; }
  var stop = typeof AbortController === 'function' ? new AbortController() : null;
  var timer = setTimeout(function () { if (stop) stop.abort(); decide('elsewhere'); }, 2500);
  navigator.locks.request('hoopland-save', stop ? { signal: stop.signal } : {}, function () {
    clearTimeout(timer);
    if (decided) return undefined;  // granted after giving up: let it go at once
    decide('held');
    return new Promise(function () {});  // held until the page goes
  }).catch(function () { decide('elsewhere'); });
});

// The lock without Web Locks: a new tab asks "who saves?" on the channel and listens a moment.
// The tab that saves answers, and says when it goes (a reload's old page, a closed tab), so the
// reload's new page takes over. Two tabs asking at once: the one with the smaller number saves,
// and the one that decides first tells the other.
function askOtherTabs(decide) {
  var channel = new BroadcastChannel('hoopland-save');
  var me = Math.random();
  var holders = new Set(), askers = new Set(), held = false, deciding = true;
  channel.onmessage = function (e) {
    var m = e.data || {};
    if (m.type === 'who') {
      if (held) channel.postMessage({ type: 'here', id: me });
      else if (deciding) askers.add(m.id);
    } else if (m.type === 'here') {
      holders.add(m.id);
    } else if (m.type === 'gone') {
      holders.delete(m.id);
    }
  };
  channel.postMessage({ type: 'who', id: me });
  setTimeout(function () {
    deciding = false;
    var first = true;
    askers.forEach(function (id) { if (id < me) first = false; });
    held = holders.size === 0 && first;
    if (held) {
      // Told at once: a tab that asked while this one was still listening hears it too.
      channel.postMessage({ type: 'here', id: me });
      addEventListener('pagehide', function () { held = false; channel.postMessage({ type: 'gone', id: me }); });
    }
    decide(held ? 'held' : 'elsewhere');
  }, 500);
}

// Copies the save folder to IndexedDB in one transaction; a flush asked for while one runs
// follows it, so the newest files always get there. A tab without the save's lock never
// copies: its folder is older than the other tab's.
(function () {
  var running = false, again = false;
  Module['hooplandSaved'] = 0;
  Module['hooplandFlush'] = function () {
    if (Module['hooplandSaveLock'] === 'elsewhere') return;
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
