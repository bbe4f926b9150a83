// The browser build in a real headless Chromium, driven through the DevTools protocol by the
// small client below: a phone-sized page with touch, the game starting, taps reaching it, the
// demo player running, the progress surviving a reload, and a start with the server stopped
// (from the service worker's cache). Usage: node browser_test.mjs BUILD_WEB_DIR
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { createReadStream, existsSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';

const dir = process.argv[2];
if (!dir || !existsSync(join(dir, 'index.html'))) { console.error('browser test: usage: browser_test.mjs BUILD_WEB_DIR'); process.exit(2); }
const log = (...a) => console.log('browser test:', ...a);
const figures = {};

// --- A static server for the build folder --------------------------------------------------------
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.json': 'application/json',
                '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.data': 'application/octet-stream' };
function serve() {
  const server = http.createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    let file = join(dir, path);
    if (existsSync(file) && statSync(file).isDirectory()) file = join(file, 'index.html');
    if (!file.startsWith(normalize(dir)) || !existsSync(file)) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'content-type': types[extname(file)] || 'application/octet-stream', 'content-length': statSync(file).size,
                         'cache-control': 'no-cache' });
    createReadStream(file).pipe(res);
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

// --- A minimal WebSocket client (text frames, as the DevTools protocol uses) ---------------------
function connect(wsUrl) {
  const u = new URL(wsUrl);
  const key = randomBytes(16).toString('base64');
  return new Promise((ok, fail) => {
    const req = http.request({ host: u.hostname, port: u.port, path: u.pathname,
                               headers: { Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Key': key, 'Sec-WebSocket-Version': '13' } });
    req.on('error', fail);
    req.on('upgrade', (_res, socket) => {
      let buf = Buffer.alloc(0);
      const ws = { onmessage: null, send(text) {
        const data = Buffer.from(text);
        const head = data.length < 126 ? Buffer.from([0x81, 0x80 | data.length])
          : data.length < 65536 ? Buffer.from([0x81, 0x80 | 126, data.length >> 8, data.length & 255])
          : (() => { const h = Buffer.alloc(10); h[0] = 0x81; h[1] = 0x80 | 127; h.writeBigUInt64BE(BigInt(data.length), 2); return h; })();
        const mask = randomBytes(4);
        const body = Buffer.from(data.map((b, i) => b ^ mask[i & 3]));
        socket.write(Buffer.concat([head, mask, body]));
      }, close() { socket.destroy(); } };
      let parts = [];
      socket.on('data', (chunk) => {
        buf = Buffer.concat([buf, chunk]);
        for (;;) {
          if (buf.length < 2) return;
          let len = buf[1] & 127, at = 2;
          if (len === 126) { if (buf.length < 4) return; len = buf.readUInt16BE(2); at = 4; }
          else if (len === 127) { if (buf.length < 10) return; len = Number(buf.readBigUInt64BE(2)); at = 10; }
          if (buf.length < at + len) return;
          const op = buf[0] & 15, fin = buf[0] & 128;
          const payload = buf.subarray(at, at + len);
          buf = buf.subarray(at + len);
          if (op === 8) { socket.destroy(); return; }
          if (op === 1 || op === 0) { parts.push(payload); if (fin) { const t = Buffer.concat(parts).toString(); parts = []; ws.onmessage && ws.onmessage(t); } }
        }
      });
      ok(ws);
    });
    req.end();
  });
}

// --- Chromium and a DevTools session ------------------------------------------------------------
const profile = mkdtempSync(join(tmpdir(), 'hoopland-chromium-'));
let chrome;
function startChromium() {
  const bin = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find(existsSync);
  if (!bin) throw new Error('no chromium installed (scripts/setup --web installs it)');
  chrome = spawn(bin, ['--headless=new', '--remote-debugging-port=0', `--user-data-dir=${profile}`, '--no-sandbox',
                       '--disable-gpu', '--no-first-run', '--no-default-browser-check', '--disable-dev-shm-usage',
                       '--disable-background-timer-throttling', '--disable-renderer-backgrounding', '--mute-audio',
                       '--autoplay-policy=no-user-gesture-required', 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'] });
  return new Promise((ok, fail) => {
    let err = '';
    const timer = setTimeout(() => fail(new Error('chromium did not start: ' + err.slice(-500))), 60000);
    chrome.stderr.on('data', (d) => {
      err += d;
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(err);
      if (m) { clearTimeout(timer); ok(m[1]); }
    });
    chrome.on('exit', (code) => fail(new Error('chromium exited with ' + code + ': ' + err.slice(-500))));
  });
}

let ws, nextId = 1;
const pending = new Map();
const listeners = [];
function send(method, params = {}, sessionId) {
  const id = nextId++;
  ws.send(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }));
  return new Promise((ok, fail) => pending.set(id, { ok, fail, method }));
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function evaluate(session, expression) {
  const r = await send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true }, session);
  if (r.exceptionDetails) throw new Error('page: ' + (r.exceptionDetails.exception?.description || r.exceptionDetails.text));
  return r.result.value;
}
async function waitFor(session, expression, what, seconds) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const v = await evaluate(session, expression).catch(() => undefined);
    if (v) return v;
    const failed = await evaluate(session, 'window.hooplandFailed || ""').catch(() => '');
    if (failed) throw new Error(`${what}: the page says "${failed}"`);
    if (Date.now() > end) throw new Error(`${what}: not within ${seconds} s`);
    await sleep(200);
  }
}

