#!/usr/bin/env python3
"""Compiles the public header as hosts do, at every language level it promises (C89, C99,
C11, C++98, C++11, C++17, C++20) with -Wall -Wextra -pedantic -Werror, in one compiler mode:

    check_header.py --mode mingw-gcc --cc CC --cxx CXX ...
    check_header.py --mode mingw-clang --clang CLANG [--mingw-headers DIR] ...
    check_header.py --mode msvc-clang --clang CLANG ...
        ... --arch i686|x86_64|aarch64 --source-dir DIR --work-dir DIR

The unit compiled (header_check/header_use.c) holds the header's own examples, taken from its
comments here: an example is a run of lines indented by three spaces or more after an empty
comment line. In MSVC mode mingw-w64's headers don't work, so the platform's are our stand-in
(header_check/msvc_declarations/); and since clang there always sets __cplusplus by the
language level, the header is also preprocessed as MSVC's own compilers see it, each with
the macros it defines, to see where the declaration is noexcept."""
import argparse
import os
import re
import subprocess
import sys

WARNINGS = ["-Wall", "-Wextra", "-pedantic", "-Werror"]
STANDARDS = ["c89", "c99", "c11", "c++98", "c++11", "c++17", "c++20"]
# MSVC 2015 is the oldest that has noexcept: the rows build as it, and one as MSVC 2022.
MSVC_2015 = "-fms-compatibility-version=19.00"
MSVC_2022 = "-fms-compatibility-version=19.30"

# (compiler, the macros it defines that the header reads, noexcept expected). MSVC leaves
# __cplusplus at 199711L without /Zc:__cplusplus and states the level in _MSVC_LANG, from 2015
# Update 3 (_MSC_FULL_VER 190024210) on; it offers no level below C++14. MSVC 2013 has no
# noexcept. clang in MSVC mode defines _MSC_VER at every level, C++98 included.
MSVC_PREPROCESSORS = [
    ("MSVC 2013", {"_MSC_VER": "1800", "__cplusplus": "199711L"}, False),
    ("MSVC 2015 Update 2 (no _MSVC_LANG yet)",
     {"_MSC_VER": "1900", "_MSC_FULL_VER": "190023918", "__cplusplus": "199711L"}, True),
    ("MSVC 2015 Update 3, /std:c++14",
     {"_MSC_VER": "1900", "_MSC_FULL_VER": "190024210", "_MSVC_LANG": "201402L",
      "__cplusplus": "199711L"}, True),
    ("MSVC 2022, /std:c++20",
     {"_MSC_VER": "1930", "_MSVC_LANG": "202002L", "__cplusplus": "199711L"}, True),
    ("MSVC 2022, /std:c++20 /Zc:__cplusplus",
     {"_MSC_VER": "1930", "_MSVC_LANG": "202002L", "__cplusplus": "202002L"}, True),
    ("clang in MSVC mode, -std=c++98",
     {"_MSC_VER": "1933", "__clang__": "1", "__cplusplus": "199711L"}, False),
]
DECLARATION = re.compile(r"\bGetConnectionProperty\s*\([^()]*\)\s*(noexcept\s*)?;")


def header_examples(text):
    """{"calling": lines, "loading": lines}: the header's call example (its "..." line left
    out) and its run-time loading example (the one that calls GetProcAddress)."""
    blocks, block, previous = [], None, ""
    for line in text.splitlines():
        if line.startswith(" *   ") and (block is not None or previous.strip() == "*"):
            block = block if block is not None else []
            block.append(line[len(" *   "):])
        elif block is not None:
            blocks.append(block)
            block = None
        previous = line
    examples = {}
    for lines in blocks:
        body = "\n".join(lines)
        kind = ("loading" if "GetProcAddress" in body else
                "calling" if "GetConnectionProperty(" in body else None)
        if kind is None:
            continue
        if kind in examples:
            raise ValueError(f"the header shows more than one {kind} example")
        examples[kind] = [line for line in lines if line.strip() != "..."]
    missing = {"calling", "loading"} - set(examples)
    if missing:
        raise ValueError(f"the header shows no {' and no '.join(sorted(missing))} example")
    return examples


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def compile_rows(args):
    """(row name, C compiler command, C++ compiler command, language levels) of the mode."""
    if args.mode == "mingw-gcc":
        return [(f"MinGW mode, {args.cc} / {args.cxx}", [args.cc], [args.cxx], STANDARDS)]
    if args.mode == "mingw-clang":
        clang = [args.clang, f"--target={args.arch}-w64-mingw32"]
        if args.mingw_headers:
            clang += ["-idirafter", args.mingw_headers]
        return [(f"MinGW mode, {' '.join(clang)}", clang, clang, STANDARDS)]
    clang = [args.clang, f"--target={args.arch}-pc-windows-msvc", "-isystem", standin(args)]
    return [(f"MSVC 2015 mode, {' '.join(clang[:2])}", clang + [MSVC_2015], clang + [MSVC_2015],
             STANDARDS),
            (f"MSVC 2022 mode, {' '.join(clang[:2])}", None, clang + [MSVC_2022], ["c++20"])]


