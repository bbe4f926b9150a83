"""A long headless run of the bot: see scripts/soak."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

def whole_number(text, name):
    if not text.isdigit() or int(text) < 1:
        sys.exit(f"soak: {name} must be a whole number from 1, not '{text}'")
    return int(text)


if len(sys.argv) != 3:
    sys.exit("usage: soak.py GAME GAMES (scripts/soak builds the game and runs this)")
GAME, GAMES = sys.argv[1], whole_number(sys.argv[2], "GAMES")


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def first_run_work(pid):
    """True while the game's first-run worker (the trailer clips it encodes) is alive."""
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                if f.read().strip() == "trailers":
                    return True
    except OSError:
        pass
    return False


class Journal:
    """Reads the finished sessions from analytics.jsonl as it grows."""

    def __init__(self, path):
        self.path, self.offset, self.rest = path, 0, b""
        self.finished, self.scores = 0, 0

    def poll(self):
        if not os.path.exists(self.path):
            return
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        self.offset += len(data)
        lines = (self.rest + data).split(b"\n")
        self.rest = lines.pop()
        for line in lines:
            event = json.loads(line)
            # Each event reaches several services; the engine's analytics keeps numbers as numbers.
            if event.get("service") == "engine" and event.get("event") == "session_finish":
                self.finished += 1
                self.scores += event.get("payload", {}).get("session_score", 0)


def read_log(f):
    f.flush()
    f.seek(0)
    return f.read().decode(errors="replace")


def main():
    folder = tempfile.mkdtemp(prefix="hoopland-soak-")
    ok = False
    proc = None
    try:
        started = time.monotonic()
        cmd = [GAME, "--headless", "--no-draw", "--autoplay", "--frames", "1000000000",
               "--save-dir", folder, "--seed", "11", "--log-level", "warning"]
        # The log goes to a file: a pipe nobody reads during the run would fill up and stop the game.
        errlog = open(os.path.join(folder, "stderr.log"), "w+b")
        proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=errlog)
        journal = Journal(os.path.join(folder, "analytics.jsonl"))
        # The memory the end is held against is taken once the first game's one-time work is
        # over: on a fresh folder the game encodes its trailer clips in the background for the
        # first few seconds (a hundred games at this speed), and the first result screen opens
        # the house ad's clip, which brings in the video libraries. Sampled at the first game's
        # end, the figure depended on how far the encoder had got (77-86 MiB between runs). So:
        # the end of the second game that finishes after the clip worker has gone.
        first_rss = last_rss = first_at = 0
        worker_seen, settled_from = False, None
        curve, mark = [], max(1, GAMES // 10)
        while proc.poll() is None and journal.finished < GAMES:
            time.sleep(0.05)
            journal.poll()
            rss = rss_kib(proc.pid)
            if settled_from is None and journal.finished >= 1:
                if first_run_work(proc.pid):
                    worker_seen = True
                else:
                    settled_from = journal.finished if worker_seen else 0
            if settled_from is not None and not first_rss and journal.finished >= settled_from + 2:
                first_rss, first_at = rss, journal.finished
            if journal.finished >= mark * (len(curve) + 1) and len(curve) < 10:
                curve.append((journal.finished, rss))
            last_rss = rss
        if proc.poll() is not None:
            print(f"soak: the game ended early (exit {proc.returncode}):\n{read_log(errlog)}")
            return False
        proc.send_signal(signal.SIGTERM)  # quits the way a player closing the window does
        proc.wait(timeout=60)
        errors = read_log(errlog)
        journal.poll()
        seconds = time.monotonic() - started
        with open(os.path.join(folder, "app_save.json")) as f:
            values = json.load(f)["values"]

        def stat(key):
            entry = values.get("app_stats-" + key, {})
            return next(iter(entry.values()), 0) if entry else 0

        played, total = stat("games_played"), stat("total_scores")
        growth = (last_rss - first_rss) / first_rss * 100 if first_rss else 0.0
        memory = (f"memory {first_rss / 1024:.1f} MiB after game {first_at} (the first one-time "
                  f"work done), {last_rss / 1024:.1f} MiB at the end ({growth:+.1f} %)"
                  if first_rss else f"memory {last_rss / 1024:.1f} MiB at the end")
        print(f"soak: {journal.finished} games in {seconds:.0f} s ({journal.finished / seconds:.1f} "
              f"games/s); games_played {played:.0f}, total_scores {total:.0f} (sessions' scores "
              f"{journal.scores}); {memory}")
        print("soak: memory by games: " + ", ".join(f"{g} {r / 1024:.1f}" for g, r in curve))
        problems = []
        if played != journal.finished:
            problems.append(f"games_played {played:.0f} != {journal.finished} finished sessions")
        if total != journal.scores:
            problems.append(f"total_scores {total:.0f} != {journal.scores}, the sum of the sessions' scores")
        memory_note = ""
        if not first_rss:
            # A short soak ends inside the first games' one-time work: no figure to hold the end
            # against, so the memory is not judged (the counts and scores still are).
            memory_note = (f" (memory not checked: {journal.finished} game(s) end before the "
                           "one-time work of the first games is over; a few hundred games check it)")
        elif last_rss > first_rss * 1.05:
            problems.append(f"memory grew {growth:+.1f} % (more than 5 %)")
        if proc.returncode != 0:
            problems.append(f"the game exited with {proc.returncode}: {errors[-2000:]}")
        for p in problems:
            print("soak: FAILED: " + p)
        ok = not problems
        if ok:
            print("soak: passed" + memory_note)
    finally:
        if proc_alive(proc):
            proc.kill()
            proc.wait()
        if ok:
            shutil.rmtree(folder, ignore_errors=True)
        else:
            print(f"soak: the save folder is kept in {folder}")
    return ok


def proc_alive(proc):
    return proc is not None and proc.poll() is None


sys.exit(0 if main() else 1)
