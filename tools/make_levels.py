#!/usr/bin/env python3
"""Writes the packaged level set: assets/Levels/<n>.txt (campaign) and assets/Tournament/<n>.txt.

Each level is described below by its goal, limit, colours, stars and a layout made of a few
shapes, so the set reads as a table and a difficulty change is one number. Run it again after
editing; the files it writes are the shipped assets (they are committed).

The numbers are tuned with the play bot (tools/tune_levels.py, which writes them into
tools/level_tuning.json and plays the result into tools/level_curve.json); to look at a few levels:
  kelvra-bot --campaign 61-80 --seeds 50 --jobs 8
The aim is a gentle curve: the first levels won in nearly every run, the last ones in about half,
none below a fifth (tools/level_rules.py has the rules). Every block of twenty levels is an area of
the map and brings every goal kind, every kind of square and a clock. Move limits sit near the
number of moves the bot needs at that win rate. On timed levels the five-second bonus pieces give
back most of the time a move takes, so a score goal against the clock asks for many points. On
timed bombs levels the fuse is long: the clock, not a bomb going off, decides them.
"""
import json
import os
import sys

SCORE, COLLECT, ITEMS, BLOCKS, CAGES, BOMBS = range(6)
MOVES, TIME = 0, 1


def grid(cols, rows, fill="11"):
    return [[fill for _ in range(cols)] for _ in range(rows)]


def holes(g, cells):
    for c, r in cells:
        g[r][c] = "00"


def corners(g, size=1):
    rows, cols = len(g), len(g[0])
    cells = []
    for i in range(size):
        for j in range(size - i):
            cells += [(i, j), (cols - 1 - i, j), (i, rows - 1 - j), (cols - 1 - i, rows - 1 - j)]
    holes(g, cells)


def rows_of(g, rows, code, cols=None):
    for r in rows:
        for c in (cols if cols is not None else range(len(g[0]))):
            if g[r][c] != "00":
                g[r][c] = code


def cells_of(g, cells, code):
    for c, r in cells:
        g[r][c] = code


def ring(g, code, inset=1):
    rows, cols = len(g), len(g[0])
    for r in range(inset, rows - inset):
        for c in range(inset, cols - inset):
            if r in (inset, rows - inset - 1) or c in (inset, cols - inset - 1):
                g[r][c] = code


def centre_block(g, w, h, code):
    rows, cols = len(g), len(g[0])
    c0, r0 = (cols - w) // 2, (rows - h) // 2
    for r in range(r0, r0 + h):
        for c in range(c0, c0 + w):
            g[r][c] = code


def cols_of(g, cols, code, rows=None):
    for c in cols:
        for r in (rows if rows is not None else range(len(g))):
            if g[r][c] != "00":
                g[r][c] = code


def checker(g, code, rows=None, parity=0):
    for r in (rows if rows is not None else range(len(g))):
        for c in range(len(g[0])):
            if (r + c) % 2 == parity and g[r][c] != "00":
                g[r][c] = code


