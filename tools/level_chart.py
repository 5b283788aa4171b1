#!/usr/bin/env python3
"""Draws the bot's table (tools/level_curve.json) as an SVG chart: per level a bar of the win rate,
split by the stars of the wins, over the band the curve aims at, with the rules' limits (the easy
start, the hard end, the floor). Campaign and tournament one above the other.

  tools/level_chart.py [TABLE.json] OUT.svg
"""
import json
import os
import sys
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import level_rules as rules  # noqa: E402

BAR, GAP = 7, 2                       # pixels per level
LEFT, RIGHT, TOP, PLOT_H, BELOW = 56, 24, 44, 260, 54
STAR_COLOURS = ("#f3d9a4", "#f0a93b", "#c8741a")   # wins with 1, 2 and 3 stars
BAND = 0.10                           # the band drawn around the target


def panel(rows, title, y0, width):
    n = len(rows)
    plot_w = n * (BAR + GAP)
    out = [f'<g transform="translate({LEFT},{y0})">',
           f'<text x="0" y="-14" class="title">{escape(title)}</text>']
    y = lambda p: TOP - 30 + PLOT_H * (1 - p)           # noqa: E731
    x = lambda i: i * (BAR + GAP)                       # noqa: E731
    base = y(0)
    # Grid and axis labels.
    for p in (0, 0.2, 0.4, 0.6, 0.8, 1.0):
        out.append(f'<line x1="0" x2="{plot_w}" y1="{y(p):.1f}" y2="{y(p):.1f}" class="grid"/>')
        out.append(f'<text x="-8" y="{y(p) + 4:.1f}" class="axis" text-anchor="end">{int(p * 100)} %</text>')
    # The band around the target curve: its fill behind the bars, its edges and the aim over them.
    overlay = []
    if rows and all("target" in r for r in rows):
        upper = [(x(i) + BAR / 2, y(min(1, r["target"] + BAND))) for i, r in enumerate(rows)]
        lower = [(x(i) + BAR / 2, y(max(0, r["target"] - BAND))) for i, r in enumerate(rows)]
        pts = " ".join(f"{a:.1f},{b:.1f}" for a, b in upper + lower[::-1])
        out.append(f'<polygon points="{pts}" class="band"/>')
        for edge in (upper, lower):
            overlay.append('<polyline points="' + " ".join(f"{a:.1f},{b:.1f}" for a, b in edge) + '" class="edge"/>')
        line = " ".join(f"{x(i) + BAR / 2:.1f},{y(r['target']):.1f}" for i, r in enumerate(rows))
        overlay.append(f'<polyline points="{line}" class="target"><title>the tuner\'s aim, with a band of '
                       f'{int(BAND * 100)} points either way</title></polyline>')
    # Bars: wins by stars, stacked; a timed level is marked under its bar.
    for i, r in enumerate(rows):
        runs = max(1, r["runs"])
        top = base
        tip = (f'level {r["level"]}: {r["wins"]}/{r["runs"]} won ({r["wins"] / runs:.0%}), '
               f'stars {"/".join(str(s) for s in r["stars"])}')
        if "short_clock" in r:
            sc = r["short_clock"]
            tip += f', {sc["wins"]}/{sc["runs"]} won on {sc["limit"]} s'
        out.append(f'<g><title>{escape(tip)}</title>')
        for k, count in enumerate(r["stars"]):
            h = PLOT_H * count / runs
            top -= h
            out.append(f'<rect x="{x(i)}" y="{top:.1f}" width="{BAR}" height="{h:.1f}" fill="{STAR_COLOURS[k]}"/>')
        other = r["wins"] - sum(r["stars"])        # wins without stars, if any
        if other > 0:
            h = PLOT_H * other / runs
            out.append(f'<rect x="{x(i)}" y="{top - h:.1f}" width="{BAR}" height="{h:.1f}" fill="#999"/>')
        out.append('</g>')
        if r.get("timed"):
            cx = x(i) + BAR / 2
            out.append(f'<circle cx="{cx:.1f}" cy="{base + 8}" r="2.6" class="clock"><title>timed level {r["level"]}</title></circle>')
        if r["level"] == 1 or r["level"] % 10 == 0:
            out.append(f'<text x="{x(i) + BAR / 2:.1f}" y="{base + 24}" class="axis" text-anchor="middle">{r["level"]}</text>')
        if r["level"] % rules.BLOCK == 0 and r["level"] < n:
            sx = x(i + 1) - GAP / 2
            out.append(f'<line x1="{sx:.1f}" x2="{sx:.1f}" y1="{y(1):.1f}" y2="{base}" class="area"/>')
    out += overlay
    # The rules: the first levels at least 90 %, the last within 30-60 %, none below the floor.
    first = min(rules.FIRST, n)
    out.append(f'<rect x="0" y="{y(1):.1f}" width="{x(first) - GAP}" height="{y(rules.FIRST_MIN) - y(1):.1f}" class="rule">'
               f'<title>first {rules.FIRST}: won in at least {rules.FIRST_MIN:.0%}</title></rect>')
    last = max(0, n - rules.LAST)
    lo, hi = rules.LAST_BAND
    out.append(f'<rect x="{x(last)}" y="{y(hi):.1f}" width="{x(n) - x(last) - GAP}" height="{y(lo) - y(hi):.1f}" class="rule">'
               f'<title>last {rules.LAST}: won in {lo:.0%} to {hi:.0%}</title></rect>')
    out.append(f'<line x1="0" x2="{plot_w}" y1="{y(rules.FLOOR):.1f}" y2="{y(rules.FLOOR):.1f}" class="floor">'
               f'<title>floor: no level below {rules.FLOOR:.0%}</title></line>')
    out.append(f'<line x1="0" x2="{plot_w}" y1="{base}" y2="{base}" class="axisline"/>')
    out.append('</g>')
    return out, TOP + PLOT_H + BELOW


