#!/usr/bin/env python3
"""Checks a shipped program's PDB as the module's is checked (rule ERR997 of
check_release_gate.py, check_pdb_lookup.py): its CodeView record names <program>.pdb by file
name alone, the PDB beside it has the same GUID and age, and a Windows debugger reading a
crash with that PDB alone names the program's entry function. GCC writes no CodeView, so the
PDB that GNU ld makes names functions (its public symbols) and gives no lines; those are the
.debug file's.

    check_program_symbols.py --symbolizer llvm-symbolizer --objdump OBJDUMP
                             --program PROGRAM --function NAME

The function's address comes from the symbol table of PROGRAM.debug, which the symbolizer
never sees.
"""
import argparse
import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # Leave no __pycache__ in the source tree.
from check_release_gate import Module, pdb_matches  # noqa: E402
from check_pdb_lookup import OFFSET, resolve, symbols  # noqa: E402


def check(args):
    module = Module(args.program)
    failures = pdb_matches(module, None)
    stem = os.path.splitext(os.path.basename(args.program))[0]
    pdb = os.path.join(os.path.dirname(args.program), f"{stem}.pdb")
    if failures or not os.path.isfile(pdb):
        return failures or [f"no {stem}.pdb beside {args.program}"]
    addresses = symbols(args.objdump, f"{args.program}.debug", module.wide)
    if args.function not in addresses:
        return [f"no symbol {args.function} in {args.program}.debug"]
    with tempfile.TemporaryDirectory() as alone:
        shutil.copy(args.program, alone)
        shutil.copy(pdb, alone)
        address = addresses[args.function] + OFFSET
        frames = resolve(args.symbolizer, os.path.join(alone, os.path.basename(args.program)),
                         address)
    print(f"{address:#x} -> {frames}")
    if not frames or frames[-1][0] != args.function:
        failures.append(f"{address:#x}: the PDB names {frames}, expected {args.function}")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("symbolizer", "objdump", "program", "function"):
        parser.add_argument(f"--{option}", required=True)
    args = parser.parse_args()
    failures = check(args)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"OK: {args.program} names {os.path.basename(args.program)[:-4]}.pdb, which names "
              f"{args.function}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