def cross(g, code):
    rows, cols = len(g), len(g[0])
    cells_of(g, [(c, rows // 2) for c in range(cols)] + [(cols // 2, r) for r in range(rows)], code)


def diamond(g, code):
    """The cells within a diamond around the board's middle."""
    rows, cols = len(g), len(g[0])
    cr, cc, size = (rows - 1) / 2, (cols - 1) / 2, min(rows, cols) / 2 - 1
    cells_of(g, [(c, r) for r in range(rows) for c in range(cols) if abs(r - cr) + abs(c - cc) <= size], code)


def diagonal(g, code, step=1):
    rows, cols = len(g), len(g[0])
    cells_of(g, [(c, c * rows // cols) for c in range(0, cols, step)], code)


def stars_for(limit_type, limit, factor=1.0, obstacle_points=0, getstars=None):
    # Scores a steady player reaches: about 45 points a move (or 9 a second) for one star, plus most
    # of the points of the level's obstacles (100 for each block layer, cage, solid or growing
    # block). On a score goal (getstars set) the star asked for is the target and the other two sit
    # around it, so the finale's points can still earn a better star.
    per = 45 if limit_type == MOVES else 9
    r50 = lambda v: int(v / 50) * 50
    if getstars:
        base = limit * per * factor
        target = r50(base * {1: 1.0, 2: 1.6, 3: 2.3}[getstars])
        spread = {1: (1.0, 1.25, 1.6), 2: (0.65, 1.0, 1.3), 3: (0.45, 0.7, 1.0)}[getstars]
        return tuple(target if k == 1.0 else r50(target * k) for k in spread)
    base = r50((limit * per * 0.7 + obstacle_points * 0.8) * factor)
    return base, r50(base * 1.6), r50(base * 2.4)


def obstacle_points(g):
    points = 0
    for row in g:
        for cell in row:
            ground, obstacle = int(cell[0]), int(cell[1])
            if ground in (0, 3, 4, 5, 7, 8, 9):
                continue
            points += {2: 100, 6: 200}.get(ground, 0)
            points += {3: 100, 4: 100, 5: 200, 8: 100}.get(obstacle, 0)
    return points


class Level:
    """One level of the table; text() writes its file. A tuning entry (see TUNING) may replace the
    limit, the star scores and the bombs' timer."""

    def __init__(self, mode, cols, rows, limit, colours, layout=None, limit_type=MOVES, getstars=None,
                 star_factor=1.0, collect=None, items=None, cage=None, bombs=None, stars=None):
        self.mode, self.cols, self.rows, self.limit, self.colours = mode, cols, rows, limit, colours
        self.layout, self.limit_type, self.getstars, self.star_factor = layout, limit_type, getstars, star_factor
        self.collect, self.items, self.cage, self.bombs, self.stars = collect, items, cage, bombs, stars

    def grid(self):
        g = grid(self.cols, self.rows)
        if self.layout:
            self.layout(g)
        return g

    def text(self, tuned=None):
        tuned = tuned or {}
        g = self.grid()
        limit = tuned.get("limit", self.limit)
        s = tuned.get("stars") or self.stars or stars_for(
            self.limit_type, limit, self.star_factor, obstacle_points(g),
            (self.getstars or 1) if self.mode == SCORE else None)
        lines = [f"MODE {self.mode}", f"SIZE {self.cols}/{self.rows}", f"LIMIT {self.limit_type}/{limit}",
                 f"COLOR LIMIT {self.colours}", f"STARS {s[0]}/{s[1]}/{s[2]}"]
        if self.mode == SCORE:
            lines.append(f"GETSTARS {self.getstars or 1}")
        if self.collect:
            lines.append("COLLECT COUNT " + "/".join(str(n) for n in self.collect))
        if self.items is not None:
            lines.append("COLLECT ITEMS " + "/".join(str(k) for k in self.items))
        if self.cage:
            lines.append(f"CAGE {self.cage}")
        bombs = tuned.get("bombs", self.bombs)
        if bombs:
            lines.append(f"BOMBS {bombs[0]}/{bombs[1]}")
        lines += [" ".join(row) for row in g]
        return "\n".join(lines) + "\n"


L = Level
CAMPAIGN = [
    # 1-5: first steps: score, first blocks, first holes, first colour goals
    L(SCORE, 7, 8, 11, 4, star_factor=2.36),
    L(SCORE, 7, 8, 12, 4, star_factor=2.38, layout=lambda g: corners(g)),
    L(BLOCKS, 7, 8, 14, 4, layout=lambda g: rows_of(g, [3, 4, 5], "21")),
    L(ITEMS, 7, 8, 12, 4, collect=[15, 15], items=[0, 1]),
    L(SCORE, 8, 8, 14, 4, layout=lambda g: corners(g, 2), getstars=2, star_factor=1.71),
    # 6-10: double blocks, cages, ingredients, a time limit, solid blocks
    L(BLOCKS, 7, 8, 9, 4, layout=lambda g: (rows_of(g, [5, 6], "21"), centre_block(g, 3, 2, "61"))),
    L(CAGES, 7, 8, 8, 4, cage=2, layout=lambda g: rows_of(g, [2, 5], "13")),
    L(COLLECT, 7, 8, 12, 4, collect=[3], items=[0]),
    L(SCORE, 7, 8, 45, 4, limit_type=TIME, star_factor=6.0, layout=lambda g: corners(g)),
    L(BLOCKS, 8, 8, 13, 4, layout=lambda g: (rows_of(g, [6, 7], "61"), cells_of(g, [(0, 3), (7, 3)], "14"))),
    # 11-15: bombs, five colours, tougher cages, growing blocks
    L(BOMBS, 7, 8, 22, 4, bombs=(4, 10)),
    L(ITEMS, 8, 9, 16, 5, collect=[16, 16, 16], items=[0, 2, 4]),
    L(CAGES, 7, 8, 10, 4, cage=3, layout=lambda g: ring(g, "13", 1)),
    L(BLOCKS, 8, 8, 10, 4, layout=lambda g: (rows_of(g, [2, 3, 4, 5], "61", [2, 3, 4, 5]),
                                            cells_of(g, [(0, 7), (7, 7)], "18"))),
    L(COLLECT, 8, 9, 13, 4, collect=[3, 3], items=[0, 1], layout=lambda g: holes(g, [(3, 4), (4, 4)])),
    # 16-20: time pressure, walls, mixed goals
    L(BLOCKS, 7, 8, 38, 4, limit_type=TIME, layout=lambda g: rows_of(g, [4, 5, 6, 7], "61")),
    L(SCORE, 8, 9, 19, 5, getstars=2, layout=lambda g: cells_of(g, [(2, 4), (5, 4)], "17"), star_factor=1.32),
    L(ITEMS, 7, 8, 15, 4, collect=[30, 30], items=[1, 3],
      layout=lambda g: cells_of(g, [(1, 3), (5, 3), (3, 5)], "15")),
    L(BOMBS, 8, 8, 20, 4, bombs=(5, 8), cage=1, layout=lambda g: cells_of(g, [(2, 2), (5, 2)], "13")),
    L(CAGES, 8, 9, 9, 4, cage=3, layout=lambda g: (centre_block(g, 6, 5, "13"), corners(g))),
    # 21-25: bigger boards, six colours once, double layers
    L(BLOCKS, 9, 9, 19, 5, layout=lambda g: (ring(g, "61", 1), corners(g))),
    L(COLLECT, 7, 9, 20, 4, collect=[5, 4], items=[0, 1],
      layout=lambda g: cells_of(g, [(1, 4), (5, 4)], "14")),
    L(SCORE, 9, 9, 50, 5, limit_type=TIME, getstars=1, star_factor=7.0, layout=lambda g: corners(g, 2)),
    L(ITEMS, 8, 8, 17, 5, collect=[20, 20, 20, 20], items=[0, 1, 2, 3]),
    L(CAGES, 7, 9, 8, 4, cage=4, layout=lambda g: rows_of(g, [3, 4, 5], "13")),
    # 26-30: growth, bombs under pressure, holes in the middle
    L(BLOCKS, 8, 9, 14, 4, layout=lambda g: (rows_of(g, [5, 6, 7, 8], "61"), cells_of(g, [(3, 2), (4, 2)], "18"))),
    L(BOMBS, 8, 9, 24, 5, bombs=(6, 8)),
    L(SCORE, 8, 9, 26, 5, getstars=2, star_factor=1.5,
      layout=lambda g: (holes(g, [(3, 3), (4, 3), (3, 4), (4, 4)]), cells_of(g, [(0, 8), (7, 8)], "15"))),
    L(COLLECT, 8, 9, 19, 5, collect=[4, 4], items=[0, 1]),
    L(ITEMS, 9, 9, 20, 5, collect=[30, 30, 30], items=[2, 3, 4],
      layout=lambda g: (corners(g), cells_of(g, [(4, 4)], "17"))),
    # 31-35: combinations
    L(CAGES, 9, 9, 14, 5, cage=4, layout=lambda g: (ring(g, "13", 1), ring(g, "13", 3), cells_of(g, [(4, 4)], "61"))),
    L(BLOCKS, 9, 9, 45, 5, limit_type=TIME, layout=lambda g: (rows_of(g, [5, 6, 7, 8], "61"), corners(g))),
    L(BOMBS, 9, 9, 22, 5, bombs=(7, 9), cage=2, layout=lambda g: cells_of(g, [(1, 1), (7, 1), (4, 4)], "13")),
    L(SCORE, 9, 9, 24, 5, getstars=2, star_factor=1.58,
      layout=lambda g: (cells_of(g, [(c, 4) for c in (0, 2, 6, 8)], "17"), corners(g))),
    L(COLLECT, 9, 9, 21, 5, collect=[5, 5], items=[0, 1], cage=1,
      layout=lambda g: cells_of(g, [(2, 3), (6, 3)], "13")),
    # 36-40: the finale of the campaign
    L(ITEMS, 9, 9, 24, 6, collect=[26, 26, 26], items=[0, 1, 5], star_factor=0.9),
    L(BLOCKS, 9, 9, 28, 5, layout=lambda g: (ring(g, "61", 0), cells_of(g, [(4, 2), (4, 6)], "18"))),
    L(CAGES, 9, 9, 15, 5, cage=4, layout=lambda g: (centre_block(g, 7, 7, "13"), corners(g))),
    L(BOMBS, 9, 9, 22, 5, bombs=(8, 9), layout=lambda g: cells_of(g, [(2, 4), (6, 4)], "15")),
    L(SCORE, 9, 9, 27, 5, getstars=2, star_factor=1.36,
      layout=lambda g: (corners(g, 2), rows_of(g, [8], "21"))),
    # 41-45: two layers in one cell, the other ingredients, goals against the clock, a 10 x 10 board
    L(COLLECT, 9, 9, 20, 5, collect=[4], items=[2], cage=2,
      layout=lambda g: cells_of(g, [(1, 5), (3, 5), (5, 5), (7, 5)], "23")),
    L(BLOCKS, 9, 9, 18, 5, layout=lambda g: (rows_of(g, [6, 7, 8], "61"), cells_of(g, [(2, 4), (6, 4)], "24"))),
    L(ITEMS, 9, 9, 60, 5, limit_type=TIME, collect=[25, 25], items=[1, 2]),
    L(CAGES, 8, 9, 45, 4, limit_type=TIME, cage=3, layout=lambda g: rows_of(g, [2, 4, 6], "13")),
    L(SCORE, 10, 10, 22, 5, getstars=1, star_factor=1.0,
      layout=lambda g: (corners(g), cells_of(g, [(4, 4), (5, 5)], "17"))),
    # 46-50: bombs on the clock, bigger boards, growth on double blocks
    L(BOMBS, 9, 9, 60, 5, limit_type=TIME, bombs=(7, 30)),
    L(COLLECT, 9, 10, 22, 5, collect=[4], items=[3], layout=lambda g: holes(g, [(4, 4), (4, 5)])),
    L(BLOCKS, 10, 10, 24, 5, layout=lambda g: (ring(g, "61", 1), cells_of(g, [(4, 4), (5, 5)], "68"))),
    L(CAGES, 10, 10, 16, 5, cage=3, layout=lambda g: (ring(g, "13", 2), cells_of(g, [(0, 9), (9, 9)], "63"))),
    L(COLLECT, 9, 9, 70, 5, limit_type=TIME, collect=[3, 3], items=[2, 3]),
    # 51-55: the long run: 10 x 11 boards, mixed layers
    L(ITEMS, 10, 11, 24, 5, collect=[30, 30, 30], items=[0, 3, 4], layout=lambda g: corners(g)),
    L(SCORE, 10, 10, 24, 5, getstars=2, star_factor=1.4, layout=lambda g: corners(g, 2)),
    L(BOMBS, 10, 10, 24, 5, bombs=(8, 9), cage=2, layout=lambda g: cells_of(g, [(2, 3), (7, 3), (4, 7)], "23")),
    L(BLOCKS, 10, 11, 26, 5, layout=lambda g: (rows_of(g, [8, 9, 10], "61"), cells_of(g, [(3, 5), (6, 5)], "25"))),
    L(CAGES, 9, 11, 17, 5, cage=4, layout=lambda g: rows_of(g, [4, 6], "23")),
    # 56-60: the campaign's summit
    L(COLLECT, 10, 10, 26, 5, collect=[3, 3, 3], items=[0, 2, 3]),
    L(ITEMS, 10, 10, 65, 5, limit_type=TIME, collect=[30, 30], items=[2, 4], layout=lambda g: ring(g, "15", 4)),
    L(BOMBS, 9, 10, 24, 5, bombs=(7, 8), layout=lambda g: cells_of(g, [(2, 5), (6, 5)], "18")),
    L(CAGES, 10, 10, 60, 5, limit_type=TIME, cage=3, layout=lambda g: (centre_block(g, 6, 6, "13"), corners(g))),
    L(COLLECT, 10, 11, 28, 5, collect=[3, 3, 3], items=[1, 2, 3], cage=2,
      layout=lambda g: cells_of(g, [(c, 6) for c in (1, 3, 6, 8)], "23")),
    # 61-80: the fourth area: columns, checkers and crosses, growth against the clock
    L(BLOCKS, 9, 10, 22, 5, layout=lambda g: (cols_of(g, [1, 4, 7], "61", range(3, 10)), holes(g, [(0, 0), (8, 0)]))),
    L(COLLECT, 9, 10, 22, 5, collect=[4, 3], items=[0, 2],
      layout=lambda g: (holes(g, [(4, 4), (4, 5)]), cells_of(g, [(1, 6), (7, 6)], "17"))),
    L(SCORE, 9, 10, 24, 5, getstars=2, star_factor=1.4, layout=lambda g: checker(g, "21", range(6, 10))),
    L(ITEMS, 9, 9, 22, 5, collect=[28, 28, 28], items=[1, 2, 3],
      layout=lambda g: cells_of(g, [(4, 2), (2, 4), (6, 4), (4, 6)], "15")),
    L(CAGES, 9, 10, 16, 5, cage=3, layout=lambda g: checker(g, "13", range(2, 8))),
    L(BOMBS, 9, 10, 24, 5, bombs=(7, 9), layout=lambda g: corners(g, 2)),
    L(BLOCKS, 10, 10, 60, 5, limit_type=TIME, layout=lambda g: (rows_of(g, [7, 8, 9], "61"), cells_of(g, [(0, 4), (9, 4)], "14"))),
    L(COLLECT, 10, 10, 24, 5, collect=[3, 3], items=[1, 3], cage=2,
      layout=lambda g: cells_of(g, [(c, 5) for c in (2, 4, 5, 7)], "23")),
    L(ITEMS, 9, 10, 60, 5, limit_type=TIME, collect=[24, 24], items=[0, 4], layout=lambda g: diagonal(g, "17", 2)),
    L(CAGES, 10, 10, 16, 5, cage=4, layout=lambda g: (cross(g, "13"), corners(g))),
    L(SCORE, 10, 10, 55, 5, limit_type=TIME, getstars=1, star_factor=7.0,
      layout=lambda g: cells_of(g, [(2, 2), (7, 2)], "18")),
    L(BOMBS, 9, 9, 22, 5, bombs=(7, 8), cage=2, layout=lambda g: cells_of(g, [(4, 4), (2, 6), (6, 6)], "63")),
    L(BLOCKS, 9, 11, 24, 5, layout=lambda g: (diamond(g, "61"), corners(g, 2))),
    L(COLLECT, 9, 10, 24, 5, collect=[4], items=[1], layout=lambda g: cells_of(g, [(2, 3), (6, 3)], "15")),
    L(ITEMS, 10, 10, 24, 5, collect=[30, 30, 30, 30], items=[0, 1, 2, 3],
      layout=lambda g: holes(g, [(4, 4), (5, 4), (4, 5), (5, 5)])),
    L(CAGES, 9, 10, 55, 5, limit_type=TIME, cage=3, layout=lambda g: rows_of(g, [3, 6], "13")),
    L(SCORE, 9, 10, 24, 5, getstars=2, star_factor=1.4, layout=lambda g: (cross(g, "21"), corners(g))),
    L(BOMBS, 10, 10, 24, 5, bombs=(8, 9), layout=lambda g: rows_of(g, [9], "61")),
    L(BLOCKS, 10, 10, 22, 5, layout=lambda g: (ring(g, "21", 2), ring(g, "61", 0), cells_of(g, [(4, 4), (5, 5)], "18"))),
    L(CAGES, 10, 11, 18, 5, cage=4, layout=lambda g: checker(g, "13", range(2, 9), 1)),
    # 81-100: the fifth area: six colours now and then, two layers, longer clocks
    L(SCORE, 10, 10, 26, 5, getstars=2, star_factor=1.4, layout=lambda g: (diagonal(g, "00", 3), corners(g))),
    L(BLOCKS, 10, 11, 26, 5, layout=lambda g: checker(g, "61", range(5, 11))),
    L(COLLECT, 10, 10, 26, 5, collect=[3, 3, 3], items=[0, 1, 2], layout=lambda g: cells_of(g, [(3, 5), (6, 5)], "17")),
    L(ITEMS, 10, 10, 26, 5, collect=[32, 32, 32], items=[2, 3, 4], layout=lambda g: cols_of(g, [2, 7], "15", [4, 5])),
    L(CAGES, 10, 10, 18, 5, cage=4, layout=lambda g: (ring(g, "13", 1), centre_block(g, 2, 2, "63"))),
    L(BOMBS, 10, 10, 65, 5, limit_type=TIME, bombs=(8, 30), layout=lambda g: holes(g, [(0, 5), (9, 5)])),
    L(BLOCKS, 9, 10, 55, 5, limit_type=TIME, layout=lambda g: (rows_of(g, [6, 7], "21"), rows_of(g, [8, 9], "24"))),
    L(COLLECT, 9, 11, 26, 5, collect=[4, 4], items=[2, 3], layout=lambda g: holes(g, [(4, 5), (4, 6)])),
    L(SCORE, 10, 11, 60, 5, limit_type=TIME, getstars=1, star_factor=7.0,
      layout=lambda g: (cells_of(g, [(1, 8), (8, 8)], "18"), corners(g))),
    L(ITEMS, 9, 10, 24, 6, collect=[24, 24], items=[0, 5], layout=lambda g: corners(g)),
    L(CAGES, 10, 10, 60, 5, limit_type=TIME, cage=3, layout=lambda g: checker(g, "13", [2, 5, 8])),
    L(BOMBS, 10, 11, 26, 5, bombs=(9, 9), cage=2, layout=lambda g: checker(g, "13", [3])),
    L(BLOCKS, 10, 10, 24, 5, layout=lambda g: (cross(g, "61"), cells_of(g, [(2, 2), (7, 2), (2, 7), (7, 7)], "15"))),
    L(COLLECT, 10, 10, 70, 5, limit_type=TIME, collect=[3, 3], items=[0, 3], layout=lambda g: corners(g, 2)),
    L(SCORE, 9, 11, 26, 5, getstars=2, star_factor=1.4, layout=lambda g: cells_of(g, [(4, 3), (4, 7)], "17")),
    L(ITEMS, 10, 11, 26, 5, collect=[30, 30, 30], items=[1, 2, 4],
      layout=lambda g: holes(g, [(4, 5), (5, 5), (4, 6), (5, 6)])),
    L(CAGES, 9, 11, 18, 5, cage=4, layout=lambda g: diamond(g, "13")),
    L(BOMBS, 9, 10, 24, 5, bombs=(8, 8), layout=lambda g: cells_of(g, [(4, 2)], "18")),
    L(BLOCKS, 10, 11, 28, 5, layout=lambda g: (rows_of(g, [7, 8, 9, 10], "61"), cells_of(g, [(0, 5), (9, 5)], "14"), corners(g))),
    L(COLLECT, 10, 11, 28, 5, collect=[3, 3, 3], items=[1, 2, 3], cage=3, layout=lambda g: checker(g, "13", [5])),
    # 101-120: the last area: everything at once
    L(SCORE, 10, 10, 26, 5, getstars=2, star_factor=1.4, layout=lambda g: corners(g, 3)),
    L(BLOCKS, 10, 11, 28, 5, layout=lambda g: (ring(g, "61", 1), cells_of(g, [(4, 5)], "68"), cells_of(g, [(5, 5)], "23"))),
    L(COLLECT, 10, 11, 28, 5, collect=[4, 4], items=[0, 3], layout=lambda g: cells_of(g, [(2, 4), (7, 4)], "14")),
    L(ITEMS, 10, 10, 26, 6, collect=[26, 26, 26], items=[0, 2, 5], layout=lambda g: cells_of(g, [(0, 0), (9, 0)], "17")),
    L(CAGES, 10, 10, 18, 5, cage=5, layout=lambda g: (ring(g, "13", 2), rows_of(g, [0], "13"))),
    L(BOMBS, 10, 10, 26, 5, bombs=(9, 8), cage=3, layout=lambda g: cells_of(g, [(2, 3), (7, 3), (2, 7), (7, 7)], "13")),
    L(SCORE, 10, 11, 65, 5, limit_type=TIME, getstars=2, star_factor=5.5, layout=lambda g: diamond(g, "21")),
    L(BLOCKS, 10, 10, 65, 5, limit_type=TIME, layout=lambda g: (rows_of(g, [6, 7, 8, 9], "61"), cells_of(g, [(3, 4), (6, 4)], "25"))),
    L(COLLECT, 10, 10, 28, 5, collect=[2, 2, 2, 2], items=[0, 1, 2, 3], layout=lambda g: cross(g, "00")),
    L(ITEMS, 10, 11, 70, 5, limit_type=TIME, collect=[30, 30], items=[1, 3], layout=lambda g: ring(g, "15", 3)),
    L(CAGES, 10, 11, 65, 5, limit_type=TIME, cage=4, layout=lambda g: centre_block(g, 6, 5, "13")),
    L(BOMBS, 10, 11, 26, 5, bombs=(9, 9), layout=lambda g: diagonal(g, "00", 2)),
    L(BLOCKS, 10, 11, 28, 5, layout=lambda g: (checker(g, "61"), corners(g))),
    L(SCORE, 10, 11, 28, 5, getstars=1, star_factor=1.0, layout=lambda g: diagonal(g, "17", 3)),
    L(COLLECT, 10, 11, 30, 5, collect=[4, 4, 4], items=[0, 1, 2], layout=lambda g: cells_of(g, [(3, 2), (6, 2)], "18")),
    L(ITEMS, 10, 10, 26, 5, collect=[34, 34, 34, 34], items=[0, 1, 2, 3], cage=2, layout=lambda g: ring(g, "13", 3)),
    L(CAGES, 10, 10, 20, 5, cage=4, layout=lambda g: (rows_of(g, range(2, 8), "13"), cross(g, "11"))),
    L(BOMBS, 10, 10, 70, 5, limit_type=TIME, bombs=(9, 30), layout=lambda g: cells_of(g, [(1, 3), (8, 3), (1, 6), (8, 6)], "14")),
    L(BLOCKS, 10, 11, 30, 5, layout=lambda g: (rows_of(g, range(4, 11), "61"), cells_of(g, [(2, 6), (7, 6)], "65"))),
    L(COLLECT, 10, 11, 30, 5, collect=[4, 4, 4], items=[1, 2, 3], cage=3, layout=lambda g: rows_of(g, [4, 7], "23", [1, 3, 6, 8])),
]

TOURNAMENT = [
    L(SCORE, 7, 8, 15, 4, star_factor=2.64),
    L(BLOCKS, 7, 8, 17, 4, layout=lambda g: rows_of(g, [5, 6, 7], "61")),
    L(ITEMS, 7, 8, 15, 4, collect=[22, 22], items=[2, 3]),
    L(CAGES, 7, 8, 9, 4, cage=3, layout=lambda g: ring(g, "13", 1)),
    L(SCORE, 8, 8, 45, 4, limit_type=TIME, star_factor=7.0, layout=lambda g: corners(g)),
    L(COLLECT, 7, 8, 14, 4, collect=[4, 3], items=[2, 3]),
    L(BOMBS, 7, 8, 22, 4, bombs=(5, 10)),
    L(BLOCKS, 8, 9, 13, 5, layout=lambda g: (centre_block(g, 4, 4, "61"), cells_of(g, [(0, 0), (7, 0)], "14"))),
    L(ITEMS, 8, 9, 50, 5, limit_type=TIME, collect=[22, 22, 22], items=[0, 1, 4]),
    L(CAGES, 8, 8, 8, 4, cage=3, layout=lambda g: cells_of(g, [(c, r) for c in (1, 3, 4, 6) for r in (1, 2, 5, 6)], "23")),
    L(SCORE, 8, 9, 22, 5, getstars=2, star_factor=1.36, layout=lambda g: cells_of(g, [(3, 4), (4, 4)], "17")),
    L(BLOCKS, 8, 9, 38, 4, limit_type=TIME, layout=lambda g: rows_of(g, [6, 7, 8], "61")),
    L(COLLECT, 8, 9, 20, 5, collect=[5, 3], items=[0, 1], layout=lambda g: corners(g)),
    L(BOMBS, 8, 9, 22, 5, bombs=(6, 9), layout=lambda g: cells_of(g, [(1, 4), (6, 4)], "18")),
    L(ITEMS, 9, 9, 23, 5, collect=[40, 40], items=[3, 4], layout=lambda g: ring(g, "15", 3)),
    L(CAGES, 9, 9, 50, 5, limit_type=TIME, cage=4, layout=lambda g: (ring(g, "13", 1), corners(g))),
    L(BLOCKS, 10, 10, 19, 5, layout=lambda g: (ring(g, "61", 1), cells_of(g, [(4, 4)], "17"), cells_of(g, [(2, 5), (7, 5)], "24"))),
    L(SCORE, 9, 9, 22, 5, getstars=2, star_factor=1.4, layout=lambda g: corners(g, 2)),
    L(COLLECT, 9, 9, 23, 5, collect=[5, 5], items=[0, 1], cage=1,
      layout=lambda g: cells_of(g, [(2, 2), (6, 2)], "13")),
    L(BOMBS, 10, 10, 60, 5, limit_type=TIME, bombs=(8, 30), cage=2, layout=lambda g: cells_of(g, [(4, 2), (2, 6), (7, 6)], "13")),
    # 21-40: the second round of cups
    L(SCORE, 9, 9, 22, 5, getstars=1, star_factor=1.2, layout=lambda g: holes(g, [(4, 3), (3, 4), (4, 4), (5, 4), (4, 5)])),
    L(BLOCKS, 9, 10, 20, 5, layout=lambda g: (rows_of(g, [6, 7, 8, 9], "61"), cells_of(g, [(2, 3), (6, 3)], "17"))),
    L(ITEMS, 9, 9, 20, 5, collect=[28, 28], items=[1, 4], layout=lambda g: cells_of(g, [(1, 1), (7, 1), (4, 7)], "15")),
    L(CAGES, 9, 10, 14, 5, cage=3, layout=lambda g: checker(g, "13", range(3, 7))),
    L(COLLECT, 9, 10, 22, 5, collect=[4, 3], items=[1, 2], layout=lambda g: holes(g, [(0, 4), (8, 4), (0, 5), (8, 5)])),
    L(BOMBS, 9, 9, 60, 5, limit_type=TIME, bombs=(7, 30), layout=lambda g: corners(g)),
    L(SCORE, 9, 10, 55, 5, limit_type=TIME, getstars=1, star_factor=7.0, layout=lambda g: cells_of(g, [(4, 1)], "18")),
    L(BLOCKS, 10, 10, 22, 5, layout=lambda g: (ring(g, "21", 0), centre_block(g, 4, 4, "61"))),
    L(ITEMS, 10, 10, 60, 5, limit_type=TIME, collect=[26, 26, 26], items=[0, 2, 3], layout=lambda g: corners(g)),
    L(CAGES, 10, 10, 16, 5, cage=4, layout=lambda g: rows_of(g, [3, 6], "23")),
    L(COLLECT, 10, 10, 24, 5, collect=[3, 3, 3], items=[0, 1, 3], layout=lambda g: cells_of(g, [(1, 6), (8, 6)], "14")),
    L(BOMBS, 10, 10, 24, 5, bombs=(8, 9), cage=2, layout=lambda g: cells_of(g, [(2, 2), (7, 2), (4, 6)], "13")),
    L(SCORE, 10, 10, 24, 5, getstars=2, star_factor=1.4, layout=lambda g: (diagonal(g, "17", 4), corners(g, 2))),
    L(BLOCKS, 10, 11, 60, 5, limit_type=TIME, layout=lambda g: rows_of(g, [7, 8, 9, 10], "61")),
    L(ITEMS, 10, 11, 26, 6, collect=[26, 26, 26], items=[1, 3, 5]),
    L(CAGES, 10, 11, 65, 5, limit_type=TIME, cage=3, layout=lambda g: ring(g, "13", 1)),
    L(COLLECT, 10, 11, 26, 5, collect=[3, 3, 3], items=[1, 2, 3], cage=2,
      layout=lambda g: cells_of(g, [(c, 5) for c in (1, 4, 5, 8)], "23")),
    L(BOMBS, 10, 11, 26, 5, bombs=(9, 9), layout=lambda g: cells_of(g, [(2, 5), (7, 5)], "18")),
    L(BLOCKS, 10, 11, 26, 5, layout=lambda g: (ring(g, "61", 1), cells_of(g, [(3, 5), (6, 5)], "15"), cells_of(g, [(4, 0)], "68"))),
    L(CAGES, 10, 11, 18, 5, cage=4, layout=lambda g: (checker(g, "13"), corners(g))),
]


# Limits and star scores found by tools/tune_levels.py (which runs the play bot), by set and
# level number; levels without an entry use the numbers of the table above.
TUNING_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "level_tuning.json")


def load_tuning():
    if not os.path.exists(TUNING_FILE):
        return {"campaign": {}, "tournament": {}}
    with open(TUNING_FILE) as f:
        return json.load(f)


def write(folder, levels, tuned):
    os.makedirs(folder, exist_ok=True)
    for n, lv in enumerate(levels, start=1):
        with open(os.path.join(folder, f"{n}.txt"), "w", newline="\n") as f:
            f.write(lv.text(tuned.get(str(n))))
    # No level files beyond the table are left behind.
    n = len(levels) + 1
    while os.path.exists(os.path.join(folder, f"{n}.txt")):
        os.remove(os.path.join(folder, f"{n}.txt"))
        n += 1


def write_all(out, tuning=None):
    tuning = tuning if tuning is not None else load_tuning()
    write(os.path.join(out, "Levels"), CAMPAIGN, tuning.get("campaign", {}))
    write(os.path.join(out, "Tournament"), TOURNAMENT, tuning.get("tournament", {}))


if __name__ == "__main__":
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
    out = sys.argv[1] if len(sys.argv) > 1 else root
    write_all(out)
    print(f"wrote {len(CAMPAIGN)} campaign and {len(TOURNAMENT)} tournament levels to {out}")
