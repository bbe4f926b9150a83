#!/usr/bin/env python3
"""Runs the game against a table of hostile cases and checks how it takes each.

    hostile.py BINARY [--quick] [--only SUBSTRING] [--list] [--keep]

Every case prepares a save folder (and sometimes a folder outside it, a local HTTP server on
127.0.0.1, a replay or a trailer clip), runs the game and checks:
  - it ended within its time limit (no run hangs) and with an exit status the case allows;
  - nothing crashed (no signal, no sanitizer report, no uncaught exception);
  - when the case damaged a file, a message names that file and says what was done with it;
  - the player's progress survived: the save still holds it, or the bytes that held it are kept
    in the folder (a moved-aside or damaged copy);
  - nothing outside the save folder changed (files, links and their targets, new names).
Prints one line per failed or skipped case, then "N cases, M failed" last; exits 1 when M > 0.
"""

import hashlib
import http.server
import json
import os
import shutil
import signal
import socket
import socketserver
import stat
import subprocess
import sys
import tempfile
import threading
import time
import zlib

STARS = 208
BEST = 59
DEEDS = ("moved", "kept", "dropping", "dropped", "refus", "not using", "without saving", "replac",
         "cut ", "starting", "ignored", "not written", "nothing was written", "writing it again",
         "not saved", "not played", "in memory", "not recorded", "starts empty", "not followed", "no such file",
         "does not exist", "is a folder", "not a regular file", "larger than", "is not")
CRASH_MARKS = ("AddressSanitizer", "runtime error:", "terminate called", "Segmentation fault",
               "LeakSanitizer", "Aborted")


def usage(message=None):
    if message:
        print("hostile: " + message, file=sys.stderr)
    print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
    sys.exit(2)


# ---- the save folder's files, as a run writes them ----

def base_save():
    values = {
        "app_currencies-stars": {"float": float(STARS)},
        "app_currencies-free_gift_amount": {"float": 20.0},
        "app_stats-highscore": {"float": float(BEST)},
        "app_stats-games_played": {"float": 12.0},
        "app_slots-ball": {"string": "ball_basic"},
        "app_toggles-app_first_launch": {"bool": False},
        "app_toggles-launched": {"bool": True},
        "app_unlocks-ball_basic": {"bool": True},
        "played_balls-ball_basic": {"bool": True},
        "hoopy_game-lastFreeGiftClaim": {"long": 639000000000000000},
    }
    return json.dumps({"format": 1, "values": values}, indent=2).encode()


def base_prefs():
    return json.dumps({"format": 1, "values": {"Hoopy.HoopyApp_sfx_enabled": 1,
                                               "HouseAdIndex": 1, "HouseAdDelay": "639000000000000000"}}).encode()


def base_leaderboard():
    return json.dumps({"format": 1, "boards": {"": [{"score": BEST, "date": "2026-12-01T00:00:00Z"}]}}).encode()


def base_remote():
    return json.dumps({"format": 1, "values": {"houseAd_delay": "30"}}).encode()


JSON_FILES = {
    "app_save.json": base_save,
    "prefs.json": base_prefs,
    "leaderboard.json": base_leaderboard,
    "remote_config.json": base_remote,
}


def nested(good, depth):
    """The file with one more member, nested `depth` deep (a later version's field)."""
    body = good.rstrip()
    assert body.endswith(b"}")
    return body[:-1].rstrip() + b', "later": ' + b"[" * depth + b"]" * depth + b"}"


