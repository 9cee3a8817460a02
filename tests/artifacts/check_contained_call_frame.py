#!/usr/bin/env python3
"""Checks in a built 32-bit Tarvolin.DLL that calls into components run inside a structured
exception frame, by reading the machine code that the export reaches:

- following direct calls and jumps from GetConnectionProperty reaches a registration on the
  FS:[0] chain: `push $handler; push %fs:0; mov %esp,%fs:0`;
- the same function takes the record off the chain again (`mov %reg,%fs:0`);
- the handler calls RtlUnwind, so the frames inside the call see the unwind;
- the registering code has unwind information (.eh_frame), so that debuggers and crash
  reporters can walk the stack through the frame. It does not let a C++ exception of
  GCC-built i686 code through: the module never registers its tables with any unwinder (it
  has no C runtime start-up), so such an exception finds no frame information for the
  library's frames, its runtime calls std::terminate, and the host ends, even inside its own
  try block. Only structured exceptions meet the frame on i686;
- the loader will call the handler: the module doesn't declare itself free of handlers
  (IMAGE_DLLCHARACTERISTICS_NO_SEH), and a SafeSEH table, if the module has one, lists it.

The module may be stripped: the walk goes by addresses, not by symbols.
"""
import argparse
import os
import re
import struct
import subprocess
import sys
from collections import deque

NO_SEH = 0x0400
INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\t(.*)$")
DIRECT_TARGET = re.compile(r"^(?:0x)?([0-9a-f]+)(?:\s+<.*>)?$")
MEMORY_TARGET = re.compile(r"^\*(?:0x)?([0-9a-f]+)$")
PREFIXES = {"rep", "repz", "repe", "repnz", "repne", "lock", "cs", "ds", "data16", "notrack",
            "bnd"}


def objdump(tool, *args):
    return subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout


class Image:
    """What the walk needs from the module's headers."""

    def __init__(self, tool, path):
        headers = objdump(tool, "-p", path)
        self.base = int(re.search(r"ImageBase\s+([0-9a-f]+)", headers).group(1), 16)
        self.characteristics = int(re.search(r"DllCharacteristics\s+([0-9a-f]+)", headers).group(1), 16)
        self.wide = "pe-x86-64" in headers or "PE32+" in headers
        self.exports = self._exports(headers)
        self.imports = self._imports(headers)
        load_config = re.search(r"Entry a ([0-9a-f]+) ([0-9a-f]+) Load Configuration", headers)
        self.load_config = (int(load_config.group(1), 16), int(load_config.group(2), 16))
        self.sections = [
            (int(vma, 16) - self.base, int(size, 16), int(offset, 16))
            for size, vma, offset in re.findall(
                r"^\s*\d+ \S+\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)",
                objdump(tool, "-h", path), re.M)]
        with open(path, "rb") as module:
            self.data = module.read()

    def _exports(self, headers):
        base = int(re.search(r"Ordinal Base (\d+)", headers).group(1))
        rvas = {int(index) + base: int(rva, 16) for index, rva in
                re.findall(r"\[\s*(\d+)\] \+base\[\s*\d+\]\s+([0-9a-f]+) Export RVA", headers)}
        listing = headers.split("[Ordinal/Name Pointer] Table", 1)[1].strip("\n").split("\n\n", 1)[0]
        return {name: self.base + rvas[int(index) + base]
                for index, name in re.findall(r"\[\s*(\d+)\] (\S+)", listing)}

    def _imports(self, headers):
        """Import address table slot -> function name."""
        slots = {}
        slot_size = 8 if self.wide else 4
        first_thunk = None
        position = 0
        for line in headers.splitlines():
            table = re.match(r"^\s*[0-9a-f]{8}\s+[0-9a-f]{8} [0-9a-f]{8} [0-9a-f]{8} [0-9a-f]{8} ([0-9a-f]{8})\s*$", line)
            if table:
                first_thunk, position = int(table.group(1), 16), 0
                continue
            entry = re.match(r"^\t([0-9a-f]+)\s+(\d+)\s+(\S+)", line)
            if entry and first_thunk is not None:
                slots[self.base + first_thunk + position * slot_size] = entry.group(3)
                position += 1
        return slots

    def read(self, rva, size):
        for start, length, offset in self.sections:
            if start <= rva < start + length:
                return self.data[offset + rva - start:offset + rva - start + size]
        return b""

    def safe_handlers(self):
        """RVAs of the SafeSEH table, or None when the module has none."""
        rva, size = self.load_config
        if not rva or size < 0x48:
            return None
        table, count = struct.unpack("<II", self.read(rva + 0x40, 8))
        if not table or not count:
            return None
        raw = self.read(table - self.base, 4 * count)
        return set(struct.unpack(f"<{count}I", raw))


