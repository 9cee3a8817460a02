#!/usr/bin/env python3
"""Packs a dist folder into a zip archive whose one top folder is named as the archive
(tarvolin-1.0.0-win32.zip holds tarvolin-1.0.0-win32/...), so that unpacking it anywhere gives
the dist as built, SHA256SUMS included. Entries are sorted and carry one fixed time, so the
same files give the same archive:

    make_archive.py DIST_DIR ARCHIVE
"""
import os
import sys
import zipfile

sys.dont_write_bytecode = True  # Leave no __pycache__ in the source tree.
FIXED_TIME = (1980, 1, 1, 0, 0, 0)  # the earliest a zip entry can say


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    dist, archive = sys.argv[1:]
    top = os.path.splitext(os.path.basename(archive))[0]
    paths = []
    for directory, _, names in os.walk(dist):
        for name in names:
            paths.append(os.path.relpath(os.path.join(directory, name), dist).replace(os.sep, "/"))
    partial = archive + ".partial"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as packed:
        for path in sorted(paths):
            entry = zipfile.ZipInfo(f"{top}/{path}", FIXED_TIME)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.external_attr = 0o644 << 16
            with open(os.path.join(dist, path), "rb") as handle:
                packed.writestr(entry, handle.read())
    os.replace(partial, archive)


if __name__ == "__main__":
    main()
