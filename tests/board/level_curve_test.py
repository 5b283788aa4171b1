"""The shipped level set against the bot's committed table (tools/level_curve.json): the curve, the
star spread, the clock of timed levels, the goal and square kinds of every area, no two levels
alike, and the table played on the files as they are (a level edited without re-tuning fails)."""
import copy
import json
import os
import sys
import unittest
import xml.etree.ElementTree as ET

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import level_chart  # noqa: E402
import level_rules as rules  # noqa: E402

ASSETS = os.path.join(ROOT, "assets")
with open(os.path.join(ROOT, "tools", "level_curve.json")) as f:
    CURVE = json.load(f)
LEVELS = rules.read_levels(ASSETS)


def row(curve, kind, n):
    return curve[kind][n - 1]


def set_rate(curve, kind, n, wins):
    r = row(curve, kind, n)
    scale = wins / max(1, r["wins"])
    r["wins"] = wins
    r["stars"] = [round(s * scale) for s in r["stars"]]


def timed(kind):
    return next(r["level"] for r in CURVE[kind] if r.get("timed"))


def edit_file(levels, kind, n, old, new):
    files = levels[kind]
    text = files[n - 1][1]
    assert old in text, (kind, n, old)
    files[n - 1] = (n, text.replace(old, new, 1))


def first_with(kind, needle, start=1):
    return next(n for n, text in LEVELS[kind] if n >= start and needle in text)


def drop_everywhere(levels, kind, first, last, old, new):
    for n in range(first, last + 1):
        files = levels[kind]
        files[n - 1] = (n, files[n - 1][1].replace(old, new))


class ShippedSet(unittest.TestCase):
    def test_the_shipped_set_keeps_every_rule(self):
        self.assertEqual(CURVE["seeds"], 200)
        self.assertEqual(rules.check_files(LEVELS) + rules.check_curve(CURVE, LEVELS), [])

    def test_each_rule_catches_its_fault(self):
        c_timed, t_timed = timed("campaign"), timed("tournament")
        last = len(CURVE["campaign"])
        cases = [
            ("a level edited without re-tuning", None,
             lambda lv: edit_file(lv, "campaign", 30, "LIMIT", "LIMIT "), "campaign 30: the file changed"),
            ("a level below the floor", lambda c: set_rate(c, "campaign", 60, 30), None, "campaign 60: won 15%, below 20%"),
            ("an easy level that is not", lambda c: set_rate(c, "campaign", 7, 170), None,
             "campaign 7: won 85%, the first 10 need 90%"),
            ("a last level too easy", lambda c: set_rate(c, "tournament", 40, 130), None,
             "tournament 40: won 65%, the last 10 need 30%-60%"),
            ("a last level too hard", lambda c: set_rate(c, "campaign", last, 50), None,
             f"campaign {last}: won 25%, the last 10"),
            ("a jump between neighbours", lambda c: (set_rate(c, "campaign", 40, 200), set_rate(c, "campaign", 41, 100)),
             None, "campaign 40-41: a step of 50 points"),
            ("wins on one star count", lambda c: row(c, "campaign", 33).update(stars=[row(c, "campaign", 33)["wins"], 0, 0]),
             None, "campaign 33: wins on one star count only"),
            ("a stray win is not a spread", lambda c: row(c, "campaign", 34).update(
                stars=[row(c, "campaign", 34)["wins"] - 1, 1, 0]), None, "campaign 34: wins on one star count only"),
            ("a clock that does not matter",
             lambda c: row(c, "campaign", c_timed)["short_clock"].update(wins=row(c, "campaign", c_timed)["wins"] - 5),
             None, f"campaign {c_timed}: the clock hardly matters"),
            ("runs that never end", lambda c: row(c, "campaign", c_timed).update(unfinished=3), None,
             f"campaign {c_timed}: 3 runs did not end"),
            ("a timed level never played short", lambda c: row(c, "tournament", t_timed).pop("short_clock"), None,
             f"tournament {t_timed}: timed, but no run on a shorter clock"),
            ("a level missing from the table", lambda c: c["tournament"].pop(), None, "tournament: the table has levels"),
            ("an area without a bombs goal", None,
             lambda lv: drop_everywhere(lv, "campaign", 41, 60, "MODE 5", "MODE 3"), "campaign 41-60: no bombs goal"),
            ("an area without growing blocks", None,
             lambda lv: (drop_everywhere(lv, "tournament", 21, 40, "18", "11"),
                         drop_everywhere(lv, "tournament", 21, 40, "68", "61")), "tournament 21-40: no growing square"),
            ("an area without holes", None,
             lambda lv: drop_everywhere(lv, "campaign", 101, 120, "00", "11"), "campaign 101-120: no hole square"),
            ("an area without a clock", None,
             lambda lv: drop_everywhere(lv, "campaign", 61, 80, "LIMIT 1/", "LIMIT 0/"), "campaign 61-80: no timed level"),
            ("two levels alike", None,
             lambda lv: lv["campaign"].__setitem__(75, (76, lv["campaign"][74][1].replace("LIMIT 0/", "LIMIT 0/9"))),
             "campaign 76: the layout and goal of campaign 75"),
            ("the same level in both sets", None,
             lambda lv: lv["tournament"].__setitem__(19, (20, lv["campaign"][99][1])), "tournament 20: the same level as campaign 100"),
            ("a cage on a hole", None,
             lambda lv: edit_file(lv, "campaign", first_with("campaign", "\n00 "), "\n00 ", "\n03 "), "cells 03"),
            ("a cage on a ground that suppresses it", None,
             lambda lv: edit_file(lv, "tournament", first_with("tournament", " 13 ", 21), " 13 ", " 93 "), "cells 93"),
        ]
        for name, on_curve, on_files, expected in cases:
            with self.subTest(name):
                curve, levels = copy.deepcopy(CURVE), copy.deepcopy(LEVELS)
                if on_curve:
                    on_curve(curve)
                if on_files:
                    on_files(levels)
                problems = rules.check_files(levels) + rules.check_curve(curve, levels)
                self.assertTrue(any(expected in p for p in problems), f"{expected!r} not in {problems}")

    def test_the_chart_shows_every_level(self):
        root = ET.fromstring(level_chart.svg(CURVE))
        tips = [t.text for t in root.iter("{http://www.w3.org/2000/svg}title") if t.text.startswith("level ")]
        for kind in rules.SETS:
            for r in CURVE[kind]:
                self.assertIn(f"level {r['level']}: {r['wins']}/{r['runs']} won", "\n".join(tips))


if __name__ == "__main__":
    unittest.main()
