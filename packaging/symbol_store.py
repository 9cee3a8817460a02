#!/usr/bin/env python3
"""Lays the shipped images and their PDBs out under PREFIX/symbols as a symbol server's file
store (SymStore's format) holds them, so that a debugger or crash-reporting tool given the
folder as its symbol path (srv*DIR) finds each by the keys a minidump records:

    symbols/<image>/<TimeDateStamp><SizeOfImage>/<image>     e.g. Tarvolin.DLL/6553F10012000/
    symbols/<pdb>/<GUID><age>/<pdb>                          e.g. Tarvolin.pdb/3F2A...9C1/

TimeDateStamp is the COFF header's, as 8 upper-case hex digits; SizeOfImage the optional
header's, in lower-case hex without leading zeros. The GUID and age are the image's CodeView
(RSDS) record's, which name its PDB: the GUID as 32 upper-case hex digits in its text order
(the first three fields are little-endian integers, the last eight bytes as they are), the
age in lower-case hex without leading zeros. The PDB is the one beside the image.

    symbol_store.py PREFIX IMAGE...        (IMAGE relative to PREFIX, e.g. bin/Tarvolin.DLL)
"""
import os
import shutil
import struct
import sys

DEBUG_DIRECTORY = 6
CODEVIEW = 2


def rva_to_offset(data, sections, rva):
    for virtual_size, virtual_address, raw_size, raw_offset in sections:
        if virtual_address <= rva < virtual_address + max(virtual_size, raw_size):
            return raw_offset + rva - virtual_address
    raise ValueError(f"RVA {rva:#x} lies in no section")


def image_keys(path):
    """(image key, PDB file name, PDB key) of a PE image."""
    with open(path, "rb") as handle:
        data = handle.read()
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[:2] != b"MZ" or data[header:header + 4] != b"PE\0\0":
        raise ValueError(f"{path} is not a PE image")
    coff = header + 4
    section_count, time_date_stamp = struct.unpack_from("<HI", data, coff + 2)
    optional_size = struct.unpack_from("<H", data, coff + 16)[0]
    optional = coff + 20
    magic, = struct.unpack_from("<H", data, optional)
    size_of_image, = struct.unpack_from("<I", data, optional + 56)
    directories = optional + (112 if magic == 0x20B else 96)
    debug_rva, debug_size = struct.unpack_from("<II", data, directories + 8 * DEBUG_DIRECTORY)
    sections = [struct.unpack_from("<IIII", data, optional + optional_size + 40 * index + 8)
                for index in range(section_count)]

    record = None
    start = rva_to_offset(data, sections, debug_rva) if debug_size else 0
    for entry in range(debug_size // 28):
        kind, size, _, raw = struct.unpack_from("<IIII", data, start + 28 * entry + 12)
        if kind == CODEVIEW and data[raw:raw + 4] == b"RSDS":
            record = data[raw:raw + size]
            break
    if record is None:
        raise ValueError(f"{path} has no CodeView (RSDS) record naming a PDB")
    first, second, third = struct.unpack_from("<IHH", record, 4)
    rest, age = record[12:20], struct.unpack_from("<I", record, 20)[0]
    pdb_name = record[24:].split(b"\0", 1)[0].decode("utf-8")
    guid = f"{first:08X}{second:04X}{third:04X}{rest.hex().upper()}"
    return f"{time_date_stamp:08X}{size_of_image:x}", pdb_name, f"{guid}{age:x}"


def store(root, key, source):
    name = os.path.basename(source)
    folder = os.path.join(root, name, key)
    os.makedirs(folder, exist_ok=True)
    shutil.copyfile(source, os.path.join(folder, name))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    prefix, images = sys.argv[1], sys.argv[2:]
    root = os.path.join(prefix, "symbols")
    shutil.rmtree(root, ignore_errors=True)  # nothing of an older install lingers
    for image in images:
        path = os.path.join(prefix, image)
        image_key, pdb_name, pdb_key = image_keys(path)
        if os.path.basename(pdb_name) != pdb_name:
            sys.exit(f"{path}: its CodeView record names the PDB by a path, {pdb_name!r}")
        store(root, image_key, path)
        store(root, pdb_key, os.path.join(os.path.dirname(path), pdb_name))
        print(f"-- symbols: {os.path.basename(path)}/{image_key}, {pdb_name}/{pdb_key}")


if __name__ == "__main__":
    main()
