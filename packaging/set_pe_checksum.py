#!/usr/bin/env python3
"""Writes the checksum field of a PE image's optional header, as the platform's image help
computes it: the file's 16-bit little-endian words added with end-around carry, the field
itself counted as zero, plus the file's length. Stripping clears the field that the linker
set, so the split module has it written again:

    set_pe_checksum.py MODULE
"""
import struct
import sys

sys.dont_write_bytecode = True  # Leave no __pycache__ in the source tree.


def checksum_offset(data):
    pe_offset = struct.unpack_from("<I", data, 0x3C)[0]
    if data[:2] != b"MZ" or data[pe_offset:pe_offset + 4] != b"PE\0\0":
        raise ValueError("not a PE image")
    return pe_offset + 4 + 20 + 64  # signature, file header, then 64 bytes into the optional header


def pe_checksum(data):
    field = checksum_offset(data)
    padded = data[:field] + b"\0\0\0\0" + data[field + 4:] + b"\0" * (len(data) % 2)
    total = 0
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return ((total & 0xFFFF) + (total >> 16) + len(data)) & 0xFFFFFFFF


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "r+b") as module:
        data = module.read()
        module.seek(checksum_offset(data))
        module.write(struct.pack("<I", pe_checksum(data)))


if __name__ == "__main__":
    main()
