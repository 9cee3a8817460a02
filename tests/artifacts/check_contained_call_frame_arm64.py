#!/usr/bin/env python3
"""Checks in a built ARM64 Tarvolin.DLL that calls into components run inside the structured
exception frame, by reading its unwind data (llvm-readobj) and the machine code that the
export reaches (llvm-objdump):

- following direct calls and branches from GetConnectionProperty reaches a function whose
  unwind data names an exception handler (the frame: `.seh_handler ..., @except`);
- that function's prologue saves every callee-saved register (x19-x28, d8-d15, fp and lr),
  so that its exits can restore them whatever the abandoned code left;
- the handler reaches RtlUnwindEx through the import table, so the frames inside the call
  see the unwind.

    check_contained_call_frame_arm64.py --objdump llvm-objdump --readobj llvm-readobj --dll DLL
"""
import argparse
import re
import subprocess
import sys
from collections import deque

sys.dont_write_bytecode = True  # Leave no __pycache__ in the source tree.
import check_release_gate as gate  # noqa: E402

CALLEE_SAVED = {f"x{n}" for n in range(19, 29)} | {f"d{n}" for n in range(8, 16)} | {"x29", "x30"}
DIRECT = re.compile(r"(?:^|, )0x([0-9a-f]+)$")


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def handlers(readobj, path):
    """Function start -> handler address, for each function whose unwind data names one."""
    found = {}
    for block in run(readobj, "--unwind", path).split("RuntimeFunction {")[1:]:
        function = re.search(r"Function: (?:\S+ \()?0x([0-9a-fA-F]+)", block)
        routine = re.search(r"Routine: (?:\S+ \()?0x([0-9a-fA-F]+)", block)
        if function and routine:
            found[int(function.group(1), 16)] = int(routine.group(1), 16)
    return found


def import_names(objdump, path, base):
    """Import address table slot -> function name."""
    names = {}
    for table in run(objdump, "-p", path).split("lookup ")[1:]:
        address = re.match(r"[0-9a-f]+ time [0-9a-f]+ fwd [0-9a-f]+ name [0-9a-f]+ addr ([0-9a-f]+)", table)
        if not address:
            continue
        entries = re.findall(r"^\s+\d+\s+(\w+)$", table.split("Export Table:", 1)[0], re.M)
        for index, name in enumerate(entries):
            names[base + int(address.group(1), 16) + 8 * index] = name
    return names


def walk(listing, index_of, start):
    """Addresses reached from start by direct calls and branches, and the imports called."""
    reached, called = {start}, set()
    pending = deque([start])
    while pending:
        position = index_of.get(pending.popleft())
        while position is not None and position < len(listing):
            address, mnemonic, operands, _ = listing[position]
            targets = []
            direct = DIRECT.search(operands)
            if mnemonic in ("bl", "b") or mnemonic.startswith(("b.", "cb", "tb")):
                if direct:
                    targets.append(int(direct.group(1), 16))
            if mnemonic in ("blr", "br"):
                slot = gate.arm64_loaded_from(listing, position, operands.strip())
                if slot is not None:
                    called.add(slot)
            for target in targets:
                if target not in reached:
                    reached.add(target)
                    pending.append(target)
            if mnemonic in ("b", "br", "ret"):
                break
            position += 1
    return reached, called


def check(args):
    module = gate.Module(args.dll)
    base = module.pe.image_base
    listing = gate.disassemble_arm64(args.objdump, args.dll)
    index_of = {address: index for index, (address, _, _, _) in enumerate(listing)}
    imports = import_names(args.objdump, args.dll, base)
    exports = dict(re.findall(r"^\s+\d+\s+0x([0-9a-f]+)\s+(\S+)$",
                              run(args.objdump, "-p", args.dll).split("Export Table:", 1)[-1], re.M))
    entry = next((base + int(rva, 16) for rva, name in exports.items() if name == args.export), None)
    failures = []
    frames = []
    if entry is None:
        failures.append(f"no export named {args.export}")
    else:
        reached, _ = walk(listing, index_of, entry)
        frames = [(start, handler) for start, handler in handlers(args.readobj, args.dll).items()
                  if start in reached]
        if not frames:
            failures.append(f"no structured exception frame (a function whose unwind data names a "
                            f"handler) on the call path of {args.export}")
    for start, handler in frames:
        print(f"frame at {start:#x} with handler {handler:#x}")
        prologue = listing[index_of[start]:index_of[start] + 16]
        saved = set()
        for _, mnemonic, operands, _ in prologue:
            if mnemonic in ("stp", "str") and "[sp" in operands:
                saved |= {operand.strip() for operand in operands.split("[", 1)[0].split(",") if operand.strip()}
        if not CALLEE_SAVED <= saved:
            failures.append(f"the frame at {start:#x} doesn't save {sorted(CALLEE_SAVED - saved)}")
        _, called = walk(listing, index_of, handler)
        if "RtlUnwindEx" not in {imports.get(slot) for slot in called}:
            failures.append(f"the handler at {handler:#x} doesn't call RtlUnwindEx "
                            f"(calls {sorted(filter(None, (imports.get(s) for s in called)))})")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"OK: {args.dll}: {args.export} runs component calls inside a structured exception frame")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--readobj", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--export", default="GetConnectionProperty")
    sys.exit(check(parser.parse_args()))


if __name__ == "__main__":
    main()
