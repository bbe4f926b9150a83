"""Crash trials of the game: see scripts/crashtest.

Each worker keeps one save folder across its trials, so progress builds up and any trial that
loses some shows as a statistic that went backwards."""
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

if len(sys.argv) != 3:
    sys.exit("usage: crashtest.py GAME TRIALS (scripts/crashtest builds the game and runs this)")
if not sys.argv[2].isdigit() or int(sys.argv[2]) < 1:
    sys.exit(f"crashtest: TRIALS must be a whole number from 1, not '{sys.argv[2]}'")
GAME, TRIALS = sys.argv[1], int(sys.argv[2])
WORKERS = max(1, min(int(os.environ.get("JOBS", "4")), TRIALS))
# Statistics that only ever grow.
GROWING = ["app_stats-games_played", "app_stats-total_scores", "app_stats-highscore",
           "app_stats-unique_daily_logins"]
KEPT = ["app_save.json", "prefs.json", "leaderboard.json", "remote_config.json", "default.json"]


def read_json(path):
    with open(path, "rb") as f:
        return json.loads(f.read().decode("utf-8"))


def check_folder(folder):
    """The torn files of the folder (names), and the save's statistics."""
    torn = []
    for name in os.listdir(folder):
        if ".corrupt-" in name or ".damaged-" in name:
            torn.append(name)  # a start found a file it could not read
    stats = {}
    for name in KEPT:
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            continue
        try:
            doc = read_json(path)
            if not isinstance(doc, dict) or doc.get("format") != 1:
                torn.append(name)
            elif name == "app_save.json":
                for key, entry in doc["values"].items():
                    if isinstance(entry, dict) and len(entry) == 1:
                        value = next(iter(entry.values()))
                        if isinstance(value, (int, float)):
                            stats[key] = value
            elif name == "leaderboard.json":
                scores = [e["score"] for b in doc["boards"].values() for e in b]
                stats["leaderboard_best"] = max(scores, default=0)
        except (ValueError, KeyError, TypeError):
            torn.append(name)
    log = os.path.join(folder, "analytics.jsonl")
    if os.path.exists(log):
        with open(log, "rb") as f:
            data = f.read()
        lines = data.split(b"\n")
        # The last piece has no newline: a line still being written when the process died. The
        # next start cuts it back; only a whole line that does not parse is torn.
        for line in lines[:-1]:
            try:
                json.loads(line.decode("utf-8"))
            except ValueError:
                torn.append("analytics.jsonl")
                break
    return torn, stats


def temporaries(folder):
    try:
        return any(".tmp-" in n for n in os.listdir(folder))
    except FileNotFoundError:
        return False


def trial(folder, seed, rng):
    cmd = [GAME, "--headless", "--no-draw", "--autoplay", "--skill", "40", "--frames", "100000000",
           "--save-dir", folder, "--seed", str(seed), "--log-level", "off"]
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mode = rng.choice(["random", "temporary", "term"])
    deadline = time.monotonic() + rng.uniform(0.05, 4.0)
    if mode == "temporary":
        # Right after a write has begun: poll for a temporary file as fast as we can.
        while time.monotonic() < deadline + 4.0 and not temporaries(folder):
            if proc.poll() is not None:
                break
        proc.send_signal(signal.SIGKILL)
    else:
        while time.monotonic() < deadline and proc.poll() is None:
            time.sleep(0.002)
        if mode == "term":
            # The quit path (a save) cut short by a kill.
            proc.send_signal(signal.SIGTERM)
            time.sleep(rng.uniform(0.0, 0.03))
        proc.send_signal(signal.SIGKILL)
    proc.wait()
    return mode


def worker(index, count, results):
    rng = random.Random(1000 + index)
    folder = tempfile.mkdtemp(prefix="hoopland-crash-")
    best = {}
    torn_total = lost_total = 0
    try:
        for i in range(count):
            mode = trial(folder, rng.randrange(1 << 30), rng)
            torn, stats = check_folder(folder)
            lost = [k for k in GROWING if stats.get(k, 0) < best.get(k, 0)]
            # A best score already posted but missing from the save was lost too.
            if stats.get("leaderboard_best", 0) > stats.get("app_stats-highscore", 0) and \
                    stats.get("leaderboard_best", 0) > 1:
                lost.append("highscore below the leaderboard's best")
            if torn:
                torn_total += 1
                print(f"crashtest: torn after a {mode} kill: {', '.join(torn)} (kept in {folder})",
                      file=sys.stderr)
            if lost:
                lost_total += 1
                print(f"crashtest: lost after a {mode} kill: {', '.join(lost)}", file=sys.stderr)
            for k in GROWING:
                best[k] = max(best.get(k, 0), stats.get(k, 0))
            if torn:
                # Keep the evidence, and go on in a fresh folder.
                folder = tempfile.mkdtemp(prefix="hoopland-crash-")
                best = {}
        results[index] = (count, torn_total, lost_total, best.get("app_stats-games_played", 0))
    finally:
        if not torn_total:
            shutil.rmtree(folder, ignore_errors=True)


def main():
    results = {}
    per = [TRIALS // WORKERS + (1 if i < TRIALS % WORKERS else 0) for i in range(WORKERS)]
    threads = [threading.Thread(target=worker, args=(i, n, results)) for i, n in enumerate(per)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    trials = sum(r[0] for r in results.values())
    torn = sum(r[1] for r in results.values())
    lost = sum(r[2] for r in results.values())
    games = sum(r[3] for r in results.values())
    print(f"{trials} trials, {torn} torn, {lost} lost ({games:.0f} games finished in all)")
    sys.exit(0 if trials == TRIALS and torn == 0 and lost == 0 else 1)


main()
