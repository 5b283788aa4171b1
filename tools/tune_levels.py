#!/usr/bin/env python3
"""Tunes the level set with the play bot and writes tools/level_tuning.json (then the levels), the
bot's table (tools/level_curve.json) and its chart.

For each level the limit (or, on a score goal, the target score) is moved until the bot's win rate
sits on the curve: the first levels of each set won in nearly every run, then a steady descent to
about half at the end. A move is sized from the last two rounds' rates (a secant step), so most
levels settle in a few rounds. Star scores are set from the scores of the bot's wins, so that every
level's wins spread over the star counts: one star for finishing the goal, two for a better than
middling game, three for the best fifth. Levels in FROZEN keep their numbers: they are the start
players and the tutorial know.

The table holds each level's file digest, the bot's runs, wins, wins by star count and runs that
did not end (stopped at the bot's time) over the final seeds, and for a timed level the wins with a third of its clock taken away (the clock has to
matter). tools/level_rules.py checks it against the curve and the files; the chart is
tools/level_chart.py's.

  tools/tune_levels.py BUILD/bot/kelvra-bot [--rounds N] [--seeds K] [--jobs J] [--chart FILE.svg]
  tools/tune_levels.py BUILD/bot/kelvra-bot --table-only     # the table and chart of the files as they are
"""
import argparse
import json
import math
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import level_chart  # noqa: E402
import level_rules  # noqa: E402
import make_levels as ml  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "assets")
CURVE_FILE = os.path.join(HERE, "level_curve.json")
CHART_FILE = os.path.join(HERE, "..", "build", "gallery", "level-curve.svg")
RUN = re.compile(r"-> (campaign|tournament) level (\d+), seed \d+: (\w+), stars (\d+), moves \d+, score (\d+)")
SETS = {"campaign": ml.CAMPAIGN, "tournament": ml.TOURNAMENT}
FROZEN = {"campaign": set(range(1, 11)), "tournament": {1}}
TOLERANCE = 0.06
ENDINGS = ("win", "lose", "bomb")   # a run that ends otherwise was stopped (the bot's time ran out)


def target_rate(index, count):
    """The win rate the curve asks of level index (1-based) in a set of count levels."""
    first, last = 0.96, 0.46
    flat = max(10, count // 6)         # the first levels (twenty of 120) stay easy
    tail = count // 6                  # the last ones sit around half
    if index <= flat:
        return first
    if index > count - tail:
        return last
    return first - (first - last) * (index - flat) / (count - tail - flat)


def r50(v):
    return max(50, int(v / 50) * 50)


def percentile(values, q):
    values = sorted(values)
    if not values:
        return 0
    return values[min(len(values) - 1, int(q * len(values)))]


def play(bot, seeds, jobs, levels=None, assets=None):
    """{set: {level: [(won, stars, score)]}}; levels: {set: [numbers]} (default: all)."""
    levels = levels or {k: list(range(1, len(v) + 1)) for k, v in SETS.items()}
    cmd = [bot, "--seeds", str(seeds), "--jobs", str(jobs), "--verbose"]
    for kind, numbers in levels.items():
        if numbers:
            cmd += ["--" + kind, ",".join(str(n) for n in numbers)]
    env = dict(os.environ)
    if assets:
        env["KELVRA_ASSETS_DIR"] = assets
    runs = {"campaign": {}, "tournament": {}}
    with subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env) as p:
        for line in p.stderr:
            m = RUN.search(line)
            if m:
                kind, level, ending, stars, score = m.group(1), int(m.group(2)), m.group(3), int(m.group(4)), int(m.group(5))
                runs[kind].setdefault(level, []).append((ending == "win", stars, score, ending))
    return runs


def base_stars(lv, limit):
    g = lv.grid()
    return ml.stars_for(lv.limit_type, limit, lv.star_factor, ml.obstacle_points(g),
                        (lv.getstars or 1) if lv.mode == ml.SCORE else None)


