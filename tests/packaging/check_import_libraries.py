#!/usr/bin/env python3
"""Reads the host import libraries member by member and checks that they offer exactly
GetConnectionProperty, imported by its undecorated name from "Tarvolin.DLL":

    check_import_libraries.py --nm NM --objdump OBJDUMP --arch i686|x86_64 LIBRARY...

On i686 the linker-facing symbols carry the cdecl underscore (_GetConnectionProperty,
__imp__GetConnectionProperty) while the name looked up in the DLL has none; on x86-64
nothing is decorated. DllMain must not be offered: a host DLL without one of its own would
get ours."""
import argparse
import re
import subprocess
import sys

LINKER_SYMBOLS = {
    "i686": {"_GetConnectionProperty", "__imp__GetConnectionProperty"},
    "x86_64": {"GetConnectionProperty", "__imp_GetConnectionProperty"},
}
# dlltool's bookkeeping: the import descriptor head and the DLL name's symbol.
BOOKKEEPING = re.compile(r"_head_|_iname$")


def tool(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def defined_symbols(nm, library):
    symbols = set()
    for line in tool(nm, library).splitlines():
        match = re.match(r"[0-9a-f]+ ([A-Za-z]) (\S+)$", line)
        if match and match.group(1) in "TDIR":
            symbols.add(match.group(2))
    return symbols


def idata_contents(objdump, library, section):
    """The bytes of `section` in each member that has it."""
    contents, current = [], None
    for line in tool(objdump, "-s", "-j", section, library).splitlines():
        if line.startswith("Contents of section "):
            current = bytearray()
            contents.append(current)
        elif current is not None and re.match(r" [0-9a-f]{4,} ", line):
            for group in line[1:].split("  ")[0].split()[1:]:
                current += bytes.fromhex(group)
        else:
            current = None
    return [bytes(content) for content in contents]


def check(args):
    failures = []
    for library in args.libraries:
        known = len(failures)
        symbols = defined_symbols(args.nm, library)
        offered = {symbol for symbol in symbols if not BOOKKEEPING.search(symbol)}
        if offered != LINKER_SYMBOLS[args.arch]:
            failures.append(f"{library}: offers {sorted(offered)}, expected {sorted(LINKER_SYMBOLS[args.arch])}")

        # .idata$7 of the descriptor member holds the DLL name; of the others, nothing.
        dll_names = {content.rstrip(b"\0").decode("ascii", "replace")
                     for content in idata_contents(args.objdump, library, ".idata$7")} - {""}
        if dll_names != {"Tarvolin.DLL"}:
            failures.append(f"{library}: imports from {sorted(dll_names)}, expected Tarvolin.DLL")

        # .idata$6: the 2-byte hint, then the name the loader looks up in the export table.
        looked_up = {content[2:].split(b"\0")[0].decode("ascii", "replace")
                     for content in idata_contents(args.objdump, library, ".idata$6")}
        if looked_up != {"GetConnectionProperty"}:
            failures.append(f"{library}: looks up {sorted(looked_up)}, expected GetConnectionProperty")

        if len(failures) == known:
            print(f"ok: {library}")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--nm", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--arch", required=True, choices=sorted(LINKER_SYMBOLS))
    parser.add_argument("libraries", nargs="+")
    failures = check(parser.parse_args())
    for failure in failures:
        print(f"FAIL {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
