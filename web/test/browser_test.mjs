// The browser build in a real headless Chromium, driven through the DevTools protocol by the
// small client below: a phone-sized page with touch, a seeded frame drawn as the desktop draws
// it, taps playing a game that scores, the demo player running, the progress surviving a
// reload, and a start with the server stopped (from the service worker's cache).
// Usage: node browser_test.mjs BUILD_WEB_DIR [--desktop PATH_OF_HOOPLAND]
// Without --desktop the comparison with the desktop's frame is left out (and said so).
import { spawn, spawnSync } from 'node:child_process';
import { createReadStream, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';
import { connect } from './cdp.mjs';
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

// Files the test hands the page (a desktop program's replay), by name under /fetch-test/.
const served = {};

// Answers of the page's download check (?fetchtest=1): a small JSON, bodies over the page's
// 1024-byte cap (declared, and streamed without a length), one that never comes in time, a 404.
function fetchTestAnswer(req, res) {
  const name = new URL(req.url, 'http://x').pathname.slice('/fetch-test/'.length);
  const json = { 'small.json': '{"hello":"browser"}', 'config.json': '{"greeting":"hello from the server","rounds":3}' };
  if (json[name]) {
    res.writeHead(200, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(json[name]), 'cache-control': 'no-store' });
    res.end(json[name]);
  } else if (served[name]) {
    res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': served[name].length, 'cache-control': 'no-store' });
    res.end(served[name]);
  } else if (name === 'echo' && req.method === 'POST') {
    // What arrived, for the page to hand back: the method, the headers a run carries, the body.
    const parts = [];
    req.on('data', (c) => parts.push(c));
    req.on('end', () => {
      const echo = JSON.stringify({ type: req.headers['content-type'], signature: req.headers['x-hoopland-signature'],
                                    name: req.headers['x-hoopland-name'], body: Buffer.concat(parts).toString('hex') });
      res.writeHead(202, { 'content-type': 'application/json', 'cache-control': 'no-store' });
      res.end(echo);
    });
  } else if (name === 'refuse') {
    res.writeHead(401, { 'content-type': 'application/json' });
    res.end('{"error":"bad_signature"}');
  } else if (name === 'moved') {
    res.writeHead(307, { location: '/fetch-test/echo' });
    res.end();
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
                 // The browser's own autoplay rule holds: sound may start only in a user activation.
                 '--mute-audio'];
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

function progressOf(files) {
  // The best score and the stars, wherever the save file keeps them.
  const text = Object.values(files).join('\n');
  const num = (re) => { const m = re.exec(text); return m ? Number(m[1]) : null; };
  return { best: num(/"app_stats-highscore"\s*:\s*\{[^0-9-]*(-?[0-9.e+]+)/) ?? 0,
           stars: num(/"app_currencies-stars"\s*:\s*\{[^0-9-]*(-?[0-9.e+]+)/),
           games: num(/"app_stats-games_played"\s*:\s*\{[^0-9-]*(-?[0-9.e+]+)/) ?? 0 };
}

const SEED = 7;
const SHOT_FRAME = 600;      // well after the home screen came in
const MAX_MEAN_DIFF = 1.5;   // of 255, over the colour channels
const MAX_FAR_SHARE = 0.01;  // pixels off by more than 48 in a channel
// Scripted taps: one at TAP_START starts a game from the home screen, then TAP_COUNT more from
// TAP_START + first, every gap frames. With seed 7 in the page's 591x1280 the desktop, its taps
// landing on the same frames (`--seed 7 --size 591x1280 --taps` at (F - 0.5) / 60 s, see 3d),
// scores 1, 4, 3, 4, 1 and 0 with these by frame 2000; the page plays the first as it does.
const TAP_START = 620, TAP_COUNT = 20;
const TAP_RHYTHMS = [[50, 30], [60, 42], [40, 44], [50, 44], [60, 36], [60, 20]];
const STEPS = 4;  // fixed frames to each of the page's animation frames: a fast forward

// The parts of a replay file the test compares: its size, frames and inputs (numbers in C's %a).
function readReplay(text) {
  const num = (t) => {
    const m = /^(-?)0x([0-9a-f]+)(?:\.([0-9a-f]*))?p([+-]\d+)$/i.exec(t);
    if (!m) return Number(t);
    const frac = m[3] || '';
    const mant = parseInt(m[2] + frac, 16) / 16 ** frac.length;
    return (m[1] ? -1 : 1) * mant * 2 ** Number(m[4]);
  };
  const run = { events: [] };
  for (const line of text.split('\n')) {
    const f = line.split(' ');
    if (f[0] === 'size') { run.width = Number(f[1]); run.height = Number(f[2]); }
    else if (f[0] === 'frames') run.frames = Number(f[1]);
    else if (f[0] === 'e') run.events.push({ frame: Number(f[1]), kind: f[2], id: Number(f[3]), x: num(f[4]), y: num(f[5]) });
  }
  return run;
}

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

// The download: each of the program's files raw, gzip and brotli (the build's own copies).
function downloadSizes() {
  const out = {};
  let total = 0;
  for (const f of readdirSync(dir)) {
    const m = /^hoopland\.[0-9a-f]{16}\.(js|wasm|data)$/.exec(f);
    if (!m) continue;
    const size = (suffix) => (existsSync(join(dir, f + suffix)) ? statSync(join(dir, f + suffix)).size : null);
    out[m[1]] = { raw: size(''), gzip: size('.gz'), brotli: size('.br') };
    total += out[m[1]].brotli ?? out[m[1]].raw;
  }
  if (Object.keys(out).length !== 3) throw new Error('the build has not one each of hoopland.HASH.js, .wasm and .data: ' + readdirSync(dir).join(' '));
  out.brotliTotal = total;
  return out;
}

// scripts/web --serve's server: precompressed files to a browser that takes them, hashed files
// immutable, the page and the service worker revalidated; a bad port is a message, not a trace.
async function checkServeTool() {
  const tool = join(dirname(fileURLToPath(import.meta.url)), '..', 'tools', 'serve.py');
  const bad = spawnSync('python3', [tool, dir, 'abc'], { encoding: 'utf8' });
  if (bad.status === 0 || /Traceback/.test(bad.stderr) || !/port 'abc'/.test(bad.stderr))
    throw new Error(`serve.py with port 'abc': status ${bad.status}, ${JSON.stringify(bad.stderr)}`);
  const port = await new Promise((ok) => { const t = http.createServer(); t.listen(0, '127.0.0.1', () => { const p = t.address().port; t.close(() => ok(p)); }); });
  const child = spawn('python3', [tool, dir, String(port)], { stdio: ['ignore', 'pipe', 'pipe'] });
  try {
    await new Promise((ok, fail) => {
      const timer = setTimeout(() => fail(new Error('serve.py did not start')), 20000);
      child.stdout.on('data', (d) => { if (/serving/.test(String(d))) { clearTimeout(timer); ok(); } });
      child.on('exit', (code) => fail(new Error('serve.py exited with ' + code)));
    });
    const get = (path, encoding) => new Promise((ok, fail) => {
      http.get({ host: '127.0.0.1', port, path, headers: encoding ? { 'accept-encoding': encoding } : {} }, (res) => {
        const chunks = []; res.on('data', (c) => chunks.push(c));
        res.on('end', () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      }).on('error', fail);
    });
    const wasm = readdirSync(dir).find((f) => /^hoopland\.[0-9a-f]{16}\.wasm$/.test(f));
    const expectations = [
      ['/', 'gzip, deflate, br', 'no-cache', 'br'],
      ['/sw.js', 'gzip', 'no-cache', 'gzip'],
      [`/${wasm}`, 'gzip, deflate, br', 'public, max-age=31536000, immutable', 'br'],
      [`/${wasm}`, 'gzip', 'public, max-age=31536000, immutable', 'gzip'],
      [`/${wasm}`, '', 'public, max-age=31536000, immutable', undefined],
    ];
    for (const [path, enc, cache, coding] of expectations) {
      const r = await get(path, enc);
      if (r.status !== 200 || r.headers['cache-control'] !== cache || r.headers['content-encoding'] !== coding)
        throw new Error(`serve.py ${path} (accepting '${enc}'): ${r.status}, cache-control '${r.headers['cache-control']}', ` +
                        `encoding '${r.headers['content-encoding']}'; wanted '${cache}', '${coding}'`);
      if (path === `/${wasm}` && !coding && !r.body.equals(readFileSync(join(dir, wasm)))) throw new Error('serve.py sent another wasm');
    }
    for (const path of ['/../etc/passwd', `/${wasm}.br`, '/missing.js'])
      if ((await get(path, '')).status !== 404) throw new Error(`serve.py answered ${path}`);
  } finally {
    child.kill();
  }
}

// The leaderboard service beside the desktop program (build/release/hoopland_server), on a free
// port with a database of its own; null when there is none.
let board = null;
async function startBoard() {
  const bin = desktop && join(dirname(desktop), 'hoopland_server');
  if (!bin || !existsSync(bin)) return null;
  const data = join(scratch, 'board-data');
  const child = spawn(bin, ['--port', '0', '--data', data, '--game', desktop], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  const url = await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error('the leaderboard service did not start: ' + out.slice(-500))), 30000);
    const take = (d) => { out += d; const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out); if (m) { clearTimeout(timer); ok(m[1]); } };
    child.stdout.on('data', take);
    child.stderr.on('data', take);
    child.on('exit', (code) => fail(new Error(`the leaderboard service exited with ${code}: ${out.slice(-500)}`)));
  });
  return { child, url };
}
const getJson = (url) => new Promise((ok, fail) => {
  http.get(url, (res) => {
    const chunks = []; res.on('data', (c) => chunks.push(c));
    res.on('end', () => { try { ok({ status: res.statusCode, body: JSON.parse(Buffer.concat(chunks).toString() || 'null') }); } catch (e) { fail(e); } });
  }).on('error', fail);
});

let server;
async function main() {
  figures.download = downloadSizes();
  log('download (bytes): ' + JSON.stringify(figures.download));
  await checkServeTool();
  log('scripts/web --serve: compressed copies, immutable hashed files, no-cache for the page');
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
  // A tab of its own: a phone viewport with touch; what its console says is kept.
  const consoleLines = consoleLinesSeen;
  const openTab = async () => {
    const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
    listeners.push((m) => {
      if (m.sessionId !== sessionId) return;
      if (m.method === 'Runtime.consoleAPICalled')
        consoleLines.push({ type: m.params.type, text: m.params.args.map((a) => a.value ?? a.description).join(' ') });
      if (m.method === 'Runtime.exceptionThrown')
        consoleLines.push({ type: 'exception', text: 'exception: ' + (m.params.exceptionDetails.exception?.description || '') });
    });
    await send('Runtime.enable', {}, sessionId);
    await send('Page.enable', {}, sessionId);
    await send('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 2, mobile: true }, sessionId);
    await send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 }, sessionId);
    return { targetId, session: sessionId };
  };
  let tab = await openTab();
  let s = tab.session;
  pageSession = s;

  // 1. The page loads (the first visit, from the server) and the home screen comes in.
  const t0 = Date.now();
  await send('Page.navigate', { url: `${base}?seed=${SEED}` }, s);
  await waitFor(s, 'window.hooplandStarted && Module._hoopland_started_ms() > 0', 'the home screen', 180);
  figures.homeMs = Math.round(await evaluate(s, 'Module._hoopland_started_ms()'));
  figures.firstFrameMs = Math.round(await evaluate(s, 'window.hooplandStarted'));
  log(`first frame ${figures.firstFrameMs} ms, home screen ${figures.homeMs} ms after navigation (wall ${Date.now() - t0} ms)`);
  // The page's math functions give the desktop's bits (the same digest the desktop's unit test checks).
  figures.mathDigest = await evaluate(s, "Module.ccall('hoopland_libm_digest', 'string')");
  if (!/^ok /.test(figures.mathDigest)) throw new Error(`the page's math functions differ from the desktop's: ${figures.mathDigest}`);

  // 1b. Downloads and the remote configuration go through the browser's fetch, with their caps.
  await send('Page.navigate', { url: `${base}?fetchtest=1` }, s);
  const fetched = await waitFor(s, 'window.hooplandFetchTest', 'the download check', 60);
  const expect = {
    small: /^ok 200 \{"hello":"browser"\}$/, declaredOverCap: /larger than 1024 bytes/, streamedOverCap: /larger than 1024 bytes/,
    slow: /within 300 ms/, missing: /^error HTTP 404 from .*\/fetch-test\/missing\?\*\*\*$/, otherScheme: /only http and https/,
    remoteConfig: /^ok hello from the server$/,
    post: /^ok 202 \{"type":"application\/octet-stream","signature":"0123abcd","name":"Page Player","body":"72756e0001ff"\}$/,
    postRefused: /^error HTTP 401 from .*\/fetch-test\/refuse: \{"error":"bad_signature"\}$/,
    postRedirected: /^error POST .*\/fetch-test\/moved failed: a redirect, which a POST does not follow$/,
  };
  for (const [name, rule] of Object.entries(expect))
    if (!rule.test(fetched[name] ?? '')) throw new Error(`download check '${name}': ${JSON.stringify(fetched[name])} does not match ${rule}`);
  if (fetched.cancelledRan !== false) throw new Error('a cancelled download still completed');
  if (JSON.stringify(fetched).includes('secret')) throw new Error('a link\'s query reached the messages: ' + JSON.stringify(fetched));
  log('downloads: ' + JSON.stringify(fetched));

  // 2. The seeded frame is the desktop's, nearly: the same rasterizer, another compiler. Frames
  //    step 1/60 s, as a headless desktop run does, and the game holds still at that frame.
  // The games of taps below go to the leaderboard service, from the page's origin to the
  // service's (another port: cross-origin, as a deployed page's is).
  board = await startBoard();
  if (!board) log('no hoopland_server beside the desktop program: the run sent to the leaderboard service is left out');
  const boardParam = board ? `&leaderboard=${encodeURIComponent(board.url)}` : '';
  const heldPage = `${base}?seed=${SEED}&fixeddt=1&steps=${STEPS}&stopat=${SHOT_FRAME}${boardParam}`;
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
      if (tried === 1 && f === TAP_START) {
        // Sound on touch alone: before any tap there is no audio; a context made in touchstart
        // (the control: not a user activation) stays suspended, the game's runs after the
        // tap's touchend. No mouse event is sent.
        const before = await evaluate(s, 'Module._hoopland_audio_running()');
        if (before === 1) throw new Error('the audio runs before any tap');
        await evaluate(s, `document.addEventListener('touchstart', () => { if (!window.controlAudio) window.controlAudio = new AudioContext(); },
                                                     { once: true, capture: true })`);
        await tap(w / 2, h / 2);
        await waitFor(s, 'Module._hoopland_audio_running() === 1', 'the audio running after a touch', 20);
        figures.audioAfterTouch = 'running';
        // Chromium has AudioWorklet: the sound goes through it, not the deprecated ScriptProcessorNode.
        figures.audioOutput = await evaluate(s, "Module.hooplandAudio && Module.hooplandAudio.node ? 'AudioWorklet' : 'ScriptProcessorNode'");
        if (figures.audioOutput !== 'AudioWorklet') throw new Error('the sound does not go through an AudioWorklet');
        figures.controlAudio = await evaluate(s, 'window.controlAudio ? window.controlAudio.state : "none"');
        if (figures.controlAudio !== 'suspended')
          log(`note: the control audio context made in touchstart is ${figures.controlAudio}, not suspended: ` +
              'this browser counts touchstart as an activation, so the check above proves less');
        continue;
      }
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

  // 3a. One simulation, the other way: the page's own game of taps, saved by the game's "Save
  //     replay" (a download), plays identically on the desktop.
  if (desktop) {
    const downloads = join(scratch, 'downloads');
    mkdirSync(downloads);
    await send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await evaluate(s, 'Module._hoopland_save_replay()');
    const end = Date.now() + 30000;
    let saved = null;
    while (!saved && Date.now() < end) {
      saved = readdirSync(downloads).find((f) => f.endsWith('.replay'));
      if (!saved) await sleep(200);
    }
    if (!saved) throw new Error('the page\'s "Save replay" downloaded nothing: ' + readdirSync(downloads).join(' '));
    await sleep(300);
    const play = spawnSync(desktop, ['--headless', '--no-draw', '--replay', join(downloads, saved), '--log-level', 'warning'],
                           { env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' }, encoding: 'utf8', timeout: 600000 });
    figures.pageReplayOnDesktop = (/replay: [^\n]*/.exec(play.stdout || '') || [`status ${play.status}: ${(play.stderr || '').slice(-300)}`])[0];
    log(`the page's replay on the desktop: ${figures.pageReplayOnDesktop}`);
    if (figures.pageReplayOnDesktop !== 'replay: identical')
      throw new Error(`the page's replay does not play identically on the desktop: ${figures.pageReplayOnDesktop}`);

    // 3d. Touch taps are the desktop's taps: the pointer inputs of the page's game of touch
    //     taps (its replay) are, frame for frame and place for place, those the desktop's
    //     scripted taps at the same frames make; one finger is one pointer, numbered as the
    //     desktop numbers a finger, and no mouse event doubles a touch.
    const pageRun = readReplay(readFileSync(join(downloads, saved), 'utf8'));
    const tapFrames = pageRun.events.filter((e) => e.kind === 'd').map((e) => e.frame - 1);
    const deskFile = join(scratch, 'desktop-taps.replay'), deskSave = join(scratch, 'taps-save');
    mkdirSync(deskSave);
    // A tap at T s lands before the first frame that starts at or after T: half a frame early
    // puts it before frame f + 1, as a tap while the page holds after frame f.
    const rec = spawnSync(desktop, ['--headless', '--no-draw', '--seed', String(SEED), '--size', `${pageRun.width}x${pageRun.height}`,
                                    '--frames', String(pageRun.frames), '--taps', tapFrames.map((f) => ((f - 0.5) / 60).toFixed(6)).join(','),
                                    '--record', deskFile, '--save-dir', deskSave, '--log-level', 'warning'],
                          { env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' }, encoding: 'utf8', timeout: 600000 });
    if (rec.status !== 0 || !existsSync(deskFile)) throw new Error(`the desktop program did not record its taps: ${(rec.stderr || '').slice(-1500)}`);
    const deskRun = readReplay(readFileSync(deskFile, 'utf8'));
    const pointer = (run) => run.events.filter((e) => 'dmu'.includes(e.kind)).map((e) => `${e.frame} ${e.kind} ${e.x.toFixed(2)} ${e.y.toFixed(2)}`);
    const [ours, theirs] = [pointer(pageRun), pointer(deskRun)];
    const at = ours.findIndex((e, i) => e !== theirs[i]);
    if (at >= 0 || ours.length !== theirs.length)
      throw new Error(`the page's touch taps are not the desktop's taps: input ${at >= 0 ? at : ours.length} is ` +
                      `'${ours[at] ?? 'none'}' in the page, '${theirs[at] ?? 'none'}' on the desktop (${ours.length} and ${theirs.length} inputs)`);
    const fingers = new Set(pageRun.events.filter((e) => 'dmu'.includes(e.kind)).map((e) => e.id));
    if (fingers.size !== 1 || !fingers.has(1)) throw new Error(`one finger tapping is not pointer 1 in the page: pointers ${[...fingers].join(', ')}`);
    figures.touchTaps = `${tapFrames.length} taps, ${ours.length} inputs as the desktop's`;
    log(`touch taps in the page: ${figures.touchTaps}`);
  }
  await evaluate(s, 'Module._hoopland_run_until(0)');

  // 3c. The game of taps, once over ("No thanks" to the offer to continue by its Escape key,
  //     then Retry, the result's focused button, by Space), is queued in the save folder and
  //     posted, signed, to the leaderboard service: the queue drains (the service's verdict is
  //     read at the end).
  if (board) {
    const press = async (key, code, keyCode) => {
      for (const type of ['keyDown', 'keyUp']) await send('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: keyCode }, s);
    };
    await waitFor(s, "/ revives=1/.test(Module.ccall('hoopland_state', 'string'))", 'the offer to continue after the game of taps', 120);
    await press('Escape', 'Escape', 27);
    const queueMade = "Module.FS.analyzePath('/save/leaderboard-queue').exists";
    for (let i = 0; i < 30 && !(await evaluate(s, queueMade)); i++) {
      await sleep(700);
      if (!(await evaluate(s, queueMade))) await press(' ', 'Space', 32);
    }
    const queued = `(() => { const d = '/save/leaderboard-queue'; return Module.FS.analyzePath(d).exists ?
      Module.FS.readdir(d).filter((f) => f.endsWith('.replay')).length : -1; })()`;
    await waitFor(s, `${queued} === 0`, 'the game of taps sent to the leaderboard service (its queue empty)', 120);
    const run = await getJson(`${board.url}/v1/runs/1`);
    if (run.status !== 200) throw new Error(`the leaderboard service has no run from the page: ${run.status} ${JSON.stringify(run.body)}`);
    if (await evaluate(s, "Module.FS.analyzePath('/save/leaderboard-queue/refused').exists"))
      throw new Error('the service refused a run of the page: ' + JSON.stringify(await evaluate(s, "Module.FS.readdir('/save/leaderboard-queue/refused')")));
  }

  // 3b. One simulation: a replay the desktop program recorded (touch taps into a scoring game)
  //     plays identically in the page: every digest of its state matches, bit for bit.
  if (desktop) {
    const file = join(scratch, 'desktop.replay'), save = join(scratch, 'replay-save');
    mkdirSync(save);
    const taps = [TAP_START, ...Array.from({ length: TAP_COUNT }, (_, i) => TAP_START + 50 + 30 * i)].map((f) => (f / 60).toFixed(4));
    const rec = spawnSync(desktop, ['--headless', '--no-draw', '--seed', String(SEED), '--size', '591x1280', '--frames', '2400',
                                    '--taps', taps.join(','), '--record', file, '--save-dir', save, '--log-level', 'warning'],
                          { env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' }, encoding: 'utf8', timeout: 600000 });
    if (rec.status !== 0 || !existsSync(file)) throw new Error(`the desktop program did not record a replay: ${(rec.stderr || '').slice(-1500)}`);
    served['desktop.replay'] = readFileSync(file);
    await send('Page.navigate', { url: `${base}?replay=${encodeURIComponent('/fetch-test/desktop.replay')}&steps=16` }, s);
    const result = await waitFor(s, 'window.hooplandReplayResult', 'the desktop replay in the page', 300);
    figures.desktopReplayInPage = result;
    log(`the desktop's replay (2400 frames, scripted taps) in the page: ${result}`);
    if (result !== 'replay: identical') throw new Error(`the desktop's replay does not play identically in the page: ${result}`);
  }

  // 4. The demo player plays. Its finished game reaches IndexedDB at once, with no hiding:
  //    the page is held still a moment after the game ends and then reloaded plainly, and
  //    games played, stars and best are those the page had.
  const autoplayPage = base + '?autoplay=1&skill=' + (process.env.HOOPLAND_WEB_SKILL || '300') + '&seed=7';
  const gameEnds = (games) => `(() => { const t = Module.ccall('hoopland_state', 'string');
    const best = /highscore=([-0-9a-fx.p+]+)/.exec(t)?.[1] ?? '';
    const played = Number(/"app_stats-games_played"\\s*:\\s*\\{[^0-9-]*(-?[0-9.e+]+)/.exec(
      Module.FS.analyzePath('/save/app_save.json').exists ? Module.FS.readFile('/save/app_save.json', { encoding: 'utf8' }) : '')?.[1] ?? 0);
    return !['', '0x0p+0'].includes(best) && played > ${games}; })()`;
  const holdAfterGame = async (session, games, what) => {
    await waitFor(session, gameEnds(games), what, 240);
    await evaluate(session, 'Module._hoopland_run_until(Module._hoopland_frames())');
    await sleep(1000);
    const files = JSON.parse(await evaluate(session, readSave));
    if (process.env.HOOPLAND_WEB_TEST_VERBOSE) log('saved files: ' + JSON.stringify(files).slice(0, 3000));
    return { progress: progressOf(files), flushes: await evaluate(session, 'Module.hooplandSaved') };
  };
  const same = (a, b) => a.best === b.best && a.stars === b.stars && a.games === b.games;

  await send('Page.navigate', { url: autoplayPage }, s);
  await waitFor(s, 'window.hooplandStarted && Module._hoopland_frames() > 10', 'the game starting again', 120);
  const playSeconds = Number(process.env.HOOPLAND_WEB_PLAY_SECONDS || 30);
  await sleep(playSeconds * 1000);
  figures.medianMs = await evaluate(s, `Module._hoopland_frame_stat(0, ${playSeconds * 60})`);
  figures.slowestMs = await evaluate(s, `Module._hoopland_frame_stat(1, ${playSeconds * 60})`);
  figures.frames = await evaluate(s, 'Module._hoopland_frames()');
  log(`autoplay ${playSeconds} s: ${figures.frames} frames, median ${figures.medianMs.toFixed(2)} ms, slowest ${figures.slowestMs.toFixed(2)} ms`);
  // A game of the demo player over (a clumsy one by default, so it ends soon) sets the best score.
  const ended = await holdAfterGame(s, 0, 'a game of the demo player ending');
  const saved = ended.progress;
  log(`progress after the game: best ${saved.best}, stars ${saved.stars}, games ${saved.games}; ${ended.flushes} copies to IndexedDB without hiding`);
  if (!(saved.stars > 0) || !(saved.best > 0) || !(saved.games > 0))
    throw new Error('no progress was written after a game ended: ' + JSON.stringify(saved));
  if (!(ended.flushes > 0)) throw new Error('the finished game was not copied to IndexedDB before the page was hidden');

  // 5. A plain reload keeps it.
  await send('Page.reload', {}, s);
  await waitFor(s, 'window.hooplandStarted && Module._hoopland_frames() > 10', 'the game after a reload', 120);
  const reloaded = progressOf(JSON.parse(await evaluate(s, readSave)));
  if (!same(reloaded, saved))
    throw new Error(`the progress changed over a reload: ${JSON.stringify(saved)} -> ${JSON.stringify(reloaded)}`);
  log('a reload a second after a game keeps it: ' + JSON.stringify(reloaded));

  // 5b. So does closing the tab: another game, the tab closed a second after it, a new tab.
  await send('Page.navigate', { url: autoplayPage }, s);
  await waitFor(s, 'window.hooplandStarted && Module._hoopland_frames() > 10', 'the game for the closed tab', 120);
  const second = (await holdAfterGame(s, saved.games, 'a second game ending')).progress;
  await send('Target.closeTarget', { targetId: tab.targetId });
  tab = await openTab();
  s = pageSession = tab.session;
  await send('Page.navigate', { url: base }, s);
  await waitFor(s, 'window.hooplandStarted && Module._hoopland_frames() > 10', 'the game in a new tab', 120);
  const reopened = progressOf(JSON.parse(await evaluate(s, readSave)));
  if (!same(reopened, second))
    throw new Error(`the progress changed over closing the tab: ${JSON.stringify(second)} -> ${JSON.stringify(reopened)}`);
  log('a tab closed a second after a game keeps it: ' + JSON.stringify(reopened));
  if (await evaluate(s, 'Module.hooplandSaveLock') !== 'held') throw new Error('the only tab does not hold the save\'s lock');

  // 5c. A second tab of the game says so and never saves: hiding it (which saves in the first)
  //     copies nothing, and the first tab's progress stays.
  const other = await openTab();
  await send('Page.navigate', { url: base }, other.session);
  await waitFor(other.session, 'window.hooplandStarted && Module._hoopland_frames() > 10', 'the game in a second tab', 120);
  const otherLock = await evaluate(other.session, 'Module.hooplandSaveLock');
  if (otherLock !== 'elsewhere') throw new Error(`the second tab's save lock is '${otherLock}', not 'elsewhere'`);
  await evaluate(other.session, 'Module._hoopland_page_hidden(1)');
  await sleep(500);
  if (await evaluate(other.session, 'Module.hooplandSaved') !== 0) throw new Error('the second tab copied its save folder to IndexedDB');
  if (!consoleLines.some((l) => /another tab/.test(l.text))) throw new Error('the second tab did not say that the game is open in another tab');
  await send('Target.closeTarget', { targetId: other.targetId });
  await send('Page.reload', {}, s);
  await waitFor(s, 'window.hooplandStarted && Module._hoopland_frames() > 10', 'the first tab after the second', 120);
  const afterSecond = progressOf(JSON.parse(await evaluate(s, readSave)));
  if (!same(afterSecond, second))
    throw new Error(`the second tab changed the saved progress: ${JSON.stringify(second)} -> ${JSON.stringify(afterSecond)}`);
  log('a second tab says so and does not save');

  // 5d. The same in a browser without Web Locks (navigator.locks taken away before the page's
  //     scripts run): the tabs ask each other over a BroadcastChannel. The first tab saves, also
  //     after a reload of its own; a second one says so and copies nothing.
  const noLocks = 'delete Navigator.prototype.locks;';
  const { identifier: firstNoLocks } = await send('Page.addScriptToEvaluateOnNewDocument', { source: noLocks }, s);
  for (const what of ['without Web Locks', 'reloaded without Web Locks']) {
    await send('Page.reload', {}, s);
    await waitFor(s, 'window.hooplandStarted && Module._hoopland_frames() > 10', `the first tab ${what}`, 120);
    const state = await evaluate(s, '[typeof navigator.locks, Module.hooplandSaveLock].join(" ")');
    if (state !== 'undefined held') throw new Error(`the first tab ${what}: locks and save lock '${state}', not 'undefined held'`);
  }
  const third = await openTab();
  await send('Page.addScriptToEvaluateOnNewDocument', { source: noLocks }, third.session);
  const warnedBefore = consoleLines.filter((l) => /another tab/.test(l.text)).length;
  await send('Page.navigate', { url: base }, third.session);
  await waitFor(third.session, 'window.hooplandStarted && Module._hoopland_frames() > 10', 'a second tab without Web Locks', 120);
  const thirdLock = await evaluate(third.session, '[typeof navigator.locks, Module.hooplandSaveLock].join(" ")');
  if (thirdLock !== 'undefined elsewhere') throw new Error(`a second tab without Web Locks: '${thirdLock}', not 'undefined elsewhere'`);
  await evaluate(third.session, 'Module._hoopland_page_hidden(1)');
  await sleep(500);
  if (await evaluate(third.session, 'Module.hooplandSaved') !== 0) throw new Error('a second tab without Web Locks copied its save folder to IndexedDB');
  if (consoleLines.filter((l) => /another tab/.test(l.text)).length <= warnedBefore)
    throw new Error('a second tab without Web Locks did not say that the game is open in another tab');
  await send('Target.closeTarget', { targetId: third.targetId });
  await send('Page.removeScriptToEvaluateOnNewDocument', { identifier: firstNoLocks }, s);
  log('without Web Locks too: the first tab saves (also after its reload), a second says so and does not save');

  // 6. With the server stopped the page still starts, from the service worker's cache.
  await waitFor(s, 'window.hooplandOfflineReady === true', 'the service worker', 60);
  await new Promise((ok) => { server.close(ok); server.closeAllConnections(); });
  await send('Page.navigate', { url: base }, s);
  await waitFor(s, 'window.hooplandStarted && Module._hoopland_frames() > 10', 'the game offline', 120);
  const offline = progressOf(JSON.parse(await evaluate(s, readSave)));
  if (!same(offline, second))
    throw new Error(`the progress is not there offline: ${JSON.stringify(second)} -> ${JSON.stringify(offline)}`);
  log('offline start works');
  // The service replayed the page's run with the desktop program and took its score.
  if (board) {
    const end = Date.now() + 120000;
    let run;
    for (;;) {
      run = (await getJson(`${board.url}/v1/runs/1`)).body;
      if (run.status !== 'queued' && run.status !== 'verifying' || Date.now() > end) break;
      await sleep(500);
    }
    figures.boardRun = run;
    if (run.status !== 'verified' || (figures.tapGames === 1 && run.score !== figures.tapScore))
      throw new Error(`the page's run on the leaderboard service: ${JSON.stringify(run)}, not verified with the page's score ${figures.tapScore}`);
    log(`the page's game of taps reached the leaderboard service and was verified there: ${JSON.stringify(run)}`);
  }
  const errors = consoleLines.filter((l) => /exception|Aborted|error:/i.test(l.text)).map((l) => l.text);
  if (errors.length) throw new Error('the page logged errors:\n' + errors.join('\n'));
  // The log's [info] lines are the console's info, not warnings.
  const infoAsWarning = consoleLines.filter((l) => l.type === 'warning' && /^\[info\]/.test(l.text));
  if (infoAsWarning.length) throw new Error('[info] lines shown as warnings: ' + infoAsWarning[0].text);
  console.log('browser test: passed ' + JSON.stringify(figures));
}

// Generous for a slow two-core machine; every wait above has its own, shorter bound.
const watchdog = setTimeout(() => { console.error('browser test: FAILED: took more than 20 minutes'); finish(1); }, 20 * 60 * 1000);
function finish(code) {
  clearTimeout(watchdog);
  try { ws && ws.close(); } catch {}
  if (chrome && chrome.exitCode === null) chrome.kill('SIGKILL');
  try { server && server.close(); } catch {}
  try { board && board.child.kill(); } catch {}
  setTimeout(() => { rmSync(scratch, { recursive: true, force: true }); process.exit(code); }, 300);
}
let pageSession = null;
const consoleLinesSeen = [];
main().then(() => finish(0), async (e) => {
  console.error('browser test: FAILED: ' + e.message);
  // What the page said last, for the cause.
  for (const l of consoleLinesSeen.slice(-25)) console.error(`browser test: page ${l.type}: ${String(l.text).slice(0, 400)}`);
  // What the page showed, to look at.
  if (pageSession) {
    const keep = join(tmpdir(), 'hoopland-browser-failed.png');
    const shot = await Promise.race([send('Page.captureScreenshot', { format: 'png' }, pageSession).catch(() => null), sleep(10000)]);
    if (shot && shot.data) { writeFileSync(keep, Buffer.from(shot.data, 'base64')); console.error(`browser test: the page at that moment: ${keep}`); }
  }
  finish(1);
});