def next_knob(history, knob, off, lo, default, most, whole):
    """The next value of a level's knob (limit or target) from its last two (value, rate) points."""
    step = None
    if len(history) >= 2:
        (k0, p0), (k1, p1) = history[-2], history[-1]
        if k0 != k1 and p0 != p1:
            slope = (p1 - p0) / (k1 - k0)
            if (slope > 0) == (default > 0):   # the rate moves the expected way with the knob
                step = -off / slope
    if step is None:
        step = -default * (1 if off > 0 else -1) * (2 if abs(off) >= 0.25 else 1)
    step = max(-most, min(most, step))
    new = knob + (round(step) if whole else step)
    if whole and new == knob:
        new += -1 if off > 0 else 1
    return max(lo, new)


def tune(tuning, history, kind, levels, runs, settle_stars, move=True):
    moved = 0
    for n, lv in enumerate(levels, start=1):
        if n in FROZEN[kind]:
            continue
        entry = tuning[kind].setdefault(str(n), {})
        limit = entry.get("limit", lv.limit)
        stars = list(entry.get("stars") or base_stars(lv, limit))
        results = runs.get(n, [])
        if not results:
            continue
        rate = sum(1 for r in results if r[0]) / len(results)
        off = rate - target_rate(n, len(levels))
        h = history.setdefault(f"{kind} {n}", [])
        if lv.mode == ml.SCORE and lv.limit_type != ml.TIME:
            # The target score decides a score goal; the other stars sit around it. (On a clock the
            # clock decides: the five-second pieces keep a good run's clock going, so a higher
            # target only makes that run longer, never lost.)
            k = (lv.getstars or 1) - 1
            h.append((stars[k], rate))
            if move and abs(off) > TOLERANCE:
                # More points asked, fewer wins: the knob rises when the level is too easy.
                new = next_knob(h, stars[k], off, 50, -stars[k] * 0.08, stars[k] * (0.6 if abs(off) > 0.25 else 0.3), False)
                stars[k] = r50(new)
                moved += 1
        else:
            bombs = entry.get("bombs", list(lv.bombs) if lv.bombs else None)
            exploded = sum(1 for r in results if r[3] == "bomb")
            if move and off < -TOLERANCE and bombs and exploded * 2 >= len(results) - rate * len(results):
                # Most losses are bombs going off: more moves would not help, a longer fuse does.
                bombs[1] += 1 if off > -0.25 else 2
                entry["bombs"] = bombs
                h.clear()
                moved += 1
            else:
                h.append((limit, rate))
                if move and abs(off) > TOLERANCE:
                    timed = lv.limit_type == ml.TIME
                    limit = next_knob(h, limit, off, 15 if timed else 3, 5 if timed else 1, 25 if timed else 6, True)
                    moved += 1
        wins = [r[2] for r in results if r[0]]
        if settle_stars and len(wins) >= 3:
            if lv.mode == ml.SCORE:
                k = (lv.getstars or 1) - 1
                target = stars[k]
                # Better stars than the one asked for: from the scores of the wins.
                if k == 0:
                    stars[1] = max(target + 50, r50(percentile(wins, 0.45)))
                    stars[2] = max(stars[1] + 50, r50(percentile(wins, 0.8)))
                else:
                    stars[0] = r50(target * 0.65)
                    stars[2] = max(target + 50, r50(percentile(wins, 0.6)))
            else:
                # One star comes with the goal (a low bar); two and three from the wins' scores.
                stars[0] = r50(min(wins) * 0.5)
                stars[1] = max(stars[0] + 50, r50(percentile(wins, 0.45)))
                stars[2] = max(stars[1] + 50, r50(percentile(wins, 0.8)))
        entry["limit"] = limit
        entry["stars"] = stars
    return moved


