// A minimal WebSocket client (text frames, as the DevTools protocol uses), shared by the browser
// test and the browser benchmark.
import { randomBytes } from 'node:crypto';
import http from 'node:http';

export function connect(wsUrl) {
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

