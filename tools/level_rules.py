"""The rules the shipped level set keeps, read from the level files and the bot's table.

The table (tools/level_curve.json, written by tools/tune_levels.py) holds, for every campaign and
tournament level, the digest of its file and the bot's results over its seeds: runs, wins, the wins
by star count, the runs that did not end (none may: a level ends in a win or a loss) and, on a
timed level, the wins with a third of the clock taken away. check() returns
the broken rules as sentences (empty when the set is sound); tests/board/level_curve_test.py calls
it on the shipped files.
"""
import hashlib
import os

SETS = ("campaign", "tournament")
FOLDERS = {"campaign": "Levels", "tournament": "Tournament"}
BLOCK = 20                 # levels per area: every goal and square kind shows up in each
FIRST, LAST = 10, 10       # the easy start and the hard end of each set
FIRST_MIN = 0.90           # the first levels: won in at least 90 % of the runs
LAST_BAND = (0.30, 0.60)   # the last levels: won in 30 to 60 %
FLOOR = 0.20               # no level below 20 %
MAX_STEP = 0.30            # no jump over 30 points between neighbours
STAR_SHARE = 0.05          # a star count "holds wins" with at least 5 % of the level's wins
CLOCK_DROP = 0.10          # a timed level loses 10 points with a third of its clock gone (an easy
CLOCK_DROP_MIN = 0.05      # one at least 5, and as many as it loses with the whole clock)
SHORT_CLOCK = 2 / 3        # the clock of that run: two thirds of the limit

GOALS = {0: "score", 1: "collect", 2: "items", 3: "blocks", 4: "cages", 5: "bombs"}
SQUARES = ("hole", "block", "double block", "cage", "solid", "double solid", "wall", "growing")


def digest(text):
    return hashlib.sha256(text.encode()).hexdigest()[:16]


def parse(text):
    """The lines a rule needs: the goal, the limit and the layout of one level file."""
    lv = {"grid": [], "keys": []}
    for line in text.split("\n"):
        line = line.strip()
        if not line:
            continue
        if line[0].isdigit():
            lv["grid"].append(tuple(line.split()))
            continue
        lv["keys"].append(line)
        if line.startswith("MODE"):
            lv["mode"] = int(line[4:])
        elif line.startswith("LIMIT"):
            kind, value = line[5:].split("/")
            lv["timed"], lv["limit"] = int(kind) == 1, int(value)
    return lv


def square_kinds(grid):
    kinds = set()
    for row in grid:
        for cell in row:
            ground, obstacle = cell[0], cell[1]
            if ground == "0":
                kinds.add("hole")
                continue
            if ground == "2":
                kinds.add("block")
            if ground == "6":
                kinds.add("double block")
            if ground in "126":
                kinds.update({"3": ["cage"], "4": ["solid"], "5": ["double solid"], "7": ["wall"],
                              "8": ["growing"]}.get(obstacle, []))
    return kinds


def read_levels(assets):
    """{set: [(number, text)]} for the numbered files 1, 2, ... of each set."""
    out = {}
    for kind in SETS:
        out[kind] = []
        n = 1
        while True:
            path = os.path.join(assets, FOLDERS[kind], f"{n}.txt")
            if not os.path.exists(path):
                break
            with open(path, newline="") as f:
                out[kind].append((n, f.read()))
            n += 1
    return out