def svg(curve):
    sets = [(k, curve.get(k, [])) for k in rules.SETS]
    width = LEFT + RIGHT + max(len(rows) for _, rows in sets) * (BAR + GAP) + 170
    seeds = curve.get("seeds", "?")
    body, y0 = [], 64
    for kind, rows in sets:
        wins = sum(r["wins"] for r in rows)
        runs = sum(r["runs"] for r in rows) or 1
        part, h = panel(rows, f"{kind.capitalize()}: {len(rows)} levels, {seeds} bot runs each, "
                              f"{wins / runs:.0%} won overall", y0, width)
        body += part
        y0 += h
    lx = width - 160
    legend = [f'<g transform="translate({lx},70)" class="legend">']
    items = [(STAR_COLOURS[0], "won, 1 star"), (STAR_COLOURS[1], "won, 2 stars"), (STAR_COLOURS[2], "won, 3 stars")]
    for k, (colour, label) in enumerate(items):
        legend.append(f'<rect x="0" y="{k * 20}" width="12" height="12" fill="{colour}"/>'
                      f'<text x="18" y="{k * 20 + 11}">{label}</text>')
    legend += ['<rect x="0" y="60" width="12" height="12" class="band"/><text x="18" y="71">target band</text>',
               '<rect x="0" y="80" width="12" height="12" class="rule"/><text x="18" y="91">rule: start, end</text>',
               '<line x1="0" x2="12" y1="106" y2="106" class="floor"/><text x="18" y="110">floor 20 %</text>',
               '<circle cx="6" cy="126" r="2.6" class="clock"/><text x="18" y="130">timed level</text>', '</g>']
    style = ('<style>text{font-family:sans-serif;font-size:11px;fill:#ddd}.title{font-size:14px;font-weight:bold}'
             '.axis{fill:#aaa}.grid{stroke:#444;stroke-width:1}.axisline{stroke:#aaa}'
             '.band{fill:#4caf50;fill-opacity:0.22}.edge{fill:none;stroke:#7fdc83;stroke-width:1;stroke-opacity:0.7}'
             '.target{fill:none;stroke:#7fdc83;stroke-width:1.5;stroke-dasharray:4 3}'
             '.rule{fill:none;stroke:#6cb4ff;stroke-width:1.5;stroke-dasharray:2 2}'
             '.floor{stroke:#ff6b6b;stroke-width:1.5;stroke-dasharray:6 3}.clock{fill:#6cb4ff}'
             '.area{stroke:#666;stroke-dasharray:1 3}</style>')
    height = y0 + 10
    return "\n".join([f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
                      f'viewBox="0 0 {width} {height}">', style,
                      f'<rect width="{width}" height="{height}" fill="#1a162c"/>',
                      '<text x="16" y="26" class="title" style="font-size:17px">Kelvra Match: the level curve, as the play bot sees it</text>']
                     + body + legend + ["</svg>"]) + "\n"


def write(curve, path):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w") as f:
        f.write(svg(curve))


if __name__ == "__main__":
    args = sys.argv[1:]
    table_file = args[0] if len(args) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "level_curve.json")
    if not args:
        sys.exit(__doc__)
    with open(table_file) as f:
        write(json.load(f), args[-1])
