#!/usr/bin/env python3
"""Checks the dist's archive as a host developer receives it: it holds one folder named as the
archive, and the README's "Checking a dist" commands, run as written on the unpacked archive,
pass: the checksums, and the reproducible files against the build's own dist. The unpacked
folder is then held to the dist's list (check_dist.py):

    check_archive.py --archive ZIP --readme README.md --dist DIR --contents FILE --work-dir DIR

The README's block names an archive (tarvolin-<version>-<dist>.zip) and a build's dist
(.../build/<preset>/dist); they stand for the ones given here.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import zipfile

sys.dont_write_bytecode = True  # Leave no __pycache__ in the source tree.
from check_dist import check as check_dist  # noqa: E402

ARCHIVE_NAME = re.compile(r"tarvolin-[0-9][0-9.]*-win(32|64|arm64)")
BUILT_DIST = re.compile(r"\S*build/win(32|64|arm64)/dist")


def readme_commands(readme):
    with open(readme, encoding="utf-8") as handle:
        text = handle.read()
    section = re.search(r"^### Checking a dist\n(.*?)(?=^#)", text, re.M | re.S)
    block = section and re.search(r"^```sh\n(.*?)^```", section.group(1), re.M | re.S)
    if not block:
        raise ValueError(f"{readme} has no sh block under '### Checking a dist'")
    return block.group(1)


def check(args):
    top = os.path.splitext(os.path.basename(args.archive))[0]
    with zipfile.ZipFile(args.archive) as packed:
        tops = {name.split("/", 1)[0] for name in packed.namelist()}
    if tops != {top}:
        return [f"the archive's top folders are {sorted(tops)}, expected only {top}"]

    commands = readme_commands(args.readme)
    if not ARCHIVE_NAME.search(commands) or not BUILT_DIST.search(commands):
        return [f"the README's block names no archive or no build's dist:\n{commands}"]
    commands = BUILT_DIST.sub(os.path.abspath(args.dist).replace("\\", "\\\\"), commands)
    commands = ARCHIVE_NAME.sub(top, commands)
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    shutil.copy(args.archive, args.work_dir)
    print(commands)
    result = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", commands], cwd=args.work_dir,
                            capture_output=True, text=True)
    print(result.stdout + result.stderr)
    failures = []
    if result.returncode != 0:
        failures.append(f"the README's commands fail on the unpacked archive (exit {result.returncode})")
    if "OK" not in result.stdout:
        failures.append("sha256sum said no file was OK")
    unpacked = os.path.join(args.work_dir, top)
    return failures + [f"unpacked: {problem}" for problem in check_dist(unpacked, args.contents)]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("archive", "readme", "dist", "contents", "work-dir"):
        parser.add_argument(f"--{option}", required=True)
    args = parser.parse_args()
    failures = check(args)
    for failure in failures:
        print(f"FAIL {failure}")
    if not failures:
        print(f"ok: {os.path.basename(args.archive)} unpacks to the dist, and the README's check passes")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
