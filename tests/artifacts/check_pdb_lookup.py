#!/usr/bin/env python3
"""Resolves addresses of a built Tarvolin.DLL through its PDB alone, as a Windows debugger
reading a crash would: the DLL and the PDB it names are copied into an empty folder (so that
nothing else, such as the DWARF .debug file, can answer), and llvm-symbolizer, which reads
PDBs, is asked for each address below. Each must come back as the expected function and, for
C++ code, its source file and a line:

  GetConnectionProperty             inside the export             lookup/connection_property.cpp
  tarvolin::CallContained           around every component call  platform/windows/contained_call.cpp
  tarvolin_GuardHandler (64-bit)    the fault frame's handler     platform/windows/contained_call_handler.cpp
  tarvolin_RunGuarded               the fault frame (assembly: the PDB has its name, no lines)

    check_pdb_lookup.py --symbolizer llvm-symbolizer --objdump OBJDUMP --dll DLL --symbols DLL.debug

The addresses are found in the symbol table of the .debug file (and the export table), which
the symbolizer never sees.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # Leave no __pycache__ in the source tree.
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "packaging"))
from pe_image import PeImage  # noqa: E402
from check_release_gate import CODEVIEW, Module  # noqa: E402
import check_contained_call_frame as frame  # noqa: E402

# Symbol (undecorated), the function the PDB must name, the source file it must give
# (None: assembly, no lines), on which processors.
CASES = [
    ("GetConnectionProperty", "GetConnectionProperty", "lookup/connection_property.cpp", ("i686", "x86_64", "aarch64")),
    ("_ZN8tarvolin13CallContainedEPFlPvES0_Pb", "tarvolin::CallContained(long (*)(void*), void*, bool*)",
     "platform/windows/contained_call.cpp", ("i686", "x86_64", "aarch64")),
    ("tarvolin_GuardHandler", "tarvolin_GuardHandler", "platform/windows/contained_call_handler.cpp", ("x86_64", "aarch64")),
    ("tarvolin_RunGuarded", "tarvolin_RunGuarded", None, ("i686", "x86_64", "aarch64")),
]
# How far into each function the address lies: past its first instruction.
OFFSET = 4


def symbols(tool, symbol_file, wide):
    """Undecorated name -> address, from the COFF symbol table of the .debug file."""
    text = re.search(r"^\s*\d+ \.text\s+[0-9a-f]+\s+([0-9a-f]+)", frame.objdump(tool, "-h", symbol_file), re.M)
    found = {}
    for line in frame.objdump(tool, "-t", symbol_file).splitlines():
        match = re.search(r"\(sec\s+1\).*\(nx\s+\d+\)\s+0x([0-9a-f]+)\s+(\S+)$", line)
        if match and text:
            name = match.group(2)
            if not wide and name.startswith("_"):
                name = name[1:]  # the 32-bit C decoration
            found[name.split("@", 1)[0]] = int(text.group(1), 16) + int(match.group(1), 16)
    return found


def resolve(symbolizer, dll, address):
    """[(function, file, line)] for an address, innermost inlined frame first."""
    output = subprocess.run([symbolizer, f"--obj={dll}", "--functions=linkage", "--demangle",
                             f"{address:#x}"], check=True, capture_output=True, text=True).stdout
    lines = [line for line in output.splitlines() if line.strip()]
    frames = []
    for function, place in zip(lines[0::2], lines[1::2]):
        match = re.match(r"^(.*):(\d+):\d+$", place)
        file, line = (match.group(1), int(match.group(2))) if match else (place, 0)
        frames.append((function, file.replace("\\", "/"), line))
    return frames


def check(args):
    module = Module(args.dll)
    processor = "aarch64" if module.arm64 else "x86_64" if module.wide else "i686"
    records = [data for kind, data in module.debug_entries if kind == CODEVIEW]
    if not records or records[0][:4] != b"RSDS":
        return [f"{args.dll} has no CodeView record naming a PDB"]
    pdb_name = re.split(r"[\\/]", records[0][24:].split(b"\0", 1)[0].decode("utf-8"))[-1]
    pdb = os.path.join(os.path.dirname(args.dll), pdb_name)
    if not os.path.isfile(pdb):
        return [f"no {pdb_name} beside {args.dll}"]
    addresses = symbols(args.objdump, args.symbols, module.wide)
    base = PeImage(args.dll).image_base

    failures = []
    with tempfile.TemporaryDirectory() as alone:
        shutil.copy(args.dll, alone)
        shutil.copy(pdb, alone)
        copy = os.path.join(alone, os.path.basename(args.dll))
        for symbol, function, source, processors in CASES:
            if processor not in processors:
                continue
            if symbol not in addresses:
                failures.append(f"no symbol {symbol} in {args.symbols}")
                continue
            address = addresses[symbol] + OFFSET
            frames = resolve(args.symbolizer, copy, address)
            print(f"{address:#x} (RVA {address - base:#x}) -> {frames}")
            if not frames:
                failures.append(f"{address:#x}: the PDB gave nothing")
                continue
            # The outermost frame is the function itself; inner ones are code inlined into it.
            name, file, line = frames[-1]
            if name != function:
                failures.append(f"{address:#x} ({symbol}): the PDB names {name!r}, expected {function!r}")
            if source is not None and (not file.endswith("/" + source) or line <= 0):
                failures.append(f"{address:#x} ({symbol}): the PDB gives {file}:{line}, expected "
                                f"a line of {source}")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--symbolizer", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--symbols", required=True)
    args = parser.parse_args()
    failures = check(args)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"OK: {args.dll}: every address resolved through its PDB")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