def disassemble(tool, path):
    code = {}
    previous = None
    for line in objdump(tool, "-d", "--no-show-raw-insn", path).splitlines():
        match = INSTRUCTION.match(line)
        if not match:
            previous = None
            continue
        address = int(match.group(1), 16)
        words = match.group(2).split()
        while words and words[0] in PREFIXES:
            words.pop(0)
        mnemonic = words[0] if words else "(bad)"
        operands = " ".join(words[1:])
        code[address] = [mnemonic, operands, None]
        if previous is not None:
            code[previous][2] = address
        previous = address
    return code


def walk(code, image, start, follow_calls):
    """Addresses reached from start, and the parent of each (to show the path). Indirect
    branches end a path; calls through the import table are noted as imports."""
    parents = {start: None}
    imports = set()
    pending = deque([start])
    while pending:
        address = pending.popleft()
        if address not in code:
            continue
        mnemonic, operands, following = code[address]
        targets = []
        if mnemonic.startswith("ret") or mnemonic in ("ud2", "hlt", "int3", "(bad)"):
            pass
        elif mnemonic.startswith("jmp") or mnemonic.startswith("call"):
            direct = DIRECT_TARGET.match(operands)
            through = MEMORY_TARGET.match(operands)
            if through and int(through.group(1), 16) in image.imports:
                imports.add(image.imports[int(through.group(1), 16)])
            is_call = mnemonic.startswith("call")
            if direct and (follow_calls or not is_call):
                targets.append(int(direct.group(1), 16))
            if is_call:
                targets.append(following)
        elif mnemonic.startswith("j") or mnemonic.startswith("loop"):
            direct = DIRECT_TARGET.match(operands)
            if direct:
                targets.append(int(direct.group(1), 16))
            targets.append(following)
        else:
            targets.append(following)
        for target in targets:
            if target is not None and target not in parents:
                parents[target] = address
                pending.append(target)
    return parents, imports


def find_registrations(code, reached):
    """(address of `mov %esp,%fs:0`, handler address) for each registration reached."""
    found = []
    previous_of = {following: address for address, (_, _, following) in code.items()}
    for address in sorted(reached):
        if address not in code or code[address][:2] != ["mov", "%esp,%fs:0x0"]:
            continue
        link_address = previous_of.get(address)
        handler_address = previous_of.get(link_address)
        if handler_address is None:
            continue
        handler, link = code[handler_address], code[link_address]
        pushed = re.match(r"^\$0x([0-9a-f]+)$", handler[1])
        if handler[0].startswith("push") and pushed and link[:2] == ["push", "%fs:0x0"]:
            found.append((address, int(pushed.group(1), 16)))
    return found


def unwind_ranges(tool, path, dwarfdump=None):
    """The code ranges that .eh_frame describes. lld keeps the section's name to 8 characters
    (.eh_fram), under which binutils don't look for it; llvm-dwarfdump finds it."""
    if dwarfdump:
        listing = subprocess.run([dwarfdump, "--eh-frame", path], check=True, capture_output=True,
                                 text=True).stdout
    else:
        listing = objdump(tool, "--dwarf=frames", path)
    return [(int(start, 16), int(end, 16))
            for start, end in re.findall(r"FDE cie=[0-9a-f]+ pc=([0-9a-f]+)\.\.\.?([0-9a-f]+)", listing)]


