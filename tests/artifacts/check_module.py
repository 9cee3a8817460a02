#!/usr/bin/env python3
"""Reads a built Tarvolin.DLL with objdump and checks what a host relies on:

- the export table holds exactly DllMain @1 and GetConnectionProperty @2, undecorated;
- only system DLLs are imported (no MinGW runtime DLL to ship);
- on i686, GetConnectionProperty never pops its arguments: MSVC-built callers pass the
  result pointer and the arguments and remove them all themselves, so a `ret $N` would
  unbalance every caller's stack;
- on ARM64, GetConnectionProperty writes its VARIANT (24 bytes, too large for x0/x1) where
  the caller's hidden result pointer in x8 points: it reads x8 before anything sets it;
- the module keeps to its call: its entry point is DllMain itself (no runtime start-up runs
  at load), it has no thread-storage callbacks (no code on every thread attach and detach),
  installs no process-wide exception handler, and holds nothing that throws a C++ exception.
"""
import argparse
import os
import re
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging"))
from pe_image import PeImage  # noqa: E402

EXPECTED_EXPORTS = {1: "DllMain", 2: "GetConnectionProperty"}
ALLOWED_IMPORTS = {"kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll"}
# Handlers for the whole process: a library has no business installing one.
PROCESS_WIDE_HANDLERS = {"AddVectoredExceptionHandler", "AddVectoredContinueHandler",
                         "SetUnhandledExceptionFilter"}
# What raising or catching a C++ exception needs from the runtime.
CXX_EXCEPTION_RUNTIME = re.compile(r"^_?(__cxa_|_Unwind_|__gxx_personality|__gcc_personality)")
TLS_DIRECTORY = 9


def objdump(tool, *args):
    return subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout


def read_exports(headers):
    if "Export Table:" in headers:  # llvm-objdump's listing (ARM64, which binutils can't read)
        return read_llvm_exports(headers)
    base_match = re.search(r"Ordinal Base (\d+)", headers)
    base = int(base_match.group(1)) if base_match else 1
    rvas = {}
    for index, rva in re.findall(r"\[\s*(\d+)\] \+base\[\s*\d+\]\s+([0-9a-f]+) Export RVA", headers):
        rvas[int(index) + base] = int(rva, 16)
    table = headers.split("[Ordinal/Name Pointer] Table", 1)
    names = {}
    if len(table) == 2:
        listing = table[1].strip("\n").split("\n\n", 1)[0]
        for ordinal_index, name in re.findall(r"\[\s*(\d+)\] (\S+)", listing):
            names[int(ordinal_index) + base] = name
    return names, rvas


def read_llvm_exports(headers):
    listing = headers.split("Export Table:", 1)[1].split("\n\n", 1)[0]
    names, rvas = {}, {}
    for ordinal, rva, name in re.findall(r"^\s+(\d+)\s+0x([0-9a-f]+)\s+(\S+)$", listing, re.M):
        names[int(ordinal)] = name
        rvas[int(ordinal)] = int(rva, 16)
    return names, rvas


def read_imports(headers):
    return {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}


def imported_functions(headers):
    # binutils: hint-name RVA, hint, name; llvm-objdump: hint, name.
    return set(re.findall(r"^\s+(?:[0-9a-f]+\s+)?\d+\s+(\w+)$", headers, re.M))


def tls_callbacks(path):
    """The addresses in the thread-storage directory's callback list, or None without one."""
    image = PeImage(path)
    rva, size = image.data_directories[TLS_DIRECTORY]
    if size == 0:
        return None
    pointer = "<Q" if image.magic == 0x20B else "<I"
    width = struct.calcsize(pointer)
    # Start and end of the template, the index slot, then the callback list (addresses).
    callbacks = struct.unpack_from(pointer, image.read_rva(rva + 3 * width, width))[0]
    found = []
    while callbacks:
        address = struct.unpack_from(pointer, image.read_rva(callbacks - image.image_base + width * len(found), width))[0]
        if address == 0:
            break
        found.append(address)
    return found


def symbol_names(tool, symbol_file):
    names = set()
    for line in objdump(tool, "-t", symbol_file).splitlines():
        match = re.search(r"\(nx\s+\d+\)\s+0x[0-9a-f]+\s+(\S+)$", line)
        if match:
            names.add(match.group(1))
    return names


def check_keeps_to_its_call(args, headers, rvas):
    failures = []
    entry = PeImage(args.dll).entry_point
    if entry != rvas.get(1):
        failures.append(f"the entry point {entry:#x} is not DllMain ({rvas.get(1, 0):#x}): "
                        "other code runs at load")
    handlers = imported_functions(headers) & PROCESS_WIDE_HANDLERS
    if handlers:
        failures.append(f"imports process-wide exception handling: {sorted(handlers)}")
    callbacks = tls_callbacks(args.dll)
    if callbacks:
        failures.append(f"has {len(callbacks)} thread-storage callbacks: code on every thread "
                        "attach and detach")
    runtime = sorted(name for name in symbol_names(args.objdump, args.symbols or args.dll)
                     if CXX_EXCEPTION_RUNTIME.match(name))
    if runtime:
        failures.append(f"holds the C++ exception runtime, so something in it can throw: "
                        f"{runtime[:6]}")
    return failures


