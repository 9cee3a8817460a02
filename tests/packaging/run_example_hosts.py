#!/usr/bin/env python3
"""Runs the example hosts under Wine in a private prefix where no ShareProps is
registered, so that every lookup fails and each host must print its own default back.
That takes the stripped module, the import library and the header's by-value VARIANTs
through a real loader and a real COM runtime:

    run_example_hosts.py --run RUN_SH --prefix DIR --bin-dir DIR

RUN_SH is scripts/wine/run.sh; the prefix is made ready (and its server stopped) by the
test's Wine fixture.
"""
import argparse
import os
import subprocess
import sys

# (program, arguments, expected output): the text default travels as VT_BSTR, the
# number as VT_I4; the special LogStatus rule needs a component and so gives the default too.
CASES = [
    ("c-host.exe", [], "SubID = (none) (vt 8)"),
    ("c-host.exe", ["LogStatus"], "LogStatus = (none) (vt 8)"),
    ("cpp-host.exe", [], "SubID = -1 (vt 3)"),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--bin-dir", required=True)
    args = parser.parse_args()
    failures = []
    for program, arguments, expected in CASES:
        result = subprocess.run([args.run, args.prefix, os.path.join(args.bin_dir, program), *arguments],
                                capture_output=True, text=True, timeout=300)
        output = result.stdout.strip()
        if result.returncode != 0 or output != expected:
            failures.append(f"{program} {' '.join(arguments)}: exit {result.returncode}, printed "
                            f"{output!r}, expected {expected!r}")
        else:
            print(f"ok: {program} {' '.join(arguments)}-> {output}")
    for failure in failures:
        print(f"FAIL {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
