// The browser build's figures in headless Chromium as a phone (390x844 at 2x, touch), with the
// CPU unthrottled and slowed 4x: navigation to first frame and to the home screen (a fresh
// profile each time), frame work median/p95/p99/max and frames over 33 ms over SECONDS of the
// demo player after the home screen, and the program's memory.
// Usage: node browser_bench.mjs BUILD_WEB_DIR [SECONDS]   (scripts/web --bench runs it)
import { spawn } from 'node:child_process';
import { createReadStream, existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { connect } from './cdp.mjs';

const dir = process.argv[2] && resolve(process.argv[2]);
const seconds = Number(process.argv[3] || 60);
if (!dir || !existsSync(join(dir, 'index.html')) || !(seconds > 0)) {
  console.error('browser bench: usage: browser_bench.mjs BUILD_WEB_DIR [SECONDS] (run scripts/web first)');
  process.exit(2);
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png',
                '.webmanifest': 'application/manifest+json' };
const server = http.createServer((req, res) => {
  const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
  let file = join(dir, path);
  if (existsSync(file) && statSync(file).isDirectory()) file = join(file, 'index.html');
  if (!file.startsWith(normalize(dir)) || !existsSync(file)) { res.writeHead(404); res.end(); return; }
  res.writeHead(200, { 'content-type': types[extname(file)] || 'application/octet-stream', 'content-length': statSync(file).size });
  createReadStream(file).pipe(res);
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const base = `http://localhost:${server.address().port}/`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function run(throttle) {
  const profile = mkdtempSync(join(tmpdir(), 'hoopland-browser-bench-'));
  const bin = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find(existsSync);
  const flags = ['--headless=new', '--remote-debugging-port=0', `--user-data-dir=${profile}`, '--disable-gpu',
                 '--no-first-run', '--disable-background-networking', '--disable-component-update', '--mute-audio',
                 '--disable-background-timer-throttling', '--disable-renderer-backgrounding'];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const chrome = spawn(bin, [...flags, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'] });
  const wsUrl = await new Promise((ok, fail) => {
    let err = '';
    chrome.stderr.on('data', (d) => { err += d; const m = /DevTools listening on (ws:\/\/\S+)/.exec(err); if (m) ok(m[1]); });
    chrome.on('exit', (c) => fail(new Error('chromium exited with ' + c)));
  });
  const ws = await connect(wsUrl);
  let nextId = 1;
  const pending = new Map();
  ws.onmessage = (t) => { const m = JSON.parse(t); const p = m.id && pending.get(m.id); if (p) { pending.delete(m.id); m.error ? p.fail(new Error(m.error.message)) : p.ok(m.result); } };
  const send = (method, params = {}, sessionId) => { const id = nextId++; ws.send(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }));
    return new Promise((ok, fail) => pending.set(id, { ok, fail })); };
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId: s } = await send('Target.attachToTarget', { targetId, flatten: true });
  const evaluate = async (e) => { const r = await send('Runtime.evaluate', { expression: e, returnByValue: true, awaitPromise: true }, s);
    if (r.exceptionDetails) throw new Error(r.exceptionDetails.text); return r.result.value; };
  const waitFor = async (e, what, limit) => { const end = Date.now() + limit * 1000;
    for (;;) { if (await evaluate(e).catch(() => false)) return; if (Date.now() > end) throw new Error(what + ': not within ' + limit + ' s'); await sleep(100); } };
  await send('Runtime.enable', {}, s);
  await send('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 2, mobile: true }, s);
  await send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 }, s);
  await send('Emulation.setCPUThrottlingRate', { rate: throttle }, s);
  const out = { throttle };
  try {
    await send('Page.navigate', { url: `${base}?autoplay=1&skill=300&seed=7` }, s);
    await waitFor('window.hooplandStarted && Module._hoopland_started_ms() > 0', 'the home screen', 300);
    out.firstFrameMs = Math.round(await evaluate('window.hooplandStarted'));
    out.homeMs = Math.round(await evaluate('Module._hoopland_started_ms()'));
    const from = await evaluate('Module._hoopland_frames()');
    await sleep(seconds * 1000);
    const n = (await evaluate('Module._hoopland_frames()')) - from;
    const stat = (w) => evaluate(`Module._hoopland_frame_stat(${w}, ${n})`);
    out.frames = n;
    // An older build (the figures before a change) tells only the median and the slowest.
    const full = await evaluate('typeof Module._hoopland_memory_bytes === "function"');
    out.medianMs = await stat(0);
    if (full) {
      out.p95Ms = await stat(2);
      out.p99Ms = await stat(3);
      out.over33 = await stat(4);
    }
    out.maxMs = await stat(1);
    const bytes = await evaluate(full ? 'Module._hoopland_memory_bytes()'
      : 'Object.values(Module.asm).find((v) => v instanceof WebAssembly.Memory).buffer.byteLength');
    out.memoryMB = Number((bytes / 1048576).toFixed(1));
    // What the allocator holds and what of it is in use: the rest of the memory is the stack,
    // the program's static data and the growth the heap took beyond its last request.
    const heap = await evaluate(`(() => { if (typeof Module._mallinfo !== 'function') return null;
      const p = Module._malloc(64); Module._mallinfo(p);
      const mem = Object.values(Module.asm).find((v) => v instanceof WebAssembly.Memory);
      const f = new Uint32Array(mem.buffer, p, 10); const r = [f[0], f[7]]; Module._free(p); return r; })()`);
    // The deepest the stack went: it grows down from where it stands between frames, over memory
    // that starts as zeros; the lowest 4 KB block written to before 64 KB of untouched ones.
    out.stackUsedKB = await evaluate(`(() => { const mem = Object.values(Module.asm).find((v) => v instanceof WebAssembly.Memory);
      const top = Module.stackSave(), b = new Uint8Array(mem.buffer); let low = top, quiet = 0;
      for (let a = top - 4096; a >= 0 && quiet < 16; a -= 4096) {
        let used = false; for (let i = a; i < a + 4096; i += 4) if (b[i] | b[i + 1] | b[i + 2] | b[i + 3]) { used = true; break; }
        if (used) { low = a; quiet = 0; } else quiet++;
      }
      return Math.round((top - low) / 1024); })()`);
    if (heap) {
      out.mallocHeldMB = Number((heap[0] / 1048576).toFixed(1));
      out.mallocInUseMB = Number((heap[1] / 1048576).toFixed(1));
    }
  } finally {
    ws.close();
    chrome.kill('SIGKILL');
    await sleep(300);
    rmSync(profile, { recursive: true, force: true });
  }
  return out;
}

for (const throttle of [1, 4]) console.log('browser bench: ' + JSON.stringify(await run(throttle)));
server.close();
