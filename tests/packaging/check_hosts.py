#!/usr/bin/env python3
"""Builds small hosts against the public header and each import library, the way a host
developer would, and checks what the built host imports from Tarvolin.DLL: exactly
GetConnectionProperty, by name. Also compiles the library's own declaration together with
the header, so the two can't drift apart.

    check_hosts.py --cc CC --cxx CXX --objdump OBJDUMP --source-dir DIR
                   --mingw-library LIB --msvc-library LIB --work-dir DIR
"""
import argparse
import os
import re
import subprocess
import sys

WARNINGS = ["-Wall", "-Wextra", "-Werror", "-pedantic"]

# (case, language standard, import library, call through dllimport, build a DLL, flags)
CASES = [
    ("C99 program, MinGW library, dllimport", "c99", "mingw", True, False, []),
    ("C89 program, MSVC library, import thunk", "c89", "msvc", False, False, []),
    ("C++17 program, MSVC library, dllimport", "c++17", "msvc", True, False, []),
    ("C++98 program, MinGW library, import thunk, lean windows.h", "c++98", "mingw", False, False,
     ["-DWIN32_LEAN_AND_MEAN"]),
    ("C host DLL without DllMain, MinGW library", "c99", "mingw", True, True, []),
    ("C++ host DLL without DllMain, MSVC library", "c++17", "msvc", False, True, []),
]


def imports_by_dll(objdump, path):
    """{dll name (lower case): [imported names]} from objdump's import table listing: binutils'
    lines are "vma hint name", llvm-objdump's (ARM64) "hint name"."""
    listing = subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True).stdout
    imports, current = {}, None
    for line in listing.splitlines():
        dll = re.match(r"\s*DLL Name: (\S+)", line)
        if dll:
            current = imports.setdefault(dll.group(1).lower(), [])
            continue
        entry = re.match(r"\s*(?:[0-9a-f]+\s+)?\d+\s+(\S+)\s*$", line)
        if current is not None and entry:
            current.append(entry.group(1))
        elif current is not None and not line.strip():
            current = None
    return imports


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def build_host(args, case, standard, library, dllimport, as_dll, flags):
    cplusplus = standard.startswith("c++")
    output = os.path.join(args.work_dir, re.sub(r"\W+", "_", case).strip("_") + (".dll" if as_dll else ".exe"))
    command = [args.cxx if cplusplus else args.cc, "-x", "c++" if cplusplus else "c", f"-std={standard}",
               *WARNINGS, *flags, "-I", os.path.join(args.source_dir, "include"),
               os.path.join(args.source_dir, "tests", "packaging", "host_probe.c"), "-x", "none"]
    if not dllimport:
        command.append("-DTARVOLIN_API=")
    if as_dll:
        command += ["-shared", "-DPROBE_AS_DLL"]
    command += [args.mingw_library if library == "mingw" else args.msvc_library,
                "-loleaut32", "-lole32", "-static", "-o", output]
    return output, run(command)


def check(args):
    failures = []
    os.makedirs(args.work_dir, exist_ok=True)
    for case, standard, library, dllimport, as_dll, flags in CASES:
        output, (status, log) = build_host(args, case, standard, library, dllimport, as_dll, flags)
        if status != 0:
            failures.append(f"{case}: build failed\n{log}")
            continue
        imports = imports_by_dll(args.objdump, output)
        from_library = imports.get("tarvolin.dll")
        if from_library != ["GetConnectionProperty"]:
            failures.append(f"{case}: imports {from_library} from Tarvolin.DLL, "
                            f"expected only GetConnectionProperty (all imports: {imports})")
        else:
            print(f"ok: {case}")

    status, log = run([args.cxx, "-std=c++17", *WARNINGS, "-fsyntax-only",
                       "-I", args.source_dir, "-I", os.path.join(args.source_dir, "platform", "windows"),
                       "-I", os.path.join(args.source_dir, "include"),
                       os.path.join(args.source_dir, "tests", "packaging", "declarations_agree.cpp")])
    if status != 0:
        failures.append(f"the library's declaration and the public header disagree\n{log}")
    else:
        print("ok: the library's declaration and the public header agree")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("cc", "cxx", "objdump", "source-dir", "mingw-library", "msvc-library", "work-dir"):
        parser.add_argument(f"--{option}", required=True)
    failures = check(parser.parse_args())
    for failure in failures:
        print(f"FAIL {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
