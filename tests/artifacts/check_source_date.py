#!/usr/bin/env python3
"""Checks which commits date Tarvolin.DLL (cmake/TarvolinSourceDate.cmake): in a throwaway git
repository, each row commits one file at a time of its own, configures a small project that
asks the function for its date, and compares it with the row's. A change of the module's own
sources dates it; a document, a test, the stand-in or another piece of packaging does not,
so that such a commit leaves the shipped bytes as they were.

    check_source_date.py --cmake CMAKE --source-dir DIR --work-dir DIR
"""
import argparse
import os
import shutil
import subprocess
import sys

START = 1_700_000_000  # the first commit's time; each row's commit comes 100 s after the last

# (file the row's commit adds, the date expected after it, as an offset from START). The
# first row's commit also holds the project below and the function's file.
ROWS = (
    ("CMakeLists.txt", 0),
    ("README.md", 0),
    ("docs/testing.md", 0),
    ("tests/lookup/answer_rows.h", 0),
    ("lookup/observed_lookup.h", 400),
    ("platform/standin/src/standard_proxy.cpp", 400),
    ("platform/windows/contained_call_aarch64.S", 600),
    ("automation/owned_variant.cpp", 700),
    ("tests/lookup/fault_point_test.cpp", 700),
    ("module/module_entry.cpp", 900),
    ("packaging/dist.cmake", 900),
    ("packaging/version.rc.in", 1100),
    ("cmake/TarvolinWine.cmake", 1100),
    ("cmake/toolchains/clang-mingw-aarch64.cmake", 1300),
    ("CMakePresets.json", 1300),
    ("include/tarvolin/connection_property.h", 1500),
    ("packaging/tarvolin.pc.in", 1500),
    ("cmake/TarvolinProcessor.cmake", 1700),
)

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(SourceDate LANGUAGES NONE)
include(cmake/TarvolinSourceDate.cmake)
tarvolin_source_date_epoch()
message(STATUS "date: ${TARVOLIN_SOURCE_DATE_EPOCH}")
"""


def run(command, cwd, environment=None):
    result = subprocess.run(command, cwd=cwd, env=environment, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed:\n{result.stdout}{result.stderr}")
    return result.stdout


def configured_date(args, tree, environment):
    build = os.path.join(args.work_dir, "build")
    shutil.rmtree(build, ignore_errors=True)
    out = run([args.cmake, "-S", tree, "-B", build], args.work_dir, environment)
    for line in out.splitlines():
        if line.startswith("-- date: "):
            return int(line[len("-- date: "):])
    raise RuntimeError(f"no date in:\n{out}")


def check(args):
    repository = os.path.join(args.work_dir, "repository")
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(os.path.join(repository, "cmake"))
    shutil.copy(os.path.join(args.source_dir, "cmake", "TarvolinSourceDate.cmake"),
                os.path.join(repository, "cmake"))
    environment = {key: value for key, value in os.environ.items()
                   if key != "SOURCE_DATE_EPOCH" and not key.startswith("GIT_")}
    environment.update(GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@t", GIT_COMMITTER_NAME="t",
                       GIT_COMMITTER_EMAIL="t@t", GIT_CONFIG_NOSYSTEM="1",
                       HOME=args.work_dir)
    run(["git", "init", "-q"], repository, environment)
    failures = []
    for index, (name, expected) in enumerate(ROWS):
        path = os.path.join(repository, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "a") as handle:
            handle.write(PROJECT if name == "CMakeLists.txt" else f"row {index}\n")
        when = f"@{START + 100 * index} +0000"
        run(["git", "add", "-A"], repository, environment)
        run(["git", "commit", "-q", "-m", name],
            repository, dict(environment, GIT_AUTHOR_DATE=when, GIT_COMMITTER_DATE=when))
        got = configured_date(args, repository, environment) - START
        verdict = "ok" if got == expected else "FAIL"
        print(f"{verdict}: after a commit of {name}: dated +{got} s, expected +{expected} s")
        if got != expected:
            failures.append(name)

    # The environment's SOURCE_DATE_EPOCH wins; a tree outside git is dated 0.
    if configured_date(args, repository, dict(environment, SOURCE_DATE_EPOCH="123")) != 123:
        failures.append("SOURCE_DATE_EPOCH not taken")
    outside = os.path.join(args.work_dir, "outside")
    shutil.copytree(repository, outside, ignore=shutil.ignore_patterns(".git"))
    if configured_date(args, outside, dict(environment, GIT_CEILING_DIRECTORIES=args.work_dir)) != 0:
        failures.append("a tree outside git not dated 0")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    args.work_dir = os.path.abspath(args.work_dir)
    failures = check(args)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("OK: only the module's own sources date it")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
