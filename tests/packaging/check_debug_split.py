#!/usr/bin/env python3
"""Checks that a shipped module carries no debug information of its own, that its debug
link leads to the file beside it (name and CRC, as debuggers verify them), that this
file holds the DWARF sections, and that splitting left the module as the linker made it:

    check_debug_split.py MODULE [FUNCTION]

FUNCTION: a function the debug file must describe (GetConnectionProperty by default).

The debug file keeps the linker's own headers and section table, so it is the record of
what the loader must still find in the module."""
import os
import struct
import sys
import zlib

sys.dont_write_bytecode = True  # Leave no __pycache__ in the source tree.
from pe_image import PeImage  # noqa: E402

REQUIRED_DWARF = (".debug_info", ".debug_abbrev", ".debug_line")
# Data directories the loader and the host's linker rely on.
KEPT_DIRECTORIES = {0: "export", 1: "import", 2: "resource", 3: "exception", 5: "base relocation",
                    9: "TLS", 12: "import address table"}


def read_debug_link(image):
    """(file name, CRC-32) from .gnu_debuglink: the name, NUL-padded to 4, then the CRC."""
    content = image.section_bytes(".gnu_debuglink")
    if content is None:
        return None
    name = content[:content.index(b"\0")].decode("utf-8")
    crc_offset = (len(name) + 1 + 3) & ~3
    return name, struct.unpack_from("<I", content, crc_offset)[0]


def check(module_path, function="GetConnectionProperty"):
    failures = []
    module = PeImage(module_path)

    debug_sections = [section.name for section in module.sections if section.is_debug()]
    if debug_sections:
        failures.append(f"module still carries {debug_sections}")
    if module.symbol_count:
        failures.append(f"module still carries {module.symbol_count} COFF symbols")

    link = read_debug_link(module)
    if link is None:
        return failures + ["module has no .gnu_debuglink"]
    link_name, link_crc = link
    expected_name = os.path.basename(module_path) + ".debug"
    if link_name != expected_name:
        failures.append(f"debug link names {link_name!r}, expected {expected_name!r}")
    debug_path = os.path.join(os.path.dirname(module_path), link_name)
    if not os.path.isfile(debug_path):
        return failures + [f"{debug_path} is missing"]
    with open(debug_path, "rb") as handle:
        actual_crc = zlib.crc32(handle.read())
    if actual_crc != link_crc:
        failures.append(f"debug link CRC {link_crc:#010x}, but {link_name} has {actual_crc:#010x}")

    debug = PeImage(debug_path)
    for name in REQUIRED_DWARF:
        content = debug.section_bytes(name)
        if not content:
            failures.append(f"{link_name} lacks {name}")
    if function.encode() not in (debug.section_bytes(".debug_str") or b"") + \
            (debug.section_bytes(".debug_info") or b""):
        failures.append(f"{link_name} does not describe {function}")

    module_layout = [section.layout() for section in module.sections
                     if not section.is_debug() and section.name != ".gnu_debuglink"]
    linked_layout = [section.layout() for section in debug.sections if not section.is_debug()]
    if module_layout != linked_layout:
        changed = sorted(set(module_layout) ^ set(linked_layout))
        failures.append(f"section table changed (name, address, size, flags): {changed}")
    for index, label in KEPT_DIRECTORIES.items():
        if module.data_directories[index] != debug.data_directories[index]:
            failures.append(f"{label} directory moved: {module.data_directories[index]} against "
                            f"{debug.data_directories[index]}")
    for field in ("machine", "entry_point", "image_base", "section_alignment", "subsystem",
                  "dll_characteristics"):
        if getattr(module, field) != getattr(debug, field):
            failures.append(f"{field} changed: {getattr(module, field):#x} against {getattr(debug, field):#x}")
    return failures


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    problems = check(*sys.argv[1:])
    for problem in problems:
        print(f"FAIL {sys.argv[1]}: {problem}")
    if not problems:
        print(f"ok: {sys.argv[1]} is stripped, its debug file beside it")
    sys.exit(1 if problems else 0)