def image_base(headers):
    return int(re.search(r"ImageBase\s+([0-9a-f]+)", headers).group(1), 16)


def function_ranges(tool, symbol_file, name):
    """Start and end addresses of the function and its split-off parts (.cold), from the
    symbol table of the DLL or of its separate debug file."""
    # PE symbol values are offsets into their section (.text is section 1).
    text = re.search(r"^\s*0 \.text\s+[0-9a-f]+\s+([0-9a-f]+)", objdump(tool, "-h", symbol_file), re.M)
    text_start = int(text.group(1), 16)
    symbols = []
    for line in objdump(tool, "-t", symbol_file).splitlines():
        match = re.search(r"\(sec\s+(\d+)\).*\(nx\s+\d+\)\s+0x([0-9a-f]+)\s+(\S+)$", line)
        if match and match.group(1) == "1":
            symbols.append((text_start + int(match.group(2), 16), match.group(3)))
    symbols.sort()
    ranges = []
    for position, (address, symbol) in enumerate(symbols):
        plain = symbol.lstrip("_").split("@", 1)[0]
        if plain == name or plain.startswith(name + "."):
            end = next((a for a, _ in symbols[position + 1:] if a > address), None)
            ranges.append((address, end))
    return ranges


def reads_result_pointer(tool, dll, address):
    """Whether the ARM64 code at address reads x8 (as a value or as a base address) before
    anything writes it, following the straight run until its first branch."""
    listing = objdump(tool, "-d", "--no-show-raw-insn", f"--start-address={address:#x}",
                      f"--stop-address={address + 256:#x}", dll)
    for line in listing.splitlines():
        match = re.match(r"^\s*[0-9a-f]+:\s+(\S+)\s*([^/<]*)", line)
        if not match:
            continue
        mnemonic, operands = match.group(1), [o.strip() for o in match.group(2).split(",")]
        registers = [re.sub(r"[\[\]!]", "", o).split()[0] if o else "" for o in operands]
        stores = mnemonic.startswith(("st", "cmp", "tst", "cb", "tb"))
        sources = registers if stores else registers[1:]
        if any(r in ("x8", "w8") for r in sources):
            return True
        if not stores and registers and registers[0] in ("x8", "w8"):
            return False
        if mnemonic in ("b", "bl", "blr", "br", "ret") or mnemonic.startswith("b."):
            return False
    return False


def check(args):
    failures = []
    headers = objdump(args.objdump, "-p", args.dll)

    names, rvas = read_exports(headers)
    if names != EXPECTED_EXPORTS:
        failures.append(f"exports are {names}, expected {EXPECTED_EXPORTS}")

    imports = read_imports(headers)
    unexpected = imports - ALLOWED_IMPORTS
    if unexpected:
        failures.append(f"imports non-system DLLs: {sorted(unexpected)}")
    if not {"ole32.dll", "oleaut32.dll"} <= imports:
        failures.append(f"expected ole32 and oleaut32 among the imports, got {sorted(imports)}")

    failures += check_keeps_to_its_call(args, headers, rvas)

    if args.result_in_x8 and 2 in rvas:
        if not reads_result_pointer(args.objdump, args.dll, image_base(headers) + rvas[2]):
            failures.append("GetConnectionProperty doesn't take its result pointer from x8: "
                            "a host's VARIANT would never be written")

    if args.no_callee_pop:
        ranges = function_ranges(args.objdump, args.symbols or args.dll, "GetConnectionProperty")
        base = image_base(headers)
        if not ranges:
            failures.append("no symbol for GetConnectionProperty to disassemble")
        elif 2 in rvas and ranges[0][0] != base + rvas[2]:
            failures.append("the symbol GetConnectionProperty is not at export ordinal 2")
        returns = 0
        for start, end in ranges:
            listing = objdump(args.objdump, "-d", f"--start-address={start:#x}",
                              f"--stop-address={end:#x}", args.dll)
            for line in listing.splitlines():
                if re.search(r"\tret[lq]?\b", line):
                    returns += 1
                if re.search(r"\tret[lq]?\s+\$", line):
                    failures.append(f"GetConnectionProperty pops its arguments: {line.strip()}")
        if ranges and returns == 0:
            failures.append("found no return instruction in GetConnectionProperty")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"OK: {args.dll}: exports {sorted(names.values())}, imports {sorted(imports)}")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--symbols", help="file with the DLL's symbol table, when it is stripped")
    parser.add_argument("--no-callee-pop", action="store_true")
    parser.add_argument("--result-in-x8", action="store_true")
    sys.exit(check(parser.parse_args()))


if __name__ == "__main__":
    main()
