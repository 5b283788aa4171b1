#!/usr/bin/env python3
"""Writes FILE.gz and FILE.br beside each FILE (the largest compression, no timestamps inside),
which kelvra-server sends to browsers that take gzip or brotli. Files under 512 bytes are left
as they are: their headers would outweigh what compression saves.
Usage: compress.py FILE...   (Debian's python3 and its brotli module, which fonttools brings)"""
import gzip
import os
import sys

import brotli


def main(paths):
    for path in paths:
        with open(path, 'rb') as f:
            data = f.read()
        if len(data) < 512:
            continue
        with open(path + '.gz', 'wb') as out:
            out.write(gzip.compress(data, compresslevel=9, mtime=0))
        with open(path + '.br', 'wb') as out:
            out.write(brotli.compress(data, quality=11))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
