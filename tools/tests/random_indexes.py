#!/usr/bin/env python3
"""Writes random bases indexes (unsigned) over a folder of copies of one
signed base, for the comparison of quarmel-sign check with the library.

  random_indexes.py SEED CODE_PAGE FOLDER BASE SIGN_TEXT COUNT OUT_DIR

Copies BASE (signed, its last line's text SIGN_TEXT) to every name of the
code page's pool below FOLDER, and writes COUNT index texts OUT_DIR/NNN.ini.
Each lists one to six entries: a name of the pool spelled another way (letter
case, slashes or doubled backslashes, a leading separator, a trailing dot,
blank or separator, a detour through "x\\.."), a name of no file, a byte
that does not decode in the code page, with the right size or a wrong one;
the text raw in the code page, or after a UTF-8, UTF-16LE or UTF-16BE byte
order mark (then also with characters the code page lacks), a zero unit
now and then, and a release that is valid or expired.
"""
import os
import random
import shutil
import sys

POOLS = {
    1252: ["main.dat", "sub/other.dat", "caf\u00e9.dat", "\u00d6l/bild.dat", "sub/deep/x y.dat"],
    932: ["main.dat", "sub/other.dat", "\u8868.dat", "\u30bd\u30d5\u30c8/a.dat", "\u30a2.dat",
          "\uff71.dat", "\u8868/\u30bd.dat"],
}
# Characters of no code page tested here, for text with a byte order mark.
FOREIGN = ["\u0142.dat", "\uff21.dat", "sub/\uff0e\uff0e/main.dat"]
# Names whose bytes do not decode (raw text only).
UNDECODABLE = {1252: [b"\x81.dat"], 932: [b"\x81.dat", b"sub\\\x82"]}


def spelled(rng, name):
    parts = name.split("/")
    out = ""
    if rng.random() < 0.15:
        out += rng.choice(["\\", "/", "\\\\"])
    for i, part in enumerate(parts):
        if i:
            out += rng.choice(["\\", "\\", "/", "\\\\", "\\/"])
            if rng.random() < 0.1:
                out += "x\\..\\"
        if rng.random() < 0.3:
            part = "".join(c.upper() if c.isascii() and rng.random() < 0.5 else c for c in part)
        out += part
    out += rng.choice(["", "", "", "", ".", " ", ". ", "\\", "/"])
    return out


def main():
    seed, code_page, folder, base, sign_text, count, out_dir = sys.argv[1:8]
    code_page, count = int(code_page), int(count)
    rng = random.Random(int(seed))
    codec = "cp%d" % code_page
    size = os.path.getsize(base)
    for name in POOLS[code_page]:
        path = os.path.join(folder, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if not os.path.exists(path) or not os.path.samefile(base, path):
            shutil.copyfile(base, path)
    os.makedirs(out_dir, exist_ok=True)
    for case in range(count):
        encoding = rng.choice(["raw", "raw", "utf-8", "utf-16-le", "utf-16-be"])
        lines = ["[Bases]"]
        raw_names = {}
        for number in range(rng.randint(1, 6)):
            roll = rng.random()
            if roll < 0.7:
                name = spelled(rng, rng.choice(POOLS[code_page]))
            elif roll < 0.8:
                name = "gone%d.dat" % number
            elif roll < 0.9 and encoding != "raw":
                name = rng.choice(FOREIGN)
            elif encoding == "raw":
                marker = "\x00undecodable%d\x00" % number
                raw_names[marker] = rng.choice(UNDECODABLE[code_page])
                name = marker
            else:
                name = spelled(rng, rng.choice(POOLS[code_page]))
            listed_size = size if rng.random() < 0.85 else size + 1
            lines.append("%d=%s,%s,%d," % (number, name, sign_text, listed_size))
            if encoding != "raw" and rng.random() < 0.1:
                lines.append("\x00")
        release = rng.random()
        if release < 0.3:
            lines += ["[Release]", "Serial=%d" % rng.randint(1, 9), "Expires=2999-01-01T00:00:00Z"]
        elif release < 0.45:
            lines += ["[Release]", "Serial=3", "Expires=2001-01-01T00:00:00Z"]
        text = "\r\n".join(lines)
        if encoding == "raw":
            data = text.encode(codec)
            for marker, raw in raw_names.items():
                data = data.replace(marker.encode(codec), raw)
        elif encoding == "utf-8":
            data = b"\xef\xbb\xbf" + text.encode("utf-8")
        elif encoding == "utf-16-le":
            data = b"\xff\xfe" + text.encode("utf-16-le")
        else:
            data = b"\xfe\xff" + text.encode("utf-16-be")
        with open(os.path.join(out_dir, "%03d.ini" % case), "wb") as out:
            out.write(data)


main()