class Ctx:
    def __init__(self, root, binary, server):
        self.root = root
        self.binary = binary
        self.server = server
        self.save = os.path.join(root, "save")
        self.outside = os.path.join(root, "outside")
        os.makedirs(self.save)
        os.makedirs(self.outside)
        # Targets a link may point at: must stay exactly as they are.
        with open(os.path.join(self.outside, "victim.txt"), "wb") as f:
            f.write(b"precious\npartial")
        os.makedirs(os.path.join(self.outside, "folder"))
        with open(os.path.join(self.outside, "folder", "trailer-0-v1.clip"), "wb") as f:
            f.write(b"someone else's clip")
        self.write("app_save.json", base_save())
        self.damaged = {}  # name -> bytes written by the case (for the progress check)

    def path(self, name):
        return os.path.join(self.save, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def damage(self, name, data):
        self.remove(name)
        self.write(name, data)
        self.damaged[name] = data

    def remove(self, name):
        p = self.path(name)
        if os.path.islink(p) or os.path.isfile(p) or stat.S_ISFIFO(os.lstat(p).st_mode if os.path.lexists(p) else 0):
            os.unlink(p)
        elif os.path.isdir(p):
            shutil.rmtree(p)


def snapshot(folder):
    out = {}
    for base, dirs, files in os.walk(folder):
        for n in dirs + files:
            p = os.path.join(base, n)
            st = os.lstat(p)
            if stat.S_ISLNK(st.st_mode):
                out[p] = ("link", os.readlink(p))
            elif stat.S_ISREG(st.st_mode):
                with open(p, "rb") as f:
                    out[p] = ("file", hashlib.sha256(f.read()).hexdigest(), st.st_mtime_ns)
            else:
                out[p] = ("other", stat.S_IFMT(st.st_mode))
    return out


def folder_blobs(folder):
    blobs = []
    for base, _, files in os.walk(folder):
        for n in files:
            p = os.path.join(base, n)
            try:
                if os.path.isfile(p) and not os.path.islink(p) and os.path.getsize(p) < (64 << 20):
                    with open(p, "rb") as f:
                        blobs.append((os.path.relpath(p, folder), f.read()))
            except OSError:
                pass
    return blobs


def save_holds_progress(data):
    try:
        v = json.loads(data)["values"]
        return v["app_currencies-stars"]["float"] >= STARS and v["app_stats-highscore"]["float"] >= BEST
    except Exception:
        return False


def progress_kept(ctx, must_keep):
    """The stars and best score are still in the save, or the bytes that held them are kept in
    the folder; a damaged file the game complained about is kept too (moved aside or copied)."""
    blobs = folder_blobs(ctx.save)
    problems = []
    save_now = next((b for n, b in blobs if n == "app_save.json"), None)
    written = ctx.damaged.get("app_save.json", base_save())
    if not (save_now is not None and save_holds_progress(save_now)) and not any(b == written for _, b in blobs):
        if save_holds_progress(written) or written == base_save():
            problems.append("the save's progress (neither in app_save.json nor in a kept copy)")
        elif not any(b == written for _, b in blobs):
            problems.append("the damaged save's bytes (not kept aside)")
    for name, data in ctx.damaged.items():
        if name != "app_save.json" and name in must_keep and not any(b == data for _, b in blobs):
            problems.append("the bytes of the damaged '%s' (not kept aside)" % name)
    return problems


class Case:
    def __init__(self, name, setup=None, args=None, rc=(0, 1), names=(), window=False, frames=60,
                 timeout=90, quick=False, user=None, check=None, during=None, progress=True, says=()):
        self.name = name
        self.setup = setup
        self.args = args or []
        self.rc = rc
        self.names = names      # file names a message must name, with a deed
        self.window = window
        self.frames = frames
        self.timeout = timeout
        self.quick = quick
        self.user = user
        self.check = check      # extra check(ctx, out) -> error text or None
        self.during = during    # called with (ctx, process) while the run goes on
        self.progress = progress
        self.says = says        # texts the output must contain


def run_case(case, binary, server, keep):
    root = tempfile.mkdtemp(prefix="hoopland-hostile-")
    os.chmod(root, 0o755)
    ctx = Ctx(root, binary, server)
    try:
        skip = case.setup(ctx) if case.setup else None
        if skip:
            return "skip", skip
        before_out = snapshot(ctx.outside)
        before_root = sorted(os.listdir(root))
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                   XDG_CACHE_HOME=os.path.join(root, "xdg-cache"), HOME=root)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
        cmd = [binary]
        if not case.window:
            cmd += ["--headless"]
        has_frames = any(a == "--frames" for a in case.args)
        if not has_frames:
            cmd += ["--frames", str(case.frames)]
        if "--save-dir" not in case.args:
            cmd += ["--save-dir", ctx.save]
        cmd += [a.replace("{save}", ctx.save).replace("{root}", root).replace("{url}", server.url) for a in case.args]
        pre = []
        if case.user:
            pre = ["setpriv", "--reuid=" + case.user, "--regid=nogroup", "--clear-groups", "--"]
        started = time.monotonic()
        try:
            p = subprocess.Popen(pre + cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
                                 start_new_session=True)
        except OSError as e:
            return "fail", "cannot start the game: %s" % e
        if case.during:
            case.during(ctx, p)
        try:
            out, _ = p.communicate(timeout=case.timeout)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.communicate()
            return "fail", "hung: still running after %d s" % case.timeout
        out = out.decode("utf-8", "replace")
        took = time.monotonic() - started
        problems = []
        if p.returncode < 0:
            problems.append("ended by signal %d" % -p.returncode)
        elif p.returncode not in case.rc:
            problems.append("exit status %d, expected %s" % (p.returncode, "/".join(map(str, case.rc))))
        for mark in CRASH_MARKS:
            if mark in out:
                problems.append("crash report: " + mark)
        for name in case.names:
            lines = [l for l in out.splitlines() if name in l]
            if not lines:
                problems.append("no message names '%s'" % name)
            elif not any(any(d in l for d in DEEDS) for l in lines):
                problems.append("the message naming '%s' does not say what was done: %s" % (name, lines[0][:160]))
        for text in case.says:
            if text not in out:
                problems.append("the output does not say '%s'" % text)
        after_out = snapshot(ctx.outside)
        if after_out != before_out:
            changed = sorted(set(after_out.items()) ^ set(before_out.items()))
            problems.append("outside the folder changed: %s" % (changed[0][0] if changed else "?"))
        new_root = sorted(set(os.listdir(root)) - set(before_root) - {"xdg-cache", ".cache", ".local", ".config"})
        if new_root:
            problems.append("new files beside the folder: %s" % new_root)
        if case.progress and os.path.isdir(ctx.save):
            problems += ["lost " + m for m in progress_kept(ctx, case.names)]
        if case.check:
            why = case.check(ctx, out)
            if why:
                problems.append(why)
        if problems:
            tail = "\n".join("      | " + l for l in out.splitlines()[-12:])
            return "fail", "; ".join(problems) + " (%.1f s)\n%s" % (took, tail)
        return "ok", "%.1f s" % took
    finally:
        if getattr(ctx, "mounted", None):
            subprocess.run(["umount", ctx.mounted], stderr=subprocess.DEVNULL)
        if keep:
            print("      kept " + root)
        else:
            subprocess.run(["chmod", "-R", "u+rwX", root], stderr=subprocess.DEVNULL)
            shutil.rmtree(root, ignore_errors=True)