// Reads the save folder's files as the game sees them (after a flush to IndexedDB).
const readSave = `(() => { const out = {}; for (const f of Module.FS.readdir('/save')) { if (f === '.' || f === '..') continue;
  try { const st = Module.FS.stat('/save/' + f); if (Module.FS.isFile(st.mode)) out[f] = Module.FS.readFile('/save/' + f, { encoding: 'utf8' }); } catch (e) {} }
  return JSON.stringify(out); })()`;
const hideAndSave = `new Promise((ok) => { const before = Module.hooplandSaved; Module._hoopland_page_hidden(1);
  const t = setInterval(() => { if (Module.hooplandSaved > before) { clearInterval(t); Module._hoopland_page_hidden(0); ok(true); } }, 50); })`;

function progressOf(files) {
  // The best score and the stars, wherever the save file keeps them.
  const text = Object.values(files).join('\n');
  const num = (re) => { const m = re.exec(text); return m ? Number(m[1]) : null; };
  return { best: num(/"app_stats-highscore"\s*:\s*\{[^0-9-]*(-?[0-9.e+]+)/) ?? 0,
           stars: num(/"app_currencies-stars"\s*:\s*\{[^0-9-]*(-?[0-9.e+]+)/) };
}

let server;
async function main() {
  server = await serve();
  const base = `http://localhost:${server.address().port}/`;
  ws = await connect(await startChromium());
  ws.onmessage = (text) => {
    const m = JSON.parse(text);
    if (m.id && pending.has(m.id)) {
      const p = pending.get(m.id); pending.delete(m.id);
      m.error ? p.fail(new Error(p.method + ': ' + m.error.message)) : p.ok(m.result);
    } else if (m.method) for (const l of listeners) l(m);
  };
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId: s } = await send('Target.attachToTarget', { targetId, flatten: true });
  const consoleLines = [];
  listeners.push((m) => {
    if (m.sessionId !== s) return;
    if (m.method === 'Runtime.consoleAPICalled') consoleLines.push(m.params.args.map((a) => a.value ?? a.description).join(' '));
    if (m.method === 'Runtime.exceptionThrown') consoleLines.push('exception: ' + (m.params.exceptionDetails.exception?.description || ''));
  });
  await send('Runtime.enable', {}, s);
  await send('Page.enable', {}, s);
  await send('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 2, mobile: true }, s);
  await send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 }, s);

  // 1. The page loads and the game draws its first frames.
  const t0 = Date.now();
  await send('Page.navigate', { url: base + '?seed=7' }, s);
  await waitFor(s, 'window.hooplandStarted && Module._hoopland_frames() > 240', 'the game starting', 120);
  figures.homeMs = Date.now() - t0;
  figures.firstFrameMs = Math.round(await evaluate(s, 'window.hooplandStarted'));
  log(`home screen after ${figures.homeMs} ms`);
  if (process.env.HOOPLAND_WEB_TEST_SHOT) {  // a picture of the home screen, to look at
    const shot = await send('Page.captureScreenshot', { format: 'png' }, s);
    writeFileSync(process.env.HOOPLAND_WEB_TEST_SHOT, Buffer.from(shot.data, 'base64'));
  }

  // 2. Taps (touch) reach the game and it keeps running.
  const framesBefore = await evaluate(s, 'Module._hoopland_frames()');
  for (let i = 0; i < 6; i++) {
    for (const type of ['touchStart', 'touchEnd'])
      await send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x: 195, y: 600 }] }, s);
    await sleep(350);
  }
  await sleep(500);
  const framesAfter = await evaluate(s, 'Module._hoopland_frames()');
  if (!(framesAfter > framesBefore + 20)) throw new Error(`the game stopped after taps (${framesBefore} -> ${framesAfter} frames)`);

  // 3. The demo player plays; after hiding the page the best score is in the saved files.
  await send('Page.navigate', { url: base + '?autoplay=1&skill=' + (process.env.HOOPLAND_WEB_SKILL || '40') + '&seed=7' }, s);
  await waitFor(s, 'window.hooplandStarted && Module._hoopland_frames() > 10', 'the game starting again', 120);
  const playSeconds = Number(process.env.HOOPLAND_WEB_PLAY_SECONDS || 30);
  await sleep(playSeconds * 1000);
  figures.medianMs = await evaluate(s, `Module._hoopland_frame_stat(0, ${playSeconds * 60})`);
  figures.slowestMs = await evaluate(s, `Module._hoopland_frame_stat(1, ${playSeconds * 60})`);
  figures.frames = await evaluate(s, 'Module._hoopland_frames()');
  log(`autoplay ${playSeconds} s: ${figures.frames} frames, median ${figures.medianMs.toFixed(2)} ms, slowest ${figures.slowestMs.toFixed(2)} ms`);
  await waitFor(s, hideAndSave, 'saving on hide', 30);
  const savedFiles = JSON.parse(await evaluate(s, readSave));
  const saved = progressOf(savedFiles);
  if (process.env.HOOPLAND_WEB_TEST_VERBOSE) log('saved files: ' + JSON.stringify(savedFiles).slice(0, 3000));
  log(`saved progress: best ${saved.best}, stars ${saved.stars}`);
  // The first session's progress: the first-launch stars (a best score once a session is over).
  if (!(saved.stars > 0) || !('app_save.json' in savedFiles))
    throw new Error('no progress was saved on hiding the page: ' + JSON.stringify(saved));

  // 4. A reload keeps the best score and the stars.
  await send('Page.navigate', { url: base }, s);
  await waitFor(s, 'window.hooplandStarted && Module._hoopland_frames() > 10', 'the game after a reload', 120);
  const reloaded = progressOf(JSON.parse(await evaluate(s, readSave)));
  if (reloaded.best !== saved.best || reloaded.stars !== saved.stars)
    throw new Error(`the progress changed over a reload: ${JSON.stringify(saved)} -> ${JSON.stringify(reloaded)}`);

  // 5. With the server stopped the page still starts, from the service worker's cache.
  await waitFor(s, 'window.hooplandOfflineReady === true', 'the service worker', 60);
  await new Promise((ok) => { server.close(ok); server.closeAllConnections(); });
  await send('Page.navigate', { url: base }, s);
  await waitFor(s, 'window.hooplandStarted && Module._hoopland_frames() > 10', 'the game offline', 120);
  const offline = progressOf(JSON.parse(await evaluate(s, readSave)));
  if (offline.best !== saved.best) throw new Error('the progress is not there offline');
  log('offline start works');
  const errors = consoleLines.filter((l) => /exception|Aborted|error:/i.test(l));
  if (errors.length) throw new Error('the page logged errors:\n' + errors.join('\n'));
  console.log('browser test: passed ' + JSON.stringify(figures));
}

const watchdog = setTimeout(() => { console.error('browser test: took too long'); finish(1); }, 8 * 60 * 1000);
function finish(code) {
  clearTimeout(watchdog);
  try { ws && ws.close(); } catch {}
  if (chrome && chrome.exitCode === null) chrome.kill('SIGKILL');
  try { server && server.close(); } catch {}
  setTimeout(() => { rmSync(profile, { recursive: true, force: true }); process.exit(code); }, 300);
}
main().then(() => finish(0), (e) => { console.error('browser test: FAILED: ' + e.message); finish(1); });
