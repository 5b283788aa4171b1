#!/usr/bin/python3
"""Cuts the game's fonts down to the characters it can draw, for the browser build's data file.

Usage: font-subset.py OUT_DIR SOURCE_ROOT FONT.ttf...

The characters: every string literal in the game's and the engine's C++ sources (escapes decoded),
every character of the level files and the configuration document, and the ranges a player can
type or another player's name may hold (printable ASCII, Latin-1, Latin Extended-A, Greek,
Cyrillic, common punctuation). Writes OUT_DIR/<font name> for each font and OUT_DIR/chars.txt
(the code points, one a line). Fails when a source font lacks a character the game's own texts
use, since the page would draw a box there.
"""
import pathlib
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

TYPED_RANGES = [(0x20, 0x7E), (0xA0, 0x17F), (0x370, 0x3FF), (0x400, 0x45F), (0x2010, 0x2027),
                (0x2030, 0x203A), (0x20AC, 0x20AC)]
LITERAL = re.compile(r'(?<![A-Za-z0-9_])(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"')
ESCAPE = re.compile(r'\\(x[0-9A-Fa-f]+|u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|[0-7]{1,3}|.)')
SIMPLE = {'n': 10, 't': 9, 'r': 13, '0': 0, 'a': 7, 'b': 8, 'f': 12, 'v': 11}


def literal_text(body):
    """The characters of one C++ string literal's body: its bytes, escapes decoded, as UTF-8."""
    out = bytearray()
    pos = 0
    for m in ESCAPE.finditer(body):
        out += body[pos:m.start()].encode('utf-8')
        e = m.group(1)
        if e[0] == 'x':
            out.append(int(e[1:], 16) & 0xFF)
        elif e[0] in 'uU':
            out += chr(int(e[1:], 16)).encode('utf-8')
        elif e[0] in '01234567':
            out.append(int(e, 8) & 0xFF)
        else:
            out.append(SIMPLE.get(e, ord(e)))
        pos = m.end()
    out += body[pos:].encode('utf-8')
    return out.decode('utf-8', errors='ignore')


def game_characters(root):
    """Code points of the game's own texts (sources and assets), printable ones only."""
    chars = set()
    for folder in ('src', 'engine', 'app'):
        for path in (root / folder).rglob('*'):
            if path.suffix in ('.cpp', '.h') and not path.name.endswith('_test.cpp'):
                for m in LITERAL.finditer(path.read_text('utf-8')):
                    chars.update(literal_text(m.group(1)))
    for path in (root / 'assets').rglob('*'):
        if path.is_file():
            chars.update(path.read_text('utf-8'))
    return {ord(c) for c in chars if ord(c) >= 0x20 and c not in '\x7f\ufeff'}


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    out_dir, root, fonts = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3:]
    out_dir.mkdir(parents=True, exist_ok=True)
    own = game_characters(root)
    typed = {c for lo, hi in TYPED_RANGES for c in range(lo, hi + 1)}
    wanted = sorted(own | typed)
    failed = False
    for font_path in fonts:
        font = TTFont(font_path)
        cmap = font.getBestCmap()
        missing = sorted(c for c in own if c not in cmap)
        if missing:
            failed = True
            print(f'font-subset: {font_path} has no glyph for the game\'s ' +
                  ', '.join(f'U+{c:04X} {chr(c)!r}' for c in missing), file=sys.stderr)
        options = subset.Options()
        options.name_IDs = ['*']
        options.notdef_outline = True
        options.drop_tables += ['FFTM']  # a font editor's timestamps
        subsetter = subset.Subsetter(options)
        subsetter.populate(unicodes=[c for c in wanted if c in cmap])
        subsetter.subset(font)
        font.save(out_dir / pathlib.Path(font_path).name)
    (out_dir / 'chars.txt').write_text(''.join(f'U+{c:04X}\n' for c in wanted))
    if failed:
        sys.exit(1)


if __name__ == '__main__':
    main()
