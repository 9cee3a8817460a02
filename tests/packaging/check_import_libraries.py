#!/usr/bin/env python3
"""Reads the host import libraries member by member and checks that they offer exactly
GetConnectionProperty, imported by its undecorated name from "Tarvolin.DLL":

    check_import_libraries.py --nm NM --objdump OBJDUMP --arch i686|x86_64|aarch64 LIBRARY...
                              [--short-format LIBRARY]...

Libraries after --short-format must be in the short import format (the one the platform's
own librarian writes, whose objects the linker makes itself and so can put into an x86
/SAFESEH image); the others may be in either format.
On i686 the linker-facing symbols carry the cdecl underscore (_GetConnectionProperty,
__imp__GetConnectionProperty) while the name looked up in the DLL has none; on x86-64
nothing is decorated. DllMain must not be offered: a host DLL without one of its own would
get ours."""
import argparse
import re
import struct
import subprocess
import sys

LINKER_SYMBOLS = {
    "i686": {"_GetConnectionProperty", "__imp__GetConnectionProperty"},
    "x86_64": {"GetConnectionProperty", "__imp_GetConnectionProperty"},
    "aarch64": {"GetConnectionProperty", "__imp_GetConnectionProperty"},
}
# The import descriptor and the DLL name's symbol, dlltool's (long format) and the platform
# librarian's (short format); and the section symbols nm shows for short-format members.
BOOKKEEPING = re.compile(r"_head_|_iname$|^__IMPORT_DESCRIPTOR_|^__NULL_IMPORT_DESCRIPTOR$|"
                         r"_NULL_THUNK_DATA$|^\.")
MACHINES = {"i686": 0x14C, "x86_64": 0x8664, "aarch64": 0xAA64}
IMPORT_CODE = 0
# Import name types: how the name looked up in the DLL follows from the symbol.
NAME_ORDINAL, NAME, NAME_NOPREFIX, NAME_UNDECORATE = range(4)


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


def archive_members(library):
    """The members' contents, less the archive's symbol and name tables."""
    with open(library, "rb") as handle:
        data = handle.read()
    if not data.startswith(b"!<arch>\n"):
        raise ValueError(f"{library} is not an archive")
    offset, members = 8, []
    while offset + 60 <= len(data):
        name = data[offset:offset + 16].decode("ascii").strip()
        size = int(data[offset + 48:offset + 58].decode("ascii"))
        if name not in ("/", "//", "/SYM64/", "__.SYMDEF"):
            members.append(data[offset + 60:offset + 60 + size])
        offset += 60 + size + (size & 1)
    return members


def short_imports(library):
    """(machine, type, symbol, name looked up, DLL) of each short-format import member, and
    the number of members that are not."""
    imports, others = [], 0
    for member in archive_members(library):
        signature1, signature2 = struct.unpack_from("<HH", member)
        if (signature1, signature2) != (0, 0xFFFF):
            others += 1
            continue
        machine, _, size, _, flags = struct.unpack_from("<HIIHH", member, 6)
        symbol, dll = member[20:20 + size].split(b"\0")[:2]
        symbol, dll = symbol.decode("ascii"), dll.decode("ascii")
        name_type = (flags >> 2) & 7
        looked_up = symbol
        if name_type in (NAME_NOPREFIX, NAME_UNDECORATE) and symbol[:1] in "?@_":
            looked_up = symbol[1:]
        if name_type == NAME_UNDECORATE:
            looked_up = looked_up.split("@")[0]
        if name_type == NAME_ORDINAL:
            looked_up = None
        imports.append((machine, flags & 3, symbol, looked_up, dll))
    return imports, others


def check_short_format(library, arch):
    imports, _ = short_imports(library)
    if not imports:
        return [f"{library}: no member is in the short import format"]
    failures = []
    symbol = min(LINKER_SYMBOLS[arch], key=len)
    expected = [(MACHINES[arch], IMPORT_CODE, symbol, "GetConnectionProperty", "Tarvolin.DLL")]
    if imports != expected:
        failures.append(f"{library}: short imports {imports}, expected {expected}")
    return failures


def check(args):
    failures = []
    for library in args.libraries + args.short_format:
        known = len(failures)
        symbols = defined_symbols(args.nm, library)
        offered = {symbol for symbol in symbols if not BOOKKEEPING.search(symbol)}
        if offered != LINKER_SYMBOLS[args.arch]:
            failures.append(f"{library}: offers {sorted(offered)}, expected {sorted(LINKER_SYMBOLS[args.arch])}")

        if library in args.short_format or short_imports(library)[0]:
            failures += check_short_format(library, args.arch)
            if len(failures) == known:
                print(f"ok: {library} (short import format)")
            continue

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
    parser.add_argument("libraries", nargs="*")
    parser.add_argument("--short-format", action="append", default=[], metavar="LIBRARY")
    failures = check(parser.parse_args())
    for failure in failures:
        print(f"FAIL {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
