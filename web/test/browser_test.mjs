// The browser build in a real headless Chromium, driven through the DevTools protocol by the
// small client below: a phone-sized page with touch, a seeded frame drawn as the desktop draws
// it, taps playing a game that scores, the demo player running, the progress surviving a
// reload, and a start with the server stopped (from the service worker's cache).
// Usage: node browser_test.mjs BUILD_WEB_DIR [--desktop PATH_OF_HOOPLAND]
// Without --desktop the comparison with the desktop's frame is left out (and said so).
import { spawn, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { createReadStream, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { deflateSync } from 'node:zlib';
import { compare, decodePng } from './png.mjs';

const args = process.argv.slice(2);
const dir = args[0] && resolve(args[0]);
const desktopAt = args.indexOf('--desktop');
const desktop = desktopAt > 0 ? args[desktopAt + 1] : null;
if (!dir || !existsSync(join(dir, 'index.html')) || (desktopAt > 0 && !desktop)) {
  console.error('browser test: usage: browser_test.mjs BUILD_WEB_DIR [--desktop PATH_OF_HOOPLAND]' +
                (dir ? ` (no index.html in ${dir}: run scripts/web first)` : ''));
  process.exit(2);
}
if (desktop && !existsSync(desktop)) { console.error(`browser test: no desktop program at ${desktop}`); process.exit(2); }
const log = (...a) => console.log('browser test:', ...a);
const figures = {};

// --- A static server for the build folder --------------------------------------------------------
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.json': 'application/json',
                '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.data': 'application/octet-stream' };
function serve() {
  const server = http.createServer((req, res) => {
    if (req.url.startsWith('/fetch-test/')) { fetchTestAnswer(req, res); return; }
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

// Answers of the page's download check (?fetchtest=1): a small JSON, bodies over the page's
// 1024-byte cap (declared, and streamed without a length), one that never comes in time, a 404.
function fetchTestAnswer(req, res) {
  const name = new URL(req.url, 'http://x').pathname.slice('/fetch-test/'.length);
  const json = { 'small.json': '{"hello":"browser"}', 'config.json': '{"greeting":"hello from the server","rounds":3}' };
  if (json[name]) {
    res.writeHead(200, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(json[name]), 'cache-control': 'no-store' });
    res.end(json[name]);
  } else if (name === 'big.bin') {
    // Only the first 512 of the 4096 bytes told come: the page must fail on the length alone,
    // not wait for a body that never ends.
    res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': 4096 });
    res.write(Buffer.alloc(512, 7));
  } else if (name === 'stream.bin') {
    res.writeHead(200, { 'content-type': 'application/octet-stream' });  // chunked: no length told
    let left = 64;
    const more = () => { if (res.destroyed) return; if (left-- <= 0) { res.end(); return; } res.write(Buffer.alloc(1024, 7)); setTimeout(more, 5); };
    more();
  } else if (name === 'slow') {
    const timer = setTimeout(() => { res.writeHead(200); res.end('{}'); }, 5000);
    res.on('close', () => clearTimeout(timer));
  } else {
    res.writeHead(404, { 'content-type': 'text/plain' });
    res.end('not here');
  }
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
const scratch = mkdtempSync(join(tmpdir(), 'hoopland-browser-test-'));
const profile = join(scratch, 'profile');  // a new, empty browser profile for every run
mkdirSync(profile);
let chrome;
function startChromium() {
  const bin = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find(existsSync);
  if (!bin) throw new Error('no chromium installed (scripts/setup --web installs it)');
  // Nothing but the local server: no updates, no sync, no background requests of the browser's own.
  const flags = ['--headless=new', '--remote-debugging-port=0', `--user-data-dir=${profile}`,
                 '--disable-gpu', '--disable-quic', '--no-first-run', '--no-default-browser-check',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 '--disable-dev-shm-usage', '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
                 '--mute-audio', '--autoplay-policy=no-user-gesture-required'];
  // The browser's sandbox cannot run as root.
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  chrome = spawn(bin, [...flags, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'] });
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

const SEED = 7;
const SHOT_FRAME = 600;      // well after the home screen came in
const MAX_MEAN_DIFF = 1.5;   // of 255, over the colour channels
const MAX_FAR_SHARE = 0.01;  // pixels off by more than 48 in a channel
// Scripted taps: one at TAP_START starts a game from the home screen, then TAP_COUNT more from
// TAP_START + first, every gap frames. With seed 7 in the page's 591x1280 the desktop scores with
// each of these (`--seed 7 --size 591x1280 --taps` at the frames / 60 s), the page today with
// the first.
const TAP_START = 620, TAP_COUNT = 20;
const TAP_RHYTHMS = [[50, 30], [60, 42], [40, 44], [50, 44], [60, 36], [60, 20]];
const STEPS = 4;  // fixed frames to each of the page's animation frames: a fast forward

// Writes RGBA pixels as a PNG, to look at a frame that failed.
function encodePng({ width, height, rgba }) {
  const crc = (buf) => { let c = ~0; for (const b of buf) { c ^= b; for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1; } return ~c >>> 0; };
  const chunk = (type, data) => { const body = Buffer.concat([Buffer.from(type), data]), out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0); body.copy(out, 4); out.writeUInt32BE(crc(body), body.length + 4); return out; };
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) rgba.copy(rows, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  const head = Buffer.alloc(13); head.writeUInt32BE(width, 0); head.writeUInt32BE(height, 4); head[8] = 8; head[9] = 6;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', head), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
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
  pageSession = s;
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

  // 1. The page loads (the first visit, from the server) and the home screen comes in.
  const t0 = Date.now();
  await send('Page.navigate', { url: `${base}?seed=${SEED}` }, s);
  await waitFor(s, 'window.hooplandStarted && Module._hoopland_started_ms() > 0', 'the home screen', 180);
  figures.homeMs = Math.round(await evaluate(s, 'Module._hoopland_started_ms()'));
  figures.firstFrameMs = Math.round(await evaluate(s, 'window.hooplandStarted'));
  log(`first frame ${figures.firstFrameMs} ms, home screen ${figures.homeMs} ms after navigation (wall ${Date.now() - t0} ms)`);

  // 1b. Downloads and the remote configuration go through the browser's fetch, with their caps.
  await send('Page.navigate', { url: `${base}?fetchtest=1` }, s);
  const fetched = await waitFor(s, 'window.hooplandFetchTest', 'the download check', 60);
  const expect = {
    small: /^ok 200 \{"hello":"browser"\}$/, declaredOverCap: /larger than 1024 bytes/, streamedOverCap: /larger than 1024 bytes/,
    slow: /within 300 ms/, missing: /^error HTTP 404 from .*\/fetch-test\/missing\?\*\*\*$/, otherScheme: /only http and https/,
    remoteConfig: /^ok hello from the server$/,
  };
  for (const [name, rule] of Object.entries(expect))
    if (!rule.test(fetched[name] ?? '')) throw new Error(`download check '${name}': ${JSON.stringify(fetched[name])} does not match ${rule}`);
  if (fetched.cancelledRan !== false) throw new Error('a cancelled download still completed');
  if (JSON.stringify(fetched).includes('secret')) throw new Error('a link\'s query reached the messages: ' + JSON.stringify(fetched));
  log('downloads: ' + JSON.stringify(fetched));

  // 2. The seeded frame is the desktop's, nearly: the same rasterizer, another compiler. Frames
  //    step 1/60 s, as a headless desktop run does, and the game holds still at that frame.
  const heldPage = `${base}?seed=${SEED}&fixeddt=1&steps=${STEPS}&stopat=${SHOT_FRAME}`;
  await send('Page.navigate', { url: heldPage }, s);
  await waitFor(s, `Module._hoopland_frames() >= ${SHOT_FRAME}`, `frame ${SHOT_FRAME}`, 180);
  const shot = await evaluate(s, `(() => { const c = Module.canvas, d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let bin = ''; for (let i = 0; i < d.length; i += 0x8000) bin += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return { width: c.width, height: c.height, frames: Module._hoopland_frames(), rgba: btoa(bin) }; })()`);
  if (shot.frames !== SHOT_FRAME) throw new Error(`the page went on past frame ${SHOT_FRAME} (at ${shot.frames}): ?stopat is not kept`);
  const page = { width: shot.width, height: shot.height, rgba: Buffer.from(shot.rgba, 'base64') };
  if (process.env.HOOPLAND_WEB_TEST_SHOT) writeFileSync(process.env.HOOPLAND_WEB_TEST_SHOT, encodePng(page));
  if (desktop) {
    const png = join(scratch, 'desktop.png'), save = join(scratch, 'desktop-save');
    mkdirSync(save);
    const run = spawnSync(desktop, ['--headless', '--seed', String(SEED), '--size', `${page.width}x${page.height}`,
                                    '--frames', String(SHOT_FRAME), '--screenshot', `${png}@${SHOT_FRAME}`, '--save-dir', save,
                                    '--log-level', 'warning'],
                          { env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' }, encoding: 'utf8',
                            timeout: 600000 });
    if (run.status !== 0 || !existsSync(png))
      throw new Error(`the desktop program did not draw frame ${SHOT_FRAME} (status ${run.status}${run.error ? ', ' + run.error.message : ''}): ${(run.stderr || '').slice(-1500)}`);
    const d = compare(page, decodePng(readFileSync(png)));
    figures.shotMeanDiff = Number(d.mean.toFixed(3));
    figures.shotFarShare = Number(d.farShare.toFixed(5));
    log(`frame ${SHOT_FRAME} (${page.width}x${page.height}) against the desktop's: mean difference ${d.mean.toFixed(3)} of 255, ` +
        `${(d.farShare * 100).toFixed(3)} % of pixels far off`);
    // The home screen animates: a frame or two apart already differs by about 3 on average.
    if (!(d.mean <= MAX_MEAN_DIFF && d.farShare <= MAX_FAR_SHARE)) {
      const keep = join(tmpdir(), 'hoopland-browser-frame.png');
      writeFileSync(keep, encodePng(page));
      throw new Error(`the page's frame ${SHOT_FRAME} is not the desktop's: mean difference ${d.mean.toFixed(3)} ` +
                      `(at most ${MAX_MEAN_DIFF}), ${(d.farShare * 100).toFixed(3)} % of pixels far off (at most ` +
                      `${MAX_FAR_SHARE * 100} %); the page's frame is in ${keep}`);
    }
  } else {
    log('no --desktop program given: the comparison with the desktop\'s frame is left out');
  }

  // 3. Touch taps play a game and score: taps between exact frames (the page holds still at
  //    each), as the desktop's scripted run `--taps` makes them, in the middle of the screen.
  //    The first rhythm scores in today's play; the others are there so that a change of the
  //    play's tuning does not need new frames at once.
  const tap = async (x, y) => {
    await send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] }, s);
    await send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }, s);
  };
  const runUntil = async (frame) => {
    await evaluate(s, `Module._hoopland_run_until(${frame})`);
    await waitFor(s, `Module._hoopland_frames() >= ${frame}`, `frame ${frame}`, 120);
    const at = await evaluate(s, 'Module._hoopland_frames()');
    if (at !== frame) throw new Error(`the page went on to frame ${at}, past ${frame}`);
  };
  const score = () => evaluate(s, 'Module._hoopland_score()');
  const { w, h } = await evaluate(s, '(() => { const r = Module.canvas.getBoundingClientRect(); return { w: r.width, h: r.height }; })()');
  let best = -1, tried = 0;
  for (const [first, gap] of TAP_RHYTHMS) {
    if (tried++ > 0) {
      await send('Page.navigate', { url: heldPage }, s);
      await waitFor(s, 'window.hooplandStarted && Module._hoopland_frames() > 0', 'the held page again', 180);
    }
    const frames = [TAP_START, ...Array.from({ length: TAP_COUNT }, (_, i) => TAP_START + first + gap * i)];
    let got = -1;
    for (const f of frames) {
      await runUntil(f);
      got = Math.max(got, await score());
      await tap(w / 2, h / 2);
    }
    for (let f = frames.at(-1) + 60; f <= frames.at(-1) + 240; f += 60) {
      await runUntil(f);
      got = Math.max(got, await score());
    }
    log(`taps at frame ${TAP_START}, then every ${gap} from ${TAP_START + first}: ` +
        (got < 0 ? 'no game started' : `score ${got}`));
    best = Math.max(best, got);
    if (best > 0) break;
  }
  if (best < 0) throw new Error(`no game started on taps (the first on "TAP TO PLAY" at frame ${TAP_START})`);
  if (!(best > 0))
    throw new Error(`the score did not move in any of ${TAP_RHYTHMS.length} games of scripted taps. The taps ` +
                    'are timed for the play as it is: if its physics or tuning changed on purpose, find frames that score ' +
                    'with `hoopland --headless --no-draw --seed 7 --size 591x1280 --frames 1500 --taps T1,T2,... --record FILE` ' +
                    '(its "state FRAME HASH SCORE" lines) and put them in TAP_RHYTHMS');
  figures.tapScore = best;
  figures.tapGames = tried;
  await evaluate(s, 'Module._hoopland_run_until(0)');

  // 4. The demo player plays; after hiding the page the best score is in the saved files.
  await send('Page.navigate', { url: base + '?autoplay=1&skill=' + (process.env.HOOPLAND_WEB_SKILL || '300') + '&seed=7' }, s);
  await waitFor(s, 'window.hooplandStarted && Module._hoopland_frames() > 10', 'the game starting again', 120);
  const playSeconds = Number(process.env.HOOPLAND_WEB_PLAY_SECONDS || 30);
  await sleep(playSeconds * 1000);
  figures.medianMs = await evaluate(s, `Module._hoopland_frame_stat(0, ${playSeconds * 60})`);
  figures.slowestMs = await evaluate(s, `Module._hoopland_frame_stat(1, ${playSeconds * 60})`);
  figures.frames = await evaluate(s, 'Module._hoopland_frames()');
  log(`autoplay ${playSeconds} s: ${figures.frames} frames, median ${figures.medianMs.toFixed(2)} ms, slowest ${figures.slowestMs.toFixed(2)} ms`);
  // A game of the demo player over (a clumsy one by default, so it ends soon) sets the best score.
  await waitFor(s, `!['', '0x0p+0'].includes(/highscore=([-0-9a-fx.p+]+)/.exec(Module.ccall('hoopland_state', 'string'))?.[1] ?? '')`,
                'a game of the demo player ending', 240);
  await waitFor(s, hideAndSave, 'saving on hide', 30);
  const savedFiles = JSON.parse(await evaluate(s, readSave));
  const saved = progressOf(savedFiles);
  if (process.env.HOOPLAND_WEB_TEST_VERBOSE) log('saved files: ' + JSON.stringify(savedFiles).slice(0, 3000));
  log(`saved progress: best ${saved.best}, stars ${saved.stars}`);
  // The first sessions' progress: the first-launch stars and the demo player's best score.
  if (!(saved.stars > 0) || !(saved.best > 0) || !('app_save.json' in savedFiles))
    throw new Error('no progress was saved on hiding the page: ' + JSON.stringify(saved));

  // 5. A reload keeps the best score and the stars.
  await send('Page.navigate', { url: base }, s);
  await waitFor(s, 'window.hooplandStarted && Module._hoopland_frames() > 10', 'the game after a reload', 120);
  const reloaded = progressOf(JSON.parse(await evaluate(s, readSave)));
  if (reloaded.best !== saved.best || reloaded.stars !== saved.stars)
    throw new Error(`the progress changed over a reload: ${JSON.stringify(saved)} -> ${JSON.stringify(reloaded)}`);

  // 6. With the server stopped the page still starts, from the service worker's cache.
  await waitFor(s, 'window.hooplandOfflineReady === true', 'the service worker', 60);
  await new Promise((ok) => { server.close(ok); server.closeAllConnections(); });
  await send('Page.navigate', { url: base }, s);
  await waitFor(s, 'window.hooplandStarted && Module._hoopland_frames() > 10', 'the game offline', 120);
  const offline = progressOf(JSON.parse(await evaluate(s, readSave)));
  if (offline.best !== saved.best || offline.stars !== saved.stars)
    throw new Error(`the progress is not there offline: ${JSON.stringify(saved)} -> ${JSON.stringify(offline)}`);
  log('offline start works');
  const errors = consoleLines.filter((l) => /exception|Aborted|error:/i.test(l));
  if (errors.length) throw new Error('the page logged errors:\n' + errors.join('\n'));
  console.log('browser test: passed ' + JSON.stringify(figures));
}

// Generous for a slow two-core machine; every wait above has its own, shorter bound.
const watchdog = setTimeout(() => { console.error('browser test: FAILED: took more than 20 minutes'); finish(1); }, 20 * 60 * 1000);
function finish(code) {
  clearTimeout(watchdog);
  try { ws && ws.close(); } catch {}
  if (chrome && chrome.exitCode === null) chrome.kill('SIGKILL');
  try { server && server.close(); } catch {}
  setTimeout(() => { rmSync(scratch, { recursive: true, force: true }); process.exit(code); }, 300);
}
let pageSession = null;
main().then(() => finish(0), async (e) => {
  console.error('browser test: FAILED: ' + e.message);
  // What the page showed, to look at.
  if (pageSession) {
    const keep = join(tmpdir(), 'hoopland-browser-failed.png');
    const shot = await Promise.race([send('Page.captureScreenshot', { format: 'png' }, pageSession).catch(() => null), sleep(10000)]);
    if (shot && shot.data) { writeFileSync(keep, Buffer.from(shot.data, 'base64')); console.error(`browser test: the page at that moment: ${keep}`); }
  }
  finish(1);
});