# ---- a hostile HTTP server, on 127.0.0.1 only ----

def gzip_bomb(size):
    co = zlib.compressobj(9, zlib.DEFLATED, 31)
    chunk = b"\0" * (1 << 20)
    out = [co.compress(chunk) for _ in range(size >> 20)]
    out.append(co.flush())
    return b"".join(out)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    bomb = None

    def log_message(self, *a):
        pass

    def send(self, code, body, ctype="application/json", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        for k, v in extra:
            self.send_header(k, v)
        if not any(k == "Content-Length" for k, _ in extra):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?")[0]
        url = self.server.base
        try:
            if path == "/deep":  # nested just under the cap
                self.send(200, b'{"x": ' + b"[" * 60 + b"]" * 60 + b"}")
            elif path == "/toodeep":
                self.send(200, b'{"x": ' + b"[" * 100000 + b"]" * 100000 + b"}")
            elif path == "/huge-declared":
                self.send_response(200)
                self.send_header("Content-Length", str(10 ** 12))
                self.end_headers()
                self.wfile.write(b"{")
                time.sleep(3)
            elif path == "/huge":
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.end_headers()
                for _ in range(64):
                    self.wfile.write(b" " * (1 << 20))
            elif path == "/drip":
                self.send_response(200)
                self.send_header("Content-Length", "100000")
                self.end_headers()
                for _ in range(40):
                    self.wfile.write(b" ")
                    self.wfile.flush()
                    time.sleep(0.5)
            elif path == "/silence":
                time.sleep(30)
            elif path == "/redirect-file":
                self.send(302, b"", extra=[("Location", "file:///etc/passwd")])
            elif path == "/redirect-gopher":
                self.send(302, b"", extra=[("Location", "gopher://127.0.0.1/")])
            elif path == "/redirect-loop":
                self.send(302, b"", extra=[("Location", url + "/redirect-loop")])
            elif path == "/wrong-types":
                self.send(200, json.dumps({"houseAd_delay": [1, 2], "cross_promo": {"a": 1},
                                           "leaderboards_id": 5, "x": None}).encode())
            elif path == "/bomb":
                self.send(200, Handler.bomb, extra=[("Content-Encoding", "gzip")])
            elif path == "/broken":
                self.send_response(200)
                self.send_header("Content-Length", "1000")
                self.end_headers()
                self.wfile.write(b'{"houseAd_delay": ')
                self.wfile.flush()
                self.connection.shutdown(socket.SHUT_RDWR)
            elif path.startswith("/promo-"):
                kind, target = path[len("/promo-"):].split("-", 1)
                promo = {"appName": "Hostile", "actionUrl": "https://example.invalid/"}
                promo["videoUrl" if kind == "video" else "imageUrl"] = url + "/" + target
                self.send(200, json.dumps({"cross_promo": json.dumps(promo)}).encode())
            elif path == "/picture-bomb":  # a PNG header claiming 60000 x 60000
                png = b"\x89PNG\r\n\x1a\n" + b"\0\0\0\rIHDR" + (60000).to_bytes(4, "big") * 2 + b"\x08\x06\0\0\0"
                self.send(200, png + b"\0" * 100, "image/png")
            elif path == "/picture-junk":
                self.send(200, os.urandom(5000), "image/png")
            elif path == "/video-junk":
                self.send(200, os.urandom(200000), "video/mp4")
            elif path == "/video-cut":
                self.send(200, b"\0\0\0\x20ftypisom" + os.urandom(3000), "video/mp4")
            else:
                self.send(404, b"{}")
        except (BrokenPipeError, ConnectionResetError, OSError):
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # clients that hang up on a hostile answer are what the cases are about


def start_server():
    Handler.bomb = gzip_bomb(256 << 20)
    s = Server(("127.0.0.1", 0), Handler)
    s.base = "http://127.0.0.1:%d" % s.server_address[1]
    s.url = s.base
    threading.Thread(target=s.serve_forever, daemon=True).start()
    return s


# ---- the table ----

def json_damages(name, good):
    """(label, bytes or callable(ctx), must_name) for a JSON file of the folder."""
    out = [
        ("nested 10 deep", nested(good, 10), False),
        ("nested 10^4 deep", nested(good, 10 ** 4), True),
        ("nested 10^6 deep", nested(good, 10 ** 6), True),
        ("empty", b"", True),
        ("BOM", b"\xef\xbb\xbf" + good, False),
        ("invalid UTF-8", good.replace(b'"format"', b'"fo\xff\xfermat"'), True),
        ("NUL bytes", good[:20] + b"\0\0\0" + good[20:], True),
        ("duplicate keys", good.replace(b"{", b'{"format": 7, ', 1), False),
        ("not an object", b"[1, 2, 3]", True),
    ]
    for frac in (0.1, 0.5, 0.9, 0.999):
        out.append(("cut at %d%%" % int(frac * 100) if frac < 0.99 else "last byte cut", good[:int(len(good) * frac)] if frac < 0.99 else good[:-2], True))
    return out


def kinds(name):
    """Entries that are not a plain file, in the file's place."""
    def folder(ctx):
        ctx.remove(name)
        os.makedirs(ctx.path(name))
        with open(os.path.join(ctx.path(name), "inside"), "wb") as f:
            f.write(b"x")

    def fifo(ctx):
        ctx.remove(name)
        os.mkfifo(ctx.path(name))

    def loop(ctx):
        ctx.remove(name)
        os.symlink(name, ctx.path(name))

    def out_link(ctx):
        ctx.remove(name)
        os.symlink(os.path.join(ctx.outside, "victim.txt"), ctx.path(name))

    def dangling(ctx):
        ctx.remove(name)
        os.symlink(os.path.join(ctx.outside, "created-through-link"), ctx.path(name))

    def huge(ctx):
        ctx.remove(name)
        with open(ctx.path(name), "wb") as f:
            f.truncate(200 << 20)

    return [("a folder", folder, True), ("a FIFO", fifo, True), ("a symlink loop", loop, True),
            ("a link out of the folder", out_link, False), ("a dangling link", dangling, False),
            ("200 MB", huge, True)]


def save_entry_cases():
    """Every key of the save with a value of every wrong type, and the bad numbers."""
    cases = []
    base = json.loads(base_save())
    wrong = {"float": [{"string": "208"}, {"bool": True}, {"int": "x"}, {"dict": {}}, {"float": "nan"},
                       {"float": "inf"}, {"float": 1e308}, {"float": -5.0}],
             "string": [{"float": 1.0}, {"bool": False}, {"string": 5}],
             "bool": [{"float": 1.0}, {"string": "true"}, {"bool": 1}],
             "long": [{"string": "x"}, {"bool": True}, {"long": 1.5}]}
    for key, entry in base["values"].items():
        tag = next(iter(entry))
        for bad in wrong[tag]:
            doc = json.loads(base_save())
            doc["values"][key] = bad
            data = json.dumps(doc).encode()
            label = "save entry %s = %s" % (key, json.dumps(bad))
            # A stars entry of a wrong type was lost silently before: the file itself must be kept.
            cases.append((label, data))
    # Tokens JSON does not have: the whole file is unreadable and moved aside.
    for token in (b"NaN", b"Infinity", b"-Infinity", b"1e999"):
        cases.append(("save stars " + token.decode(), base_save().replace(b"208.0", token)))
    return cases


def build_table(server):
    table = []

    def damage_case(name, label, data, must, quick=False):
        def setup(ctx, data=data):
            ctx.damage(name, data)
        # A damaged save is an error (exit 1); others may be warnings.
        return Case("%s: %s" % (name, label), setup, names=(name,) if must else (), quick=quick)

    for name, good in JSON_FILES.items():
        for label, data, must in json_damages(name, good()):
            table.append(damage_case(name, label, data, must, quick=label in ("nested 10^6 deep", "cut at 50%")))
        for label, fn, must in kinds(name):
            def setup(ctx, fn=fn):
                fn(ctx)
            # In place of the save itself there is no progress left to keep.
            table.append(Case("%s: %s" % (name, label), setup, names=(name,) if must else (),
                              quick=label in ("a FIFO", "a link out of the folder"),
                              progress=name != "app_save.json"))

    for label, data in save_entry_cases():
        table.append(Case(label, lambda ctx, data=data: ctx.damage("app_save.json", data), names=("app_save.json",),
                          quick="stars" in label and "string" in label))

    # The analytics journal: a torn line is cut back; links and other kinds are refused.
    def torn(ctx):
        ctx.write("analytics.jsonl", b'{"time":"x","service":"app"}\n{"time":"y","serv')
    table.append(Case("analytics.jsonl: a torn last line", torn, names=("analytics.jsonl",), progress=True))
    for label, fn, must in kinds("analytics.jsonl"):
        if label == "200 MB":
            continue
        table.append(Case("analytics.jsonl: " + label, lambda ctx, fn=fn: fn(ctx),
                          names=("analytics.jsonl",) if label != "a dangling link" else (), quick=label == "a link out of the folder"))

    # The lock: anything that keeps it from being taken means running without saving.
    for label, fn, must in kinds(".lock"):
        if label == "200 MB":
            continue
        refuses = label in ("a folder", "a FIFO")
        table.append(Case(".lock: " + label, lambda ctx, fn=fn: fn(ctx), rc=(1,) if refuses else (0, 1),
                          says=("without saving",) if refuses else (), quick=label in ("a folder", "a dangling link")))

    # The cache folder: a link out of the folder is not used, nor is a file or FIFO in its place.
    def cache_link(ctx):
        os.symlink(os.path.join(ctx.outside, "folder"), ctx.path("cache"))
    table.append(Case("cache: a link out of the folder", cache_link, says=("not using it",), quick=True))
    def cache_file(ctx):
        ctx.write("cache", b"not a folder")
    table.append(Case("cache: a file", cache_file, says=("cache",)))
    def trailers_link(ctx):
        os.makedirs(ctx.path("cache"))
        os.symlink(os.path.join(ctx.outside, "folder"), ctx.path("cache/trailers"))
    table.append(Case("cache/trailers: a link out of the folder", trailers_link, says=("not using it",)))

    # Permissions, as an unprivileged user.
    def as_nobody(mode):
        def setup(ctx):
            if os.getuid() != 0:
                return "not root: no other user to run as"
            try:
                subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "true"],
                               check=True, capture_output=True)
            except Exception:
                return "setpriv cannot switch to the user nobody here"
            os.chown(ctx.save, 65534, 65534)
            for n in os.listdir(ctx.save):
                os.chown(ctx.path(n), 65534, 65534)
            if mode == "unreadable":
                os.chmod(ctx.path("app_save.json"), 0o200)
            elif mode == "readonly":
                os.chmod(ctx.save, 0o555)
            return None
        return setup
    def root_lock(ctx):
        skip = as_nobody("lock")(ctx)
        if skip:
            return skip
        # Left by a run with sudo: the user may not open it for writing.
        with open(ctx.path(".lock"), "wb"):
            pass
        os.chmod(ctx.path(".lock"), 0o644)
        return None
    table.append(Case(".lock: left by root, not writable for the user", root_lock, user="nobody", rc=(1,),
                      says=("without saving", ".lock"), quick=True))
    table.append(Case("app_save.json: unreadable as an unprivileged user", as_nobody("unreadable"), user="nobody",
                      names=("app_save.json",), quick=True))
    table.append(Case("save folder: read-only as an unprivileged user", as_nobody("readonly"), user="nobody",
                      says=("without saving",)))

    # A full disk.
    def full_tmpfs(ctx):
        if os.getuid() != 0:
            return "not root: cannot mount a small tmpfs"
        save = ctx.save
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", save], capture_output=True)
        if r.returncode != 0:
            return "mount is not permitted here (%s)" % r.stderr.decode().strip()[:80]
        ctx.mounted = save
        ctx.write("app_save.json", base_save())
        # Filled up to the last block: the game's next write finds no room.
        fd = os.open(ctx.path("filler"), os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            while True:
                os.write(fd, b"\0" * 512)
        except OSError:
            pass
        os.close(fd)
        return None

    def said_full(ctx, out):
        if "cannot write" in out and "No space left on device" not in out:
            return "a failed write does not say the disk is full"
        return None
    table.append(Case("save folder: a full tmpfs", full_tmpfs, args=["--autoplay"], frames=1500, check=said_full))

    # The folder deleted while the game runs: the failed save says the folder is gone.
    def delete_later(ctx, p):
        time.sleep(2.0)
        shutil.rmtree(ctx.save, ignore_errors=True)

    def said_gone(ctx, out):
        if "cannot write" in out and "does not exist" not in out:
            return "a failed write does not say the folder is gone"
        return None
    table.append(Case("save folder: deleted mid-run", None, window=True, frames=300, args=["--autoplay"],
                      during=delete_later, check=said_gone, progress=False))

    # Two copies on one folder: the second says so, runs without saving and exits 1.
    def second_copy(ctx, p):
        # Once the first copy holds the folder's lock (however long its start takes), a second
        # one starts on the same folder; then the first is told to quit.
        import fcntl
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and p.poll() is None:
            try:
                fd = os.open(ctx.path(".lock"), os.O_RDWR | os.O_NOFOLLOW)
            except OSError:
                time.sleep(0.1)
                continue
            try:
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                fcntl.flock(fd, fcntl.LOCK_UN)
                held = False
            except OSError:
                held = True
            os.close(fd)
            if held:
                break
            time.sleep(0.1)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=ctx.root,
                   XDG_CACHE_HOME=os.path.join(ctx.root, "xdg-cache"))
        r = subprocess.run([ctx.binary, "--headless", "--frames", "30", "--save-dir", ctx.save], env=env,
                           capture_output=True, timeout=120)
        ctx.second = (r.returncode, r.stdout.decode() + r.stderr.decode(), p.poll() is None)
        p.send_signal(signal.SIGTERM)

    def second_refused(ctx, out):
        rc, text, overlapped = getattr(ctx, "second", (None, "", False))
        if not overlapped:
            return "the first copy ended before the second one ran"
        if rc != 1 or "in use by another copy of the game" not in text or "without saving" not in text:
            return "the second copy did not refuse to save (exit %s)" % rc
        return None
    table.append(Case("two copies on one folder", None, window=True, frames=36000, during=second_copy,
                      check=second_refused, quick=True, timeout=300))

    # The remote configuration, pictures and videos from a hostile server.
    for path in ("deep", "toodeep", "huge-declared", "huge", "drip", "silence", "redirect-file", "redirect-gopher",
                 "redirect-loop", "wrong-types", "bomb", "broken", "missing"):
        says = {"huge-declared": ("larger than",), "huge": ("larger than",), "bomb": ("larger than",),
                "redirect-file": ("another scheme",), "redirect-gopher": ("another scheme",),
                "toodeep": ("nested deeper",)}.get(path, ())
        table.append(Case("remote config: " + path, None, window=True, frames=420, args=["--remote-config", "{url}/" + path],
                          says=says, quick=path == "huge-declared"))
    for kind, target in (("image", "picture-bomb"), ("image", "picture-junk"), ("image", "bomb"), ("image", "silence"),
                         ("image", "redirect-file"), ("video", "video-junk"), ("video", "video-cut"), ("video", "bomb"),
                         ("video", "redirect-file"), ("video", "drip")):
        table.append(Case("cross promo %s: %s" % (kind, target), None, window=True, frames=420,
                          args=["--remote-config", "{url}/promo-%s-%s" % (kind, target)]))

    # Replays and trailer clips, cut and flipped.
    def recorded(ctx):
        r = subprocess.run([ctx.binary, "--headless", "--frames", "240", "--autoplay", "--seed", "5",
                            "--record", os.path.join(ctx.root, "run.replay")],
                           env=dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=ctx.root,
                                    XDG_CACHE_HOME=os.path.join(ctx.root, "xdg-cache")),
                           capture_output=True, timeout=120)
        with open(os.path.join(ctx.root, "run.replay"), "rb") as f:
            return f.read()

    for label, change in (("cut in half", lambda b: b[:len(b) // 2]), ("last byte cut", lambda b: b[:-1]),
                          ("a byte flipped", lambda b: b[:len(b) // 3] + bytes([b[len(b) // 3] ^ 0x20]) + b[len(b) // 3 + 1:]),
                          ("empty", lambda b: b""), ("NUL bytes", lambda b: b[:10] + b"\0" * 10 + b[10:])):
        def setup(ctx, change=change):
            data = recorded(ctx)
            with open(os.path.join(ctx.root, "hostile.replay"), "wb") as f:
                f.write(change(data))
        table.append(Case("replay: " + label, setup, args=["--replay", "{root}/hostile.replay"], rc=(1,),
                          names=("hostile.replay",), quick=label == "a byte flipped"))
    for label, make in (("a FIFO", lambda p: os.mkfifo(p)), ("a folder", lambda p: os.makedirs(p)),
                        ("missing", lambda p: None)):
        def setup(ctx, make=make):
            make(os.path.join(ctx.root, "hostile.replay"))
        table.append(Case("replay: " + label, setup, args=["--replay", "{root}/hostile.replay"], rc=(1,),
                          names=("hostile.replay",), quick=label == "a FIFO", timeout=30))

    def trailers(ctx):
        # A window run writes the three trailers into the folder's cache on a worker; it is told to
        # quit once they are all there (or after two minutes).
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=ctx.root,
                   XDG_CACHE_HOME=os.path.join(ctx.root, "xdg-cache"))
        folder = ctx.path("cache/trailers")
        p = subprocess.Popen([ctx.binary, "--frames", "7200", "--save-dir", ctx.save], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        clips = []
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and p.poll() is None:
            clips = sorted(n for n in os.listdir(folder) if n.endswith(".clip")) if os.path.isdir(folder) else []
            if len(clips) == 3:
                break
            time.sleep(0.2)
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(timeout=60)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
        return clips if len(clips) == 3 else None

    for label, change in (("cut", lambda b: b[:len(b) // 2]), ("a bit flipped", lambda b: b[:len(b) // 2] + bytes([b[len(b) // 2] ^ 1]) + b[len(b) // 2 + 1:]),
                          ("padded", lambda b: b + b"tail")):
        def setup(ctx, change=change):
            clips = trailers(ctx)
            if not clips:
                return "the trailers were not written within two minutes"
            p = ctx.path("cache/trailers/" + clips[0])
            with open(p, "rb") as f:
                data = f.read()
            with open(p, "wb") as f:
                f.write(change(data))
            ctx.clip = clips[0]
        table.append(Case("trailer clip: " + label, setup, frames=30, says=("writing it again",), timeout=180))

    def trailer_fifo(ctx):
        os.makedirs(ctx.path("cache/trailers"))
        os.mkfifo(ctx.path("cache/trailers/trailer-0-v3.clip"))
    table.append(Case("trailer clip: a FIFO", trailer_fifo, frames=30, says=("trailer-0-v3.clip",), quick=True))

    # Extreme values for every flag: refused with exit 2 naming the flag, or taken.
    refused = [
        ["--frames", "-1"], ["--frames", "abc"], ["--frames", "99999999999999999999"], ["--frames"],
        ["--fixed-dt", "0"], ["--fixed-dt", "nan"], ["--fixed-dt", "inf"], ["--fixed-dt", "2"], ["--fixed-dt", "-1"],
        ["--screenshot", ""], ["--screenshot", "x.png@0"], ["--screenshot", "x.png@-3"], ["--screenshot", "x.png@q"],
        ["--taps", "nan"], ["--taps", "inf"], ["--taps", "-1"], ["--taps", "1,,2"], ["--taps", "1e300"],
        ["--skill", "-5"], ["--skill", "nan"], ["--skill", "1e12"], ["--seed", "-1"], ["--seed", "x"],
        ["--size", "0x0"], ["--size", "100000x100000"], ["--size", "x"], ["--size", "-4x-4"],
        ["--renderer", "bogus"], ["--log-level", "shout"], ["--screen", "bogus"], ["--challenge", ""],
        ["--save-dir", ""], ["--remote-config", "ftp://127.0.0.1/"], ["--remote-config", "file:///etc/passwd"],
        ["--bogus-flag"], ["--no-draw"],
    ]
    for args in refused:
        flag = args[0]
        # --no-draw is refused without --headless: that case runs as a window.
        table.append(Case("flag " + " ".join(args), None, args=args, window=flag == "--no-draw",
                          rc=(2,), says=(flag,), frames=5, quick=args in (["--taps", "nan"], ["--frames", "-1"]),
                          progress=True, timeout=30))
    taken = [
        (["--frames", "1"], (0,)), (["--fixed-dt", "1"], (0,)), (["--fixed-dt", "0.000001"], (0,)),
        (["--seed", "18446744073709551615"], (0, 2)), (["--taps", "0,1e9"], (0,)), (["--skill", "1000"], (0,)),
        (["--challenge", "no_such_challenge"], (0, 1)), (["--size", "64x64"], (0, 2)), (["--size", "8192x8192"], (0, 1, 2)),
    ]
    for args, rc in taken:
        table.append(Case("flag " + " ".join(args), None, args=args, rc=rc, frames=20, timeout=60))

    # A font and a recording that are not what they should be: refused at once, exit 1.
    def font_kinds(kind):
        def setup(ctx):
            p = os.path.join(ctx.root, "font.ttf")
            if kind == "fifo":
                os.mkfifo(p)
            elif kind == "folder":
                os.makedirs(p)
            elif kind == "junk":
                with open(p, "wb") as f:
                    f.write(os.urandom(3000))
            elif kind == "empty":
                open(p, "wb").close()
        return setup
    for kind in ("fifo", "folder", "junk", "empty", "missing"):
        table.append(Case("--font " + kind, font_kinds(kind), args=["--font", "{root}/font.ttf"], rc=(1,),
                          says=("font.ttf", "--font"), frames=5, timeout=30, quick=kind == "fifo"))
    def record_fifo(ctx):
        os.mkfifo(os.path.join(ctx.root, "rec.replay"))
    table.append(Case("--record a FIFO", record_fifo, args=["--record", "{root}/rec.replay"], rc=(1,),
                      says=("rec.replay",), frames=30, timeout=60))
    table.append(Case("--record /proc/version", None, args=["--record", "/proc/version"], rc=(1,),
                      says=("/proc/version",), frames=30, timeout=60))

    def shot_fifo(ctx):
        os.mkfifo(os.path.join(ctx.root, "shot.png"))
    table.append(Case("--screenshot a FIFO", shot_fifo, args=["--screenshot", "{root}/shot.png"], rc=(1,),
                      names=("shot.png",), frames=5, timeout=30, quick=True))
    table.append(Case("--screenshot /proc/version", None, args=["--screenshot", "/proc/version"], rc=(1,),
                      names=("/proc/version",), frames=5, timeout=30))
    table.append(Case("--screenshot into a missing folder", None, args=["--screenshot", "{root}/no/such/shot.png"],
                      rc=(1,), names=("shot.png",), frames=5, timeout=30))

    def save_dir_file(ctx):
        with open(os.path.join(ctx.root, "plainfile"), "wb") as f:
            f.write(b"x")
    table.append(Case("--save-dir a file", save_dir_file, args=["--save-dir", "{root}/plainfile"], rc=(0, 1),
                      says=("plainfile",), frames=5, progress=False))
    def save_dir_fifo(ctx):
        os.mkfifo(os.path.join(ctx.root, "fifo-dir"))
    table.append(Case("--save-dir a FIFO", save_dir_fifo, args=["--save-dir", "{root}/fifo-dir"], rc=(0, 1),
                      says=("fifo-dir",), frames=5, progress=False, timeout=30))
    return table


def main():
    args = sys.argv[1:]
    if not args or args[0].startswith("-"):
        usage("the first argument is the game's binary")
    binary = args.pop(0)
    quick = keep = listing = False
    only = None
    while args:
        a = args.pop(0)
        if a == "--quick":
            quick = True
        elif a == "--keep":
            keep = True
        elif a == "--list":
            listing = True
        elif a == "--only":
            if not args:
                usage("--only needs a text")
            only = args.pop(0)
        else:
            usage("unknown argument '%s'" % a)
    if not (os.path.isfile(binary) and os.access(binary, os.X_OK)):
        usage("'%s' is not an executable" % binary)
    binary = os.path.abspath(binary)
    server = start_server()
    table = build_table(server)
    if quick:
        table = [c for c in table if c.quick]
    if only:
        table = [c for c in table if only in c.name]
    if listing:
        for c in table:
            print(c.name)
        return 0
    if not table:
        usage("no case matches")
    failed = skipped = 0
    for c in table:
        result, detail = run_case(c, binary, server, keep)
        if result == "fail":
            failed += 1
            print("FAIL %s: %s" % (c.name, detail), flush=True)
        elif result == "skip":
            skipped += 1
            print("skip %s: %s" % (c.name, detail), flush=True)
        elif os.environ.get("HOSTILE_VERBOSE"):
            print("ok   %s (%s)" % (c.name, detail), flush=True)
    if skipped:
        print("%d skipped (reasons above)" % skipped)
    print("%d cases, %d failed" % (len(table), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