def short_clock_runs(bot, seeds, jobs, tuning):
    """Wins of every timed level with two thirds of its clock, played on a copy of the set."""
    cut, numbers = {}, {}
    with tempfile.TemporaryDirectory(prefix="kelvra-levels-") as tmp:
        short = {k: {n: dict(v) for n, v in tuning.get(k, {}).items()} for k in SETS}
        for kind, levels in SETS.items():
            numbers[kind] = []
            for n, lv in enumerate(levels, start=1):
                if lv.limit_type != ml.TIME:
                    continue
                entry = short[kind].setdefault(str(n), {})
                limit = entry.get("limit", lv.limit)
                entry["limit"] = max(5, round(limit * level_rules.SHORT_CLOCK))
                cut[(kind, n)] = entry["limit"]
                numbers[kind].append(n)
        ml.write_all(tmp, short)
        runs = play(bot, seeds, jobs, numbers, tmp)
    return {key: (limit, runs[key[0]].get(key[1], [])) for key, limit in cut.items()}


def table(runs, short, seeds):
    """The bot's table of the files in assets/ as they are now."""
    files = level_rules.read_levels(ROOT)
    out = {"seeds": seeds, "bot": "kelvra-bot --seeds %d" % seeds}
    for kind, levels in SETS.items():
        rows = []
        texts = dict(files[kind])
        for n, lv in enumerate(levels, start=1):
            results = runs[kind].get(n, [])
            row = {"level": n, "digest": level_rules.digest(texts[n]), "timed": lv.limit_type == ml.TIME,
                   "target": round(target_rate(n, len(levels)), 3), "runs": len(results),
                   "wins": sum(1 for r in results if r[0]),
                   "unfinished": sum(1 for r in results if r[3] not in ENDINGS),
                   "stars": [sum(1 for r in results if r[0] and r[1] == k) for k in (1, 2, 3)]}
            if (kind, n) in short:
                limit, sr = short[(kind, n)]
                row["short_clock"] = {"limit": limit, "runs": len(sr), "wins": sum(1 for r in sr if r[0])}
            rows.append(row)
        out[kind] = rows
    return out


def write_table(bot, seeds, jobs, tuning, chart):
    runs = play(bot, seeds, jobs)
    short = short_clock_runs(bot, seeds, jobs, tuning)
    curve = table(runs, short, seeds)
    with open(CURVE_FILE, "w") as f:
        json.dump(curve, f, indent=1)
        f.write("\n")
    level_chart.write(curve, chart)
    return curve


def main():
    p = argparse.ArgumentParser()
    p.add_argument("bot")
    p.add_argument("--rounds", type=int, default=10)
    p.add_argument("--seeds", type=int, default=200)
    p.add_argument("--jobs", type=int, default=8)
    p.add_argument("--chart", default=CHART_FILE)
    p.add_argument("--table-only", action="store_true")
    a = p.parse_args()
    tuning = ml.load_tuning()
    for key in SETS:
        tuning.setdefault(key, {})
    history = {}
    for rnd in range(0 if a.table_only else a.rounds):
        ml.write_all(ROOT, tuning)
        runs = play(a.bot, a.seeds, a.jobs)
        moved = sum(tune(tuning, history, kind, levels, runs[kind], settle_stars=True) for kind, levels in SETS.items())
        print(f"round {rnd + 1}: {moved} levels moved", flush=True)
        with open(ml.TUNING_FILE, "w") as f:
            json.dump(tuning, f, indent=1, sort_keys=True)
        if moved == 0:
            break
    if not a.table_only:
        # Stars last, from the wins of the final limits and targets.
        ml.write_all(ROOT, tuning)
        runs = play(a.bot, a.seeds, a.jobs)
        for kind, levels in SETS.items():
            tune(tuning, history, kind, levels, runs[kind], settle_stars=True, move=False)
        with open(ml.TUNING_FILE, "w") as f:
            json.dump(tuning, f, indent=1, sort_keys=True)
        ml.write_all(ROOT, tuning)
    curve = write_table(a.bot, a.seeds, a.jobs, tuning, a.chart)
    for kind in SETS:
        for r in curve[kind]:
            extra = ""
            if "short_clock" in r:
                extra = f", {r['short_clock']['wins']}/{r['short_clock']['runs']} on {r['short_clock']['limit']} s"
            print(f"{kind} {r['level']}: wins {r['wins']}/{r['runs']} (target {r['target']:.2f}) stars {r['stars']}{extra}")
    problems = level_rules.check(curve, ROOT)
    print("\n".join(problems) if problems else "the set keeps every rule")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
