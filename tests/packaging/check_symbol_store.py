#!/usr/bin/env python3
"""Checks a dist's symbols/ folder against its bin/ as a debugger fetching symbols for a
minidump would look it up, with the keys read by LLVM's tools (llvm-readobj for the image's
headers and CodeView record, llvm-pdbutil for the PDB), not by what wrote the folder:

    symbols/<image>/<TimeDateStamp as %08X><SizeOfImage as %x>/<image>   the image in bin/
    symbols/<pdb>/<GUID, 32 upper-case hex digits><age as %x>/<pdb>       the PDB it names

and that symbols/ holds nothing else:

    check_symbol_store.py --readobj LLVM-READOBJ --pdbutil LLVM-PDBUTIL --dist DIR IMAGE...

IMAGE: the images the dist ships, relative to it (bin/Tarvolin.DLL ...).
"""
import argparse
import filecmp
import os
import re
import subprocess
import sys


def tool(command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def field(text, name, pattern, where):
    match = re.search(rf"^\s*{name}: {pattern}", text, re.M)
    if not match:
        raise ValueError(f"{where}: no {name} in the tool's output")
    return match.group(1)


def guid_text(braced):
    """{6B3AB7AE-BFE8-AA19-2BB2-F81DA839EE93} -> 6B3AB7AEBFE8AA192BB2F81DA839EE93"""
    return braced.strip("{}").replace("-", "").upper()


def check(args):
    failures, expected_files = [], set()
    for image in args.images:
        path = os.path.join(args.dist, image)
        name = os.path.basename(path)
        headers = tool([args.readobj, "--file-headers", "--coff-debug-directory", path])
        file_header = headers[headers.index("ImageFileHeader"):]
        stamp = int(field(file_header, "TimeDateStamp", r".*\(0x([0-9A-Fa-f]+)\)", image), 16)
        size = int(field(headers, "SizeOfImage", r"(\d+)", image))
        guid = guid_text(field(headers, "PDBGUID", r"(\{[0-9A-Fa-f-]+\})", image))
        age = int(field(headers, "PDBAge", r"(\d+)", image))
        pdb_name = field(headers, "PDBFileName", r"(\S+)", image)

        image_key = f"{stamp:08X}{size:x}"
        pdb_key = f"{guid}{age:x}"
        print(f"{image}: {name}/{image_key}/{name}, {pdb_name}/{pdb_key}/{pdb_name}")
        for key, file_name, original in ((image_key, name, path),
                                         (pdb_key, pdb_name, os.path.join(os.path.dirname(path), pdb_name))):
            stored = f"symbols/{file_name}/{key}/{file_name}"
            expected_files.add(stored)
            # One that is not there is named below, with whatever is there instead.
            if os.path.isfile(os.path.join(args.dist, stored)) and \
                    not filecmp.cmp(os.path.join(args.dist, stored), original, shallow=False):
                failures.append(f"{stored} is not the file beside the image")

        summary = tool([args.pdbutil, "dump", "--summary", os.path.join(os.path.dirname(path), pdb_name)])
        if guid_text(field(summary, "GUID", r"(\{[0-9A-Fa-f-]+\})", pdb_name)) != guid or \
                int(field(summary, "Age", r"(\d+)", pdb_name)) != age:
            failures.append(f"{pdb_name} is not the PDB {image}'s record names (GUID {guid}, age {age})")

    present = set()
    for directory, _, names in os.walk(os.path.join(args.dist, "symbols")):
        for file_name in names:
            present.add(os.path.relpath(os.path.join(directory, file_name), args.dist).replace(os.sep, "/"))
    failures += [f"missing {path}" for path in sorted(expected_files - present)]
    failures += [f"unexpected {path}" for path in sorted(present - expected_files)]
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--readobj", required=True)
    parser.add_argument("--pdbutil", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("images", nargs="+")
    args = parser.parse_args()
    failures = check(args)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"OK: {args.dist}/symbols holds {len(args.images)} images and their PDBs by their keys")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
