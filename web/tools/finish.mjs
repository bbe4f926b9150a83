// Completes build/web after the program is linked: the app icons as PNG files; the program's
// files named by their content's hash (so a host may keep them for good, and a new build's page
// never meets an old build's program); brotli and gzip copies for the host to send; and the
// service worker's file list and version (a hash of every file, so a new build replaces the
// cached one).
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, readdirSync, renameSync, statSync, unlinkSync, writeFileSync } from 'node:fs';
import { extname, join } from 'node:path';
import { brotliCompressSync, constants as z, deflateSync, gzipSync } from 'node:zlib';

const out = process.argv[2];
if (!out) { console.error('finish: usage: finish.mjs BUILD_WEB_DIR'); process.exit(2); }

// --- PNG writing (RGBA, no filtering) ---------------------------------------------------------
const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4); crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
function png(size, rgba) {
  // Each row filtered by its difference to the pixel on its left ("Sub"): a third of the size
  // of unfiltered rows for these smooth pictures.
  const stride = size * 4;
  const rows = Buffer.alloc((stride + 1) * size);
  for (let y = 0; y < size; y++) {
    const at = y * (stride + 1), src = y * stride;
    rows[at] = 1;
    for (let i = 0; i < stride; i++) rows[at + 1 + i] = (rgba[src + i] - (i >= 4 ? rgba[src + i - 4] : 0)) & 255;
  }
  const head = Buffer.alloc(13);
  head.writeUInt32BE(size, 0); head.writeUInt32BE(size, 4);
  head[8] = 8; head[9] = 6;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', head),
                        chunk('IDAT', deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

// --- The icons: drawn by hoopland_icons.js from the game's ball art, as raw RGBA -------------
for (const [name, size] of [['icon-192', 192], ['icon-512', 512], ['icon-maskable-512', 512]]) {
  const raw = join(out, name + '.rgba');
  if (!existsSync(raw)) { console.error(`finish: ${raw} is missing (hoopland_icons.js draws it)`); process.exit(1); }
  const rgba = readFileSync(raw);
  if (rgba.length !== size * size * 4) { console.error(`finish: ${raw} holds ${rgba.length} bytes, not ${size}x${size} RGBA`); process.exit(1); }
  writeFileSync(join(out, name + '.png'), png(size, rgba));
  unlinkSync(raw);
}

// --- Content-hashed names ---------------------------------------------------------------------
// The page finds them through the table written into it; the program asks for its data and its
// wasm by their plain names, which the page's locateFile maps.
const build = { files: {}, sizes: {} };
for (const name of ['hoopland.js', 'hoopland.wasm', 'hoopland.data']) {
  const path = join(out, name);
  if (!existsSync(path)) { console.error(`finish: ${path} is missing (the link makes it)`); process.exit(1); }
  const bytes = readFileSync(path);
  const hashed = name.replace(/\.([a-z]+)$/, `.${createHash('sha256').update(bytes).digest('hex').slice(0, 16)}.$1`);
  renameSync(path, join(out, hashed));
  build.files[name] = hashed;
  build.sizes[name] = bytes.length;
}
const indexPath = join(out, 'index.html');
const index = readFileSync(indexPath, 'utf8');
if (!index.includes('@BUILD@')) { console.error('finish: index.html has no @BUILD@ to fill in'); process.exit(1); }
writeFileSync(indexPath, index.replace('@BUILD@', JSON.stringify(build)));

// --- Service worker ----------------------------------------------------------------------------
const files = readdirSync(out).filter((f) => f !== 'sw.js' && statSync(join(out, f)).isFile()).sort();
const hash = createHash('sha256');
for (const f of files) hash.update(f).update(readFileSync(join(out, f)));
const sw = readFileSync(join(out, 'sw.js'), 'utf8')
  .replace('@VERSION@', hash.digest('hex').slice(0, 16))
  .replace('@FILES@', JSON.stringify(['./', ...files]));
writeFileSync(join(out, 'sw.js'), sw);

// --- Precompressed copies ----------------------------------------------------------------------
// Kept only where they are smaller; PNGs are compressed already.
for (const f of readdirSync(out)) {
  if (!['.js', '.wasm', '.data', '.html', '.webmanifest', '.json'].includes(extname(f))) continue;
  const bytes = readFileSync(join(out, f));
  const br = brotliCompressSync(bytes, { params: { [z.BROTLI_PARAM_QUALITY]: 11, [z.BROTLI_PARAM_LGWIN]: 24,
                                                   [z.BROTLI_PARAM_SIZE_HINT]: bytes.length } });
  const gz = gzipSync(bytes, { level: 9 });
  if (br.length < bytes.length) writeFileSync(join(out, f + '.br'), br);
  if (gz.length < bytes.length) writeFileSync(join(out, f + '.gz'), gz);
}
