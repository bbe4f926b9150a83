// Completes build/web after the program is linked: the app icons and the service worker's
// file list and version (a hash of every file, so a new build replaces the cached one).
import { createHash } from 'node:crypto';
import { readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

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
  const rows = Buffer.alloc((size * 4 + 1) * size);
  for (let y = 0; y < size; y++) rgba.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  const head = Buffer.alloc(13);
  head.writeUInt32BE(size, 0); head.writeUInt32BE(size, 4);
  head[8] = 8; head[9] = 6;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', head),
                        chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

// --- The icon: the game's default ball (orange with dark seams) on the night court -------------
function icon(size, maskable) {
  const px = Buffer.alloc(size * size * 4);
  const ss = 4;  // samples per axis, for smooth edges
  const r = maskable ? 0.36 : 0.46;  // maskable icons keep their subject inside the safe circle
  const seam = 0.028;
  for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) {
    let acc = [0, 0, 0];
    for (let sy = 0; sy < ss; sy++) for (let sx = 0; sx < ss; sx++) {
      const u = (x + (sx + 0.5) / ss) / size - 0.5, v = (y + (sy + 0.5) / ss) / size - 0.5;
      let c = [19, 17, 43];
      const d = Math.hypot(u, v);
      if (d < r) {
        const shade = 1 - 0.35 * Math.max(0, (u + v) / (r * 1.6));
        c = [255 * shade, 138 * shade, 31 * shade];
        const a = Math.abs(u), b = Math.abs(v);
        const curve = Math.abs(Math.hypot(a - r * 1.05, v) - r * 0.72);
        if (a < seam * r * 2 || b < seam * r * 2 || curve < seam * r * 2) c = [60, 24, 10];
        if (d > r - seam * r * 2.2) c = [60, 24, 10];
      }
      for (let i = 0; i < 3; i++) acc[i] += c[i];
    }
    const o = (y * size + x) * 4;
    for (let i = 0; i < 3; i++) px[o + i] = Math.round(acc[i] / (ss * ss));
    px[o + 3] = 255;
  }
  return png(size, px);
}
writeFileSync(join(out, 'icon-192.png'), icon(192, false));
writeFileSync(join(out, 'icon-512.png'), icon(512, false));
writeFileSync(join(out, 'icon-maskable-512.png'), icon(512, true));

// --- Service worker ----------------------------------------------------------------------------
const files = readdirSync(out).filter((f) => f !== 'sw.js' && statSync(join(out, f)).isFile()).sort();
const hash = createHash('sha256');
for (const f of files) hash.update(f).update(readFileSync(join(out, f)));
const sw = readFileSync(join(out, 'sw.js'), 'utf8')
  .replace('@VERSION@', hash.digest('hex').slice(0, 16))
  .replace('@FILES@', JSON.stringify(['./', ...files]));
writeFileSync(join(out, 'sw.js'), sw);
