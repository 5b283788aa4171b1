#!/usr/bin/env python3
"""Tunes the level set with the play bot and writes tools/level_tuning.json (then the levels).

For each level the limit (or, on a score goal, the target score) is moved until the bot's win rate
sits on the curve: the first ten campaign levels won in nearly every run, then a steady descent to
about half at the end. Star scores are then set from the scores of the bot's wins, so that every
level's wins spread over the star counts: one star for finishing the goal, two for a better than
middling game, three for the best fifth.

  tools/tune_levels.py BUILD/bot/kelvra-bot [--rounds N] [--seeds K] [--jobs J]
"""
import argparse
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_levels as ml  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
RUN = re.compile(r"-> (campaign|tournament) level (\d+), seed \d+: (\w+), stars (\d+), moves \d+, score (\d+)")


def target_rate(index, count):
    """The win rate the curve asks of level index (1-based) in a set of count levels."""
    first, last = 0.96, 0.46
    flat = max(1, count // 6)          # the first levels (ten of sixty) stay easy
    if index <= flat:
        return first
    if index > count - count // 6:     # the last levels sit around half
        return last
    span = count - count // 6 - flat
    return first - (first - last) * (index - flat) / span


def r50(v):
    return max(50, int(v / 50) * 50)


def percentile(values, q):
    values = sorted(values)
    if not values:
        return 0
    return values[min(len(values) - 1, int(q * len(values)))]


def play(bot, seeds, jobs):
    cmd = [bot, "--campaign", f"1-{len(ml.CAMPAIGN)}", "--tournament", f"1-{len(ml.TOURNAMENT)}",
           "--seeds", str(seeds), "--jobs", str(jobs), "--verbose"]
    out = subprocess.run(cmd, capture_output=True, text=True)
    runs = {"campaign": {}, "tournament": {}}
    for m in RUN.finditer(out.stderr):
        kind, level, ending, stars, score = m.group(1), int(m.group(2)), m.group(3), int(m.group(4)), int(m.group(5))
        runs[kind].setdefault(level, []).append((ending == "win", stars, score))
    return runs


def base_stars(lv, limit):
    g = lv.grid()
    return ml.stars_for(lv.limit_type, limit, lv.star_factor, ml.obstacle_points(g),
                        (lv.getstars or 1) if lv.mode == ml.SCORE else None)


def tune(tuning, kind, levels, runs, settle_stars, move=True):
    moved = 0
    for n, lv in enumerate(levels, start=1):
        entry = tuning[kind].setdefault(str(n), {})
        limit = entry.get("limit", lv.limit)
        stars = list(entry.get("stars") or base_stars(lv, limit))
        results = runs.get(n, [])
        if not results:
            continue
        rate = sum(1 for won, _, _ in results if won) / len(results)
        want = target_rate(n, len(levels))
        off = rate - want
        step_moves = 1 if abs(off) < 0.25 else 2
        step_sec = 5 if abs(off) < 0.25 else 10
        if lv.mode == ml.SCORE:
            # The target score decides a score goal; the other stars sit around it.
            k = (lv.getstars or 1) - 1
            if move and abs(off) > 0.07:
                stars[k] = r50(stars[k] * (1.0 + max(-0.3, min(0.3, off * 0.8))))
                moved += 1
        elif move and abs(off) > 0.07:
            step = step_moves if lv.limit_type == ml.MOVES else step_sec
            limit = max(3 if lv.limit_type == ml.MOVES else 15, limit + (-step if off > 0 else step))
            moved += 1
        wins = [score for won, _, score in results if won]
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


def report(runs, kind, levels):
    lines = []
    for n in range(1, len(levels) + 1):
        results = runs.get(n, [])
        wins = sum(1 for won, _, _ in results if won)
        hist = [sum(1 for won, s, _ in results if won and s == k) for k in (1, 2, 3)]
        lines.append(f"{kind} {n}: wins {wins}/{len(results)} (target {target_rate(n, len(levels)):.2f}) stars {hist}")
    return lines


def main():
    p = argparse.ArgumentParser()
    p.add_argument("bot")
    p.add_argument("--rounds", type=int, default=8)
    p.add_argument("--seeds", type=int, default=20)
    p.add_argument("--jobs", type=int, default=6)
    a = p.parse_args()
    tuning = ml.load_tuning()
    for key in ("campaign", "tournament"):
        tuning.setdefault(key, {})
    for rnd in range(a.rounds):
        ml.write_all(ROOT, tuning)
        runs = play(a.bot, a.seeds, a.jobs)
        last = rnd == a.rounds - 1
        moved = tune(tuning, "campaign", ml.CAMPAIGN, runs["campaign"], settle_stars=True)
        moved += tune(tuning, "tournament", ml.TOURNAMENT, runs["tournament"], settle_stars=True)
        print(f"round {rnd + 1}: {moved} levels moved", flush=True)
        with open(ml.TUNING_FILE, "w") as f:
            json.dump(tuning, f, indent=1, sort_keys=True)
        if moved == 0 or last:
            break
    # Stars last, from the wins of the final limits and targets.
    ml.write_all(ROOT, tuning)
    runs = play(a.bot, a.seeds, a.jobs)
    tune(tuning, "campaign", ml.CAMPAIGN, runs["campaign"], settle_stars=True, move=False)
    tune(tuning, "tournament", ml.TOURNAMENT, runs["tournament"], settle_stars=True, move=False)
    with open(ml.TUNING_FILE, "w") as f:
        json.dump(tuning, f, indent=1, sort_keys=True)
    ml.write_all(ROOT, tuning)
    runs = play(a.bot, a.seeds, a.jobs)
    print("\n".join(report(runs["campaign"], "campaign", ml.CAMPAIGN) + report(runs["tournament"], "tournament", ml.TOURNAMENT)))


if __name__ == "__main__":
    main()