def check_files(levels):
    """Goal and square kinds in every block of twenty, and no two levels alike."""
    problems = []
    seen = {}
    for kind, files in levels.items():
        parsed = [(n, parse(text)) for n, text in files]
        for start in range(0, len(parsed), BLOCK):
            block = parsed[start:start + BLOCK]
            name = f"{kind} {start + 1}-{start + len(block)}"
            goals = {GOALS.get(lv.get("mode")) for _, lv in block}
            for goal in GOALS.values():
                if goal not in goals:
                    problems.append(f"{name}: no {goal} goal")
            squares = set().union(*(square_kinds(lv["grid"]) for _, lv in block))
            for sq in SQUARES:
                if sq not in squares:
                    problems.append(f"{name}: no {sq} square")
            if not any(lv.get("timed") for _, lv in block):
                problems.append(f"{name}: no timed level")
        for n, lv in parsed:
            odd = sorted({cell for row in lv["grid"] for cell in row
                          if cell[0] not in "0126" or (cell[0] == "0" and cell[1] != "0")})
            if odd:
                problems.append(f"{kind} {n}: cells {', '.join(odd)} (a hole is 00; grounds are 1, 2 and 6)")
        layouts = {}
        for n, lv in parsed:
            # Alike: the same layout with the same goal and limit kind (in one set), or the same
            # layout, goal lines and limit anywhere.
            same_goal = (tuple(lv["grid"]), lv.get("mode"), lv.get("timed"))
            if same_goal in layouts:
                problems.append(f"{kind} {n}: the layout and goal of {kind} {layouts[same_goal]}")
            layouts.setdefault(same_goal, n)
            whole = (tuple(lv["grid"]), tuple(k for k in lv["keys"] if not k.startswith("STARS")))
            if whole in seen:
                problems.append(f"{kind} {n}: the same level as {seen[whole]}")
            seen.setdefault(whole, f"{kind} {n}")
    return problems


def rate(row):
    return row["wins"] / row["runs"] if row["runs"] else 0.0


def check_curve(curve, levels):
    """The bot's table against the curve, and against the files it was played on."""
    problems = []
    for kind in SETS:
        rows = curve.get(kind, [])
        files = dict(levels.get(kind, []))
        numbers = [r["level"] for r in rows]
        if numbers != list(range(1, len(files) + 1)):
            problems.append(f"{kind}: the table has levels {numbers[:3]}...{numbers[-3:]}, the files 1-{len(files)}")
        for r in rows:
            name = f"{kind} {r['level']}"
            text = files.get(r["level"])
            if text is not None and digest(text) != r["digest"]:
                problems.append(f"{name}: the file changed since the bot played it")
            p = rate(r)
            if r.get("unfinished", 1):
                problems.append(f"{name}: {r.get('unfinished', 'the')} runs did not end (the bot's time ran out first)")
            if p < FLOOR:
                problems.append(f"{name}: won {p:.0%}, below {FLOOR:.0%}")
            if r["level"] <= FIRST and p < FIRST_MIN:
                problems.append(f"{name}: won {p:.0%}, the first {FIRST} need {FIRST_MIN:.0%}")
            if r["level"] > len(rows) - LAST and not LAST_BAND[0] <= p <= LAST_BAND[1]:
                problems.append(f"{name}: won {p:.0%}, the last {LAST} need {LAST_BAND[0]:.0%}-{LAST_BAND[1]:.0%}")
            wins = sum(r["stars"])
            if sum(1 for s in r["stars"] if wins and s >= STAR_SHARE * wins) < 2:
                problems.append(f"{name}: wins on one star count only {r['stars']}")
            if r.get("timed"):
                short = r.get("short_clock")
                if not short:
                    problems.append(f"{name}: timed, but no run on a shorter clock")
                elif p - rate(short) < max(CLOCK_DROP_MIN, min(CLOCK_DROP, 1 - p)) - 1e-9:
                    problems.append(f"{name}: the clock hardly matters ({p:.0%}, {rate(short):.0%} on {short['limit']} s)")
        for a, b in zip(rows, rows[1:]):
            if abs(rate(a) - rate(b)) > MAX_STEP:
                problems.append(f"{kind} {a['level']}-{b['level']}: a step of {abs(rate(a) - rate(b)) * 100:.0f} points")
    return problems


def check(curve, assets):
    levels = read_levels(assets)
    return check_files(levels) + check_curve(curve, levels)
