"""Just enough of the PE/COFF layout to read a built module's headers, sections and
resources with the standard library alone."""
import struct

DEBUG_SECTION_PREFIXES = (".debug_", ".zdebug_")
# A debug-only copy keeps sections without their contents and marks them so.
IMAGE_SCN_CNT_UNINITIALIZED_DATA = 0x80


class Section:
    def __init__(self, name, virtual_size, virtual_address, raw_size, raw_offset, flags):
        self.name = name
        self.virtual_size = virtual_size
        self.virtual_address = virtual_address
        self.raw_size = raw_size
        self.raw_offset = raw_offset
        self.flags = flags

    def is_debug(self):
        return self.name.startswith(DEBUG_SECTION_PREFIXES)

    def layout(self):
        """Where the loader maps it and how: what a debug split must leave alone. Whether
        the contents are present is no part of it."""
        return (self.name, self.virtual_address, self.virtual_size,
                self.flags & ~IMAGE_SCN_CNT_UNINITIALIZED_DATA)


class PeImage:
    def __init__(self, path):
        with open(path, "rb") as handle:
            self.data = handle.read()
        if self.data[:2] != b"MZ":
            raise ValueError(f"{path}: no MZ header")
        pe_offset = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[pe_offset:pe_offset + 4] != b"PE\0\0":
            raise ValueError(f"{path}: no PE signature")
        coff = pe_offset + 4
        (self.machine, section_count, _, self.symbol_table_offset, self.symbol_count,
         optional_size, self.characteristics) = struct.unpack_from("<HHIIIHH", self.data, coff)
        optional = coff + 20
        self.magic = struct.unpack_from("<H", self.data, optional)[0]
        pe32_plus = self.magic == 0x20B
        self.entry_point = struct.unpack_from("<I", self.data, optional + 16)[0]
        if pe32_plus:
            self.image_base = struct.unpack_from("<Q", self.data, optional + 24)[0]
        else:
            self.image_base = struct.unpack_from("<I", self.data, optional + 28)[0]
        self.section_alignment, self.file_alignment = struct.unpack_from("<II", self.data, optional + 32)
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", self.data, optional + 68)
        directories = optional + (112 if pe32_plus else 96)
        directory_count = struct.unpack_from("<I", self.data, directories - 4)[0]
        self.data_directories = [struct.unpack_from("<II", self.data, directories + 8 * index)
                                 for index in range(directory_count)]
        self.sections = []
        headers = optional + optional_size
        for index in range(section_count):
            raw_name, virtual_size, virtual_address, raw_size, raw_offset = struct.unpack_from(
                "<8sIIII", self.data, headers + 40 * index)
            flags = struct.unpack_from("<I", self.data, headers + 40 * index + 36)[0]
            name = self._section_name(raw_name)
            self.sections.append(Section(name, virtual_size, virtual_address, raw_size, raw_offset, flags))

    def _section_name(self, raw_name):
        name = raw_name.rstrip(b"\0").decode("ascii")
        if name.startswith("/"):  # Long names live in the COFF string table.
            strings = self.symbol_table_offset + 18 * self.symbol_count
            start = strings + int(name[1:])
            name = self.data[start:self.data.index(b"\0", start)].decode("ascii")
        return name

    def section(self, name):
        return next((section for section in self.sections if section.name == name), None)

    def section_bytes(self, name):
        section = self.section(name)
        if section is None or section.raw_offset == 0:
            return None
        size = min(section.virtual_size or section.raw_size, section.raw_size)
        return self.data[section.raw_offset:section.raw_offset + size]

    def read_rva(self, rva, size):
        for section in self.sections:
            start = section.virtual_address
            if start <= rva < start + max(section.virtual_size, section.raw_size):
                offset = section.raw_offset + (rva - start)
                return self.data[offset:offset + size]
        raise ValueError(f"RVA {rva:#x} lies in no section")
