#!/usr/bin/env python3
"""Zips STAGE/TOP into ZIP the same way on every build:

    kit_zip.py STAGE TOP ZIP EPOCH

entries in byte order of their paths, each dated EPOCH (seconds since
1970, at least 1980-01-01), marked as written on Unix with mode 644 (755
for a file its owner may execute) and compressed at level 9; no directory
entries, no owner, no extra fields."""
import os
import pathlib
import sys
import time
import zipfile


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    stage, top, out, epoch = sys.argv[1:]
    stamp = time.gmtime(max(int(epoch), 315532800))[:6]
    root = pathlib.Path(stage) / top
    files = sorted((p for p in root.rglob("*") if p.is_file()), key=lambda p: p.relative_to(root).as_posix().encode())
    partial = out + ".partial"
    with zipfile.ZipFile(partial, "w") as archive:
        for path in files:
            entry = zipfile.ZipInfo(f"{top}/{path.relative_to(root).as_posix()}", stamp)
            entry.create_system = 3
            entry.external_attr = (0o100755 if os.stat(path).st_mode & 0o100 else 0o100644) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, path.read_bytes(), compresslevel=9)
    os.replace(partial, out)


if __name__ == "__main__":
    main()
