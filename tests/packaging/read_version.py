#!/usr/bin/env python3
"""Reads the version block back from a built module, walking the resource directory as
Windows' version API does, and checks it against what the build put in:

    read_version.py MODULE VERSION [--program]

VERSION is the project's version (e.g. 1.0.0); FileVersion, ProductVersion and the
numeric versions must agree with it, and the string table must be the one the
Translation entry names, else Explorer shows no strings. OriginalFilename is the file's own
name, InternalName that name without its extension; --program: the file is a program
(VFT_APP), not a DLL."""
import os
import struct
import sys

sys.dont_write_bytecode = True  # Leave no __pycache__ in the source tree.
from pe_image import PeImage  # noqa: E402

RT_VERSION = 16
RESOURCE_DIRECTORY = 2
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD
VFT_APP, VFT_DLL = 1, 2

EXPECTED_STRINGS = {
    "CompanyName": "Tarvolin",
    "ProductName": "Tarvolin",
}


def resource_entries(image, directory_rva, offset):
    header = image.read_rva(directory_rva + offset, 16)
    named, numbered = struct.unpack_from("<HH", header, 12)
    for index in range(named + numbered):
        name, target = struct.unpack("<II", image.read_rva(directory_rva + offset + 16 + 8 * index, 8))
        yield name, target


def version_resource(image):
    """The bytes of the first RT_VERSION resource, any name, any language."""
    root_rva, root_size = image.data_directories[RESOURCE_DIRECTORY]
    if root_size == 0:
        raise ValueError("no resource directory")
    level = 0
    for type_id, target in resource_entries(image, root_rva, 0):
        if type_id == RT_VERSION:
            level = target
            break
    else:
        raise ValueError("no RT_VERSION resource")
    while level & 0x80000000:  # Subdirectory: name, then language.
        level = next(resource_entries(image, root_rva, level & 0x7FFFFFFF))[1]
    data_rva, size = struct.unpack("<II", image.read_rva(root_rva + level, 8))
    return image.read_rva(data_rva, size)


def align4(offset):
    return (offset + 3) & ~3


def parse_block(data, offset):
    """One version node: (key, value bytes, value is text, children, end offset)."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    value_start = align4(key_end + 2)
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = data[value_start:value_start + value_bytes]
    children = []
    child = align4(value_start + value_bytes)
    while child < end:
        node = parse_block(data, child)
        children.append(node)
        child = align4(node[4])
    return key, value, value_type == 1, children, end


def text(value):
    return value.decode("utf-16-le").rstrip("\0")


def read_versions(module):
    """(numeric file version, numeric product version, FileVersion, ProductVersion) as text."""
    data = version_resource(PeImage(module))
    _, fixed, _, children, _ = parse_block(data, 0)
    _, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    numeric = [f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
               for ms, ls in ((file_ms, file_ls), (product_ms, product_ls))]
    strings = {}
    for child_key, _, _, grandchildren, _ in children:
        if child_key == "StringFileInfo":
            for _, _, _, table, _ in grandchildren:
                strings.update({name: text(value) for name, value, _, _, _ in table})
    return numeric[0], numeric[1], strings.get("FileVersion"), strings.get("ProductVersion")


def main(module, version, program=False):
    failures = []
    data = version_resource(PeImage(module))
    key, fixed, _, children, _ = parse_block(data, 0)
    if key != "VS_VERSION_INFO":
        return [f"root key is {key!r}"]

    (signature, _, file_ms, file_ls, product_ms, product_ls, _, _, _, file_type) = struct.unpack_from(
        "<10I", fixed)
    if signature != FIXED_FILE_INFO_SIGNATURE:
        failures.append(f"fixed file info signature {signature:#x}")
    numbers = [int(part) for part in version.split(".")] + [0] * (4 - len(version.split(".")))
    expected_ms, expected_ls = numbers[0] << 16 | numbers[1], numbers[2] << 16 | numbers[3]
    for label, ms, ls in (("file", file_ms, file_ls), ("product", product_ms, product_ls)):
        if (ms, ls) != (expected_ms, expected_ls):
            failures.append(f"numeric {label} version {ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
                            f", expected {version}")
    expected_type = VFT_APP if program else VFT_DLL
    if file_type != expected_type:
        failures.append(f"file type {file_type}, expected {'VFT_APP' if program else 'VFT_DLL'}")

    tables, translations = {}, []
    for child_key, _, _, grandchildren, _ in children:
        if child_key == "StringFileInfo":
            for table_key, _, _, strings, _ in grandchildren:
                tables[table_key.upper()] = {name: text(value) for name, value, _, _, _ in strings}
        elif child_key == "VarFileInfo":
            for var_key, value, _, _, _ in grandchildren:
                if var_key == "Translation":
                    translations += [f"{lang:04X}{codepage:04X}"
                                     for lang, codepage in struct.iter_unpack("<HH", value)]
    named = [key for key in translations if key in tables]
    if not named:
        return failures + [f"no string table for the translations {translations}; tables: {sorted(tables)}"]
    strings = tables[named[0]]

    name = os.path.basename(module)
    expected = dict(EXPECTED_STRINGS, FileVersion=version, ProductVersion=version,
                    OriginalFilename=name, InternalName=os.path.splitext(name)[0])
    for name, value in expected.items():
        if strings.get(name) != value:
            failures.append(f"{name} is {strings.get(name)!r}, expected {value!r}")
    for name in ("FileDescription", "LegalCopyright"):
        if not strings.get(name):
            failures.append(f"{name} is missing or empty")
    return failures


if __name__ == "__main__":
    arguments = [argument for argument in sys.argv[1:] if argument != "--program"]
    if len(arguments) != 2:
        sys.exit(__doc__)
    problems = main(*arguments, program="--program" in sys.argv[1:])
    for problem in problems:
        print(f"FAIL {sys.argv[1]}: {problem}")
    if not problems:
        print(f"ok: {sys.argv[1]} carries version {sys.argv[2]}")
    sys.exit(1 if problems else 0)
