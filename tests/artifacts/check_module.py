#!/usr/bin/env python3
"""Reads a built Tarvolin.DLL with objdump and checks what a host relies on:

- the export table holds exactly DllMain @1 and GetConnectionProperty @2, undecorated;
- only system DLLs are imported (no MinGW runtime DLL to ship);
- on i686, GetConnectionProperty never pops its arguments: MSVC-built callers pass the
  result pointer and the arguments and remove them all themselves, so a `ret $N` would
  unbalance every caller's stack.
"""
import argparse
import re
import subprocess
import sys

EXPECTED_EXPORTS = {1: "DllMain", 2: "GetConnectionProperty"}
ALLOWED_IMPORTS = {"kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll"}


def objdump(tool, *args):
    return subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout


def read_exports(headers):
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


def read_imports(headers):
    return {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}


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
    sys.exit(check(parser.parse_args()))


if __name__ == "__main__":
    main()
