"""A long headless run of the bot: see scripts/soak."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

GAME, GAMES = sys.argv[1], int(sys.argv[2])


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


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
        first_rss = last_rss = 0
        while proc.poll() is None and journal.finished < GAMES:
            time.sleep(0.05)
            journal.poll()
            rss = rss_kib(proc.pid)
            if journal.finished >= 1 and not first_rss:
                first_rss = rss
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
        print(f"soak: {journal.finished} games in {seconds:.0f} s; games_played {played:.0f}, "
              f"total_scores {total:.0f} (sessions' scores {journal.scores}); memory "
              f"{first_rss / 1024:.1f} MiB after the first game, {last_rss / 1024:.1f} MiB at the "
              f"end ({growth:+.1f} %)")
        problems = []
        if played != journal.finished:
            problems.append(f"games_played {played:.0f} != {journal.finished} finished sessions")
        if total != journal.scores:
            problems.append(f"total_scores {total:.0f} != {journal.scores}, the sum of the sessions' scores")
        if not first_rss or last_rss > first_rss * 1.05:
            problems.append(f"memory grew {growth:+.1f} % (more than 5 %)")
        if proc.returncode != 0:
            problems.append(f"the game exited with {proc.returncode}: {errors[-2000:]}")
        for p in problems:
            print("soak: FAILED: " + p)
        ok = not problems
        if ok:
            print("soak: passed")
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
