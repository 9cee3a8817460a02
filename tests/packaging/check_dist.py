#!/usr/bin/env python3
"""Checks an assembled dist directory: it holds exactly the expected files, and SHA256SUMS
lists each of them once, in sha256sum's text format, with the right hash:

    check_dist.py DIST_DIR EXPECTED_CONTENTS_FILE

In the expected list, a * stands for one path component (a symbol server's key), which
exactly one file must fill.
"""
import fnmatch
import hashlib
import os
import re
import shutil
import subprocess
import sys

SUMS = "SHA256SUMS"
LINE = re.compile(r"([0-9a-f]{64})  (\S.*)")


def files_under(root):
    found = set()
    for directory, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/"))
    return found


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as handle:
        for block in iter(lambda: handle.read(1 << 16), b""):
            digest.update(block)
    return digest.hexdigest()


def check(dist, expected_file):
    failures = []
    with open(expected_file) as handle:
        expected = {line.strip() for line in handle if line.strip()}
    present = files_under(dist) - {SUMS}
    matched = set()
    for pattern in sorted(expected):
        filled = [path for path in present if path.count("/") == pattern.count("/")
                  and fnmatch.fnmatchcase(path, pattern)] if "*" in pattern else \
            [pattern] if pattern in present else []
        if len(filled) != 1:
            failures.append(f"missing {pattern}" if not filled else f"{pattern} is {sorted(filled)}")
        matched.update(filled)
    failures += [f"unexpected {path}" for path in sorted(present - matched)]

    sums_path = os.path.join(dist, SUMS)
    if not os.path.isfile(sums_path):
        return failures + [f"no {SUMS}"]
    listed = {}
    with open(sums_path, encoding="utf-8") as handle:
        for number, line in enumerate(handle.read().splitlines(), 1):
            match = LINE.fullmatch(line)
            if not match:
                failures.append(f"{SUMS} line {number} is not '<sha256>  <path>': {line!r}")
                continue
            digest, path = match.groups()
            if path in listed:
                failures.append(f"{SUMS} lists {path} twice")
            listed[path] = digest
    if set(listed) != present:
        failures += [f"{SUMS} leaves out {path}" for path in sorted(present - set(listed))]
        failures += [f"{SUMS} lists {path}, which is not there" for path in sorted(set(listed) - present)]
    for path, digest in sorted(listed.items()):
        if path in present and sha256(os.path.join(dist, path)) != digest:
            failures.append(f"{SUMS} has the wrong hash for {path}")

    # The file is for host developers' own tools: the reference implementation must agree.
    if shutil.which("sha256sum"):
        result = subprocess.run(["sha256sum", "--check", "--strict", "--quiet", SUMS], cwd=dist,
                                capture_output=True, text=True)
        if result.returncode != 0:
            failures.append(f"sha256sum --check rejects {SUMS}: {result.stdout}{result.stderr}")
    return failures


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    problems = check(sys.argv[1], sys.argv[2])
    for problem in problems:
        print(f"FAIL {sys.argv[1]}: {problem}")
    if not problems:
        print(f"ok: {sys.argv[1]} holds the expected files and their checksums")
    sys.exit(1 if problems else 0)
