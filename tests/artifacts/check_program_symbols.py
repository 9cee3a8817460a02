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
import re
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # Leave no __pycache__ in the source tree.
from check_release_gate import Module, pdb_matches  # noqa: E402
from check_pdb_lookup import OFFSET, resolve  # noqa: E402
import check_contained_call_frame as frame  # noqa: E402


def undecorated(name, wide):
    """wWinMain for _wWinMain@16 (32-bit C and stdcall decoration); GCC's split-off parts
    (wWinMain.cold) keep their suffix, so they are never taken for the function."""
    if not wide:
        name = re.sub(r"@\d+$", "", name[1:] if name.startswith("_") else name)
    return name


def function_address(tool, symbol_file, function, wide):
    """The address of the function in the COFF symbol table of the .debug file, or None."""
    text = re.search(r"^\s*\d+ \.text\s+[0-9a-f]+\s+([0-9a-f]+)", frame.objdump(tool, "-h", symbol_file), re.M)
    for line in frame.objdump(tool, "-t", symbol_file).splitlines():
        match = re.search(r"\(sec\s+1\).*\(nx\s+\d+\)\s+0x([0-9a-f]+)\s+(\S+)$", line)
        if match and text and undecorated(match.group(2), wide) == function:
            return int(text.group(1), 16) + int(match.group(1), 16)
    return None


def check(args):
    module = Module(args.program)
    failures = pdb_matches(module, None)
    stem = os.path.splitext(os.path.basename(args.program))[0]
    pdb = os.path.join(os.path.dirname(args.program), f"{stem}.pdb")
    if failures or not os.path.isfile(pdb):
        return failures or [f"no {stem}.pdb beside {args.program}"]
    address = function_address(args.objdump, f"{args.program}.debug", args.function, module.wide)
    if address is None:
        return [f"no symbol {args.function} in {args.program}.debug"]
    with tempfile.TemporaryDirectory() as alone:
        shutil.copy(args.program, alone)
        shutil.copy(pdb, alone)
        address += OFFSET
        frames = resolve(args.symbolizer, os.path.join(alone, os.path.basename(args.program)),
                         address)
    print(f"{address:#x} -> {frames}")
    if not frames or undecorated(frames[-1][0], module.wide) != args.function:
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