def call_path(parents, code, address):
    """The calls taken on the way from the start to address (not the ones stepped over)."""
    path = []
    child = None
    while address is not None:
        mnemonic, operands, _ = code[address]
        direct = DIRECT_TARGET.match(operands)
        if mnemonic.startswith("call") and direct and int(direct.group(1), 16) == child:
            path.append((address, child))
        child, address = address, parents[address]
    return list(reversed(path))


def symbol_names(tool, symbol_file):
    """Function start address -> name, from a symbol table (the module's or its debug file)."""
    text = re.search(r"^\s*\d+ \.text\s+[0-9a-f]+\s+([0-9a-f]+)", objdump(tool, "-h", symbol_file), re.M)
    names = {}
    for line in objdump(tool, "-t", symbol_file).splitlines():
        match = re.search(r"\(sec\s+1\).*\(ty\s+20\).*\(nx\s+\d+\)\s+0x([0-9a-f]+)\s+(\S+)$", line)
        if match and text:
            names[int(text.group(1), 16) + int(match.group(1), 16)] = match.group(2)
    return names


def check(args):
    image = Image(args.objdump, args.dll)
    code = disassemble(args.objdump, args.dll)
    failures = []

    if image.characteristics & NO_SEH:
        failures.append("the module is marked NO_SEH: the loader would never call its handler")

    entry = image.exports.get(args.export)
    if entry is None:
        failures.append(f"no export named {args.export}")
        registrations = []
    else:
        reached, _ = walk(code, image, entry, follow_calls=True)
        registrations = find_registrations(code, reached)
        if not registrations:
            failures.append(f"no structured exception frame (push handler; push %fs:0; "
                            f"mov %esp,%fs:0) on the call path of {args.export}")

    safe_handlers = image.safe_handlers()
    have_symbols = args.symbols and os.path.exists(args.symbols)
    names = symbol_names(args.objdump, args.symbols) if have_symbols else {}
    described = unwind_ranges(args.objdump, args.dll, args.dwarfdump) if registrations else []
    for address, handler in registrations:
        print(f"frame registered at {address:#x} with handler {handler:#x}, reached by:")
        for call, target in call_path(reached, code, address):
            print(f"    {call:#x}: call {target:#x} {names.get(target, '')}")
        own_code, _ = walk(code, image, address, follow_calls=False)
        unlinks = [a for a in own_code if a in code and code[a][0] == "mov"
                   and re.match(r"^%e[a-d]x|^%e[sd]i|^%ebp", code[a][1])
                   and code[a][1].endswith(",%fs:0x0")]
        if not unlinks:
            failures.append(f"the frame registered at {address:#x} never takes its record off the chain")
        _, handler_imports = walk(code, image, handler, follow_calls=True)
        if not any(name.split("@")[0].lstrip("_") == "RtlUnwind" for name in handler_imports):
            failures.append(f"the handler at {handler:#x} doesn't call RtlUnwind "
                            f"(calls {sorted(handler_imports)})")
        if not any(start <= address < end for start, end in described):
            failures.append(f"no unwind information covers the frame at {address:#x}: "
                            f"debuggers and crash reporters could not walk the stack through it")
        if safe_handlers is not None and handler - image.base not in safe_handlers:
            failures.append(f"the module's SafeSEH table doesn't list the handler at {handler:#x}")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"OK: {args.dll}: {args.export} runs component calls inside a structured exception frame")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--export", default="GetConnectionProperty")
    parser.add_argument("--dwarfdump", help="llvm-dwarfdump, to read the unwind information of an lld-linked DLL")
    parser.add_argument("--symbols", help="file with the DLL's symbol table, to name the calls (used if present)")
    sys.exit(check(parser.parse_args()))


if __name__ == "__main__":
    main()
