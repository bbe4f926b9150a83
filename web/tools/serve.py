#!/usr/bin/env python3
"""Serves build/web on localhost as a real host should: the precompressed copies the build made
(file.br, file.gz) to a browser that accepts them, content-hashed files ("hoopland.0123abcd.wasm")
as immutable for a year, and everything else (index.html, sw.js, the manifest, the icons) as
"no-cache", so that a new build reaches a returning player on the first visit.
Usage: serve.py DIR PORT"""
import http.server
import os
import re
import sys

TYPES = {
    ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
    ".data": "application/octet-stream", ".json": "application/json", ".png": "image/png",
    ".webmanifest": "application/manifest+json", ".ttf": "font/ttf",
}
HASHED = re.compile(r"\.[0-9a-f]{16}\.[a-z]+$")


def accepts(header, coding):
    """Whether an Accept-Encoding header takes `coding` ("br;q=0" refuses it)."""
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        if name.strip().lower() != coding:
            continue
        q = 1.0
        for p in params.split(";"):
            key, _, value = p.strip().partition("=")
            if key == "q":
                try:
                    q = float(value)
                except ValueError:
                    q = 0.0
        return q > 0
    return False


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."

    def log_message(self, fmt, *args):
        sys.stderr.write("serve: " + (fmt % args) + "\n")

    def resolve(self):
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        if "\\" in path or "\0" in path:
            return None
        parts = [p for p in path.split("/") if p]
        if any(p in (".", "..") for p in parts):
            return None
        file = os.path.join(self.root, *parts) if parts else self.root
        if os.path.isdir(file):
            file = os.path.join(file, "index.html")
        # The precompressed copies are served in place of their file, never by their own name.
        if not os.path.isfile(file) or file.endswith((".br", ".gz")):
            return None
        return file

    def answer(self, with_body):
        file = self.resolve()
        if file is None:
            self.send_error(404)
            return
        name = os.path.basename(file)
        encoding = None
        send = file
        for coding, suffix in (("br", ".br"), ("gzip", ".gz")):
            if accepts(self.headers.get("Accept-Encoding"), coding) and os.path.isfile(file + suffix):
                encoding, send = coding, file + suffix
                break
        try:
            with open(send, "rb") as f:
                body = f.read()
        except OSError:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(name)[1], "application/octet-stream"))
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Vary", "Accept-Encoding")
        if encoding:
            self.send_header("Content-Encoding", encoding)
        if HASHED.search(name):
            self.send_header("Cache-Control", "public, max-age=31536000, immutable")
        else:
            self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        if with_body:
            self.wfile.write(body)

    def do_GET(self):
        self.answer(True)

    def do_HEAD(self):
        self.answer(False)


def main():
    if len(sys.argv) != 3:
        sys.exit("serve: usage: serve.py DIR PORT")
    root, port_text = sys.argv[1], sys.argv[2]
    if not re.fullmatch(r"[0-9]{1,5}", port_text) or not 0 < int(port_text) < 65536:
        sys.exit(f"serve: the port '{port_text}' is not a number from 1 to 65535")
    if not os.path.isfile(os.path.join(root, "index.html")):
        sys.exit(f"serve: no index.html in '{root}' (run scripts/web first)")
    Handler.root = os.path.abspath(root)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", int(port_text)), Handler)
    except OSError as e:
        sys.exit(f"serve: cannot listen on 127.0.0.1:{port_text}: {e.strerror}")
    print(f"web: serving http://localhost:{port_text}/ (Ctrl-C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