def standin(args):
    return os.path.join(args.source_dir, "tests", "packaging", "header_check",
                        "msvc_declarations")


def check_compiles(args, failures):
    source = os.path.join(args.source_dir, "tests", "packaging", "header_check", "header_use.c")
    include = os.path.join(args.source_dir, "include")
    for name, c_compiler, cxx_compiler, standards in compile_rows(args):
        for standard in standards:
            cplusplus = standard.startswith("c++")
            output = os.path.join(args.work_dir, re.sub(r"\W+", "_", f"{name}_{standard}") + ".o")
            command = [*(cxx_compiler if cplusplus else c_compiler), "-x",
                       "c++" if cplusplus else "c", f"-std={standard}", *WARNINGS, "-O2",
                       "-I", include, "-iquote", args.work_dir, "-c", source, "-o", output]
            status, log = run(command)
            row = f"{standard}, {name}"
            if status != 0:
                failures.append(f"{row}\n$ {' '.join(command)}\n{log}")
            else:
                print(f"ok: {row}")


def check_msvc_preprocessors(args, failures):
    header = os.path.join(args.source_dir, "include", "tarvolin", "connection_property.h")
    for name, macros, noexcept in MSVC_PREPROCESSORS:
        # C mode, with no macros of its own, so that __cplusplus is only what the row says.
        command = [args.clang, "-x", "c", "-undef", "-E", "-P", "-isystem", standin(args),
                   *[f"-D{macro}={value}" for macro, value in macros.items()], header]
        status, log = run(command)
        declaration = DECLARATION.search(log) if status == 0 else None
        row = f"{name}: GetConnectionProperty declared {'' if noexcept else 'not '}noexcept"
        if declaration is None:
            failures.append(f"{name}: no declaration of GetConnectionProperty in\n"
                            f"$ {' '.join(command)}\n{log}")
        elif bool(declaration.group(1)) != noexcept:
            failures.append(f"{row}, but it reads: {' '.join(declaration.group(0).split())}")
        else:
            print(f"ok: {row}")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mode", required=True, choices=["mingw-gcc", "mingw-clang", "msvc-clang"])
    parser.add_argument("--arch", required=True, choices=["i686", "x86_64", "aarch64"])
    for option in ("source-dir", "work-dir"):
        parser.add_argument(f"--{option}", required=True)
    for option in ("cc", "cxx", "clang", "mingw-headers"):
        parser.add_argument(f"--{option}")
    args = parser.parse_args()
    if args.mode == "mingw-gcc" and not (args.cc and args.cxx):
        parser.error("--mode mingw-gcc needs --cc and --cxx")
    if args.mode != "mingw-gcc" and not args.clang:
        parser.error(f"--mode {args.mode} needs --clang")
    os.makedirs(args.work_dir, exist_ok=True)

    header = os.path.join(args.source_dir, "include", "tarvolin", "connection_property.h")
    with open(header) as handle:
        try:
            examples = header_examples(handle.read())
        except ValueError as error:
            print(f"FAIL {error}: {header}")
            return 1
    for kind, lines in examples.items():
        with open(os.path.join(args.work_dir, f"{kind}_example.inc"), "w") as handle:
            handle.write("\n".join(lines) + "\n")

    failures = []
    check_compiles(args, failures)
    if args.mode == "msvc-clang":
        check_msvc_preprocessors(args, failures)
    for failure in failures:
        print(f"FAIL {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
