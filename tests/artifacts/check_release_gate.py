#!/usr/bin/env python3
"""Reads a built Tarvolin.DLL as a Windows release gate does and reports each property by the
gate's rule number, PASS or FAIL; any FAIL fails the check:

  BA2009  ASLR: the image may be moved (DYNAMIC_BASE) and carries its relocations
  BA2015  high-entropy ASLR (64-bit images: x64 and ARM64)
  BA2016  NX-compatible
  BA2018  SafeSEH (32-bit images): a load configuration whose safe-handler table lists exactly
          the handlers that the fault frame registers (a handler outside it is never called)
  BA2008  Control Flow Guard: marked, with its check pointer and its table of valid targets,
          and every indirect call in the code goes through the guard (x64 also has the
          dispatch pointer; ARM64 code calls the check, target in x15, then the target)
  BA2011  stack protection: the code checks a stack cookie
  BA2012  the stack cookie is the one the load configuration names, still at its default value,
          so that the loader replaces it with a random one per process
  BA2025  CET shadow-stack compatible (x86 and x64: shadow stacks are x86's, ARM64 has none);
          on 64-bit images the fault frame's landing point is an EH continuation target (an
          unwind may resume only at one)
  BA2019  no shared writable section
  BA2021  no writable and executable section
  BA2010  the import tables are not executable
  ERR997  a CodeView record names a PDB by file name alone, and the PDB beside the DLL has the
          same GUID and age (the gate's PDB-based rules can't run without it)
  IMPORTS only KERNEL32, ole32 and OLEAUT32 are imported (ours: nothing to ship alongside)

    check_release_gate.py --objdump OBJDUMP --dll DLL [--symbols FILE]

--symbols: a file with the DLL's symbol table (its .debug file), to find the fault frame's
landing point on 64-bit images. OBJDUMP: binutils' for x86 images, llvm-objdump for ARM64 ones
(binutils can't read them).
"""
import argparse
import os
import re
import struct
import subprocess
import sys

sys.dont_write_bytecode = True  # Leave no __pycache__ in the source tree.
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "packaging"))
from pe_image import PeImage  # noqa: E402
import check_contained_call_frame as frame  # noqa: E402

MACHINE_ARM64 = 0xAA64
# IMAGE_FILE_HEADER.Characteristics and IMAGE_OPTIONAL_HEADER.DllCharacteristics
RELOCS_STRIPPED = 0x0001
HIGH_ENTROPY_VA = 0x0020
DYNAMIC_BASE = 0x0040
NX_COMPAT = 0x0100
NO_SEH = 0x0400
GUARD_CF = 0x4000
# Section flags
MEM_SHARED, MEM_EXECUTE, MEM_WRITE = 0x10000000, 0x20000000, 0x80000000
# Data directories
IMPORT_DIRECTORY, RELOCATION_DIRECTORY, DEBUG_DIRECTORY, LOAD_CONFIG_DIRECTORY = 1, 5, 6, 10
# Debug directory entry types
CODEVIEW, EX_DLLCHARACTERISTICS = 2, 20
EX_CET_COMPAT = 0x01
# GuardFlags
CF_INSTRUMENTED = 0x00000100
CF_FUNCTION_TABLE_PRESENT = 0x00000400
EH_CONTINUATION_TABLE_PRESENT = 0x00400000
CF_TABLE_STRIDE_SHIFT = 28
# The stack cookie's documented default values, which the loader replaces.
DEFAULT_COOKIE = {False: 0xBB40E64E, True: 0x00002B992DDFA232}
ALLOWED_IMPORTS = {"kernel32.dll", "ole32.dll", "oleaut32.dll"}
MSF_MAGIC = b"Microsoft C/C++ MSF 7.00\r\n\x1aDS\0\0\0"
LANDING_POINT = "tarvolin_GuardResume"

# Where IMAGE_LOAD_CONFIG_DIRECTORY32/64 keep the fields read here: (offset, size).
LOAD_CONFIG_FIELDS = {
    False: {"SecurityCookie": (60, 4), "SEHandlerTable": (64, 4), "SEHandlerCount": (68, 4),
            "GuardCFCheckFunctionPointer": (72, 4), "GuardCFDispatchFunctionPointer": (76, 4),
            "GuardCFFunctionTable": (80, 4), "GuardCFFunctionCount": (84, 4),
            "GuardFlags": (88, 4), "GuardEHContinuationTable": (164, 4),
            "GuardEHContinuationCount": (168, 4)},
    True: {"SecurityCookie": (88, 8), "SEHandlerTable": (96, 8), "SEHandlerCount": (104, 8),
           "GuardCFCheckFunctionPointer": (112, 8), "GuardCFDispatchFunctionPointer": (120, 8),
           "GuardCFFunctionTable": (128, 8), "GuardCFFunctionCount": (136, 8),
           "GuardFlags": (144, 4), "GuardEHContinuationTable": (264, 8),
           "GuardEHContinuationCount": (272, 8)},
}


class Module:
    """What the rules read of the image."""

    def __init__(self, path):
        self.path = path
        self.pe = PeImage(path)
        self.wide = self.pe.magic == 0x20B
        self.arm64 = self.pe.machine == MACHINE_ARM64
        self.pointer = "<Q" if self.wide else "<I"
        self.load_config = self._load_config()
        self.imports, self.import_slots = self._imports()
        self.debug_entries = self._debug_entries()

    def read(self, rva, size):
        try:
            return self.pe.read_rva(rva, size)
        except ValueError:
            return b""

    def read_pointer(self, address):
        raw = self.read(address - self.pe.image_base, struct.calcsize(self.pointer))
        return struct.unpack(self.pointer, raw)[0] if len(raw) == struct.calcsize(self.pointer) else None

    def _load_config(self):
        rva, size = self.pe.data_directories[LOAD_CONFIG_DIRECTORY]
        if not rva:
            return None
        raw = self.read(rva, 4)
        declared = struct.unpack("<I", raw)[0] if len(raw) == 4 else 0
        data = self.read(rva, declared)
        fields = {"Size": declared}
        for name, (offset, width) in LOAD_CONFIG_FIELDS[self.wide].items():
            if offset + width <= len(data):
                fields[name] = int.from_bytes(data[offset:offset + width], "little")
        return fields

    def rva_table(self, address, count, flags):
        """The RVAs of a guard table (GuardCFFunctionTable, GuardEHContinuationTable...): each
        entry an RVA and as many metadata bytes as GuardFlags' top four bits say."""
        stride = 4 + (flags >> CF_TABLE_STRIDE_SHIFT)
        raw = self.read(address - self.pe.image_base, stride * count) if address else b""
        return {struct.unpack_from("<I", raw, stride * i)[0] for i in range(len(raw) // stride)}

    def _imports(self):
        """DLL names, and the import address table's slots (addresses) -> name."""
        rva, _ = self.pe.data_directories[IMPORT_DIRECTORY]
        names, slots = [], {}
        width = struct.calcsize(self.pointer)
        while rva:
            descriptor = self.read(rva, 20)
            if len(descriptor) < 20:
                break
            lookup, _, _, name_rva, first_thunk = struct.unpack("<IIIII", descriptor)
            if not name_rva and not first_thunk:
                break
            dll = self.read(name_rva, 256).split(b"\0", 1)[0].decode("ascii", "replace")
            names.append(dll)
            index = 0
            while True:
                entry = self.read((lookup or first_thunk) + index * width, width)
                if len(entry) < width or struct.unpack(self.pointer, entry)[0] == 0:
                    break
                slots[self.pe.image_base + first_thunk + index * width] = dll
                index += 1
            rva += 20
        return names, slots

    def _debug_entries(self):
        """(type, raw data) of each debug directory entry."""
        rva, size = self.pe.data_directories[DEBUG_DIRECTORY]
        entries = []
        for index in range(size // 28 if rva else 0):
            entry = self.read(rva + 28 * index, 28)
            kind, data_size, data_rva, data_offset = struct.unpack_from("<IIII", entry, 12)
            entries.append((kind, self.pe.data[data_offset:data_offset + data_size]))
        return entries


ARM64_INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+(\S+)\s*([^/]*)")


# Registers that a function keeps across its calls: a compiler that hoists an address's page
# into one (to load the guard's check pointer before several calls, say) sets it once, before
# the branches of the function.
ARM64_CALLEE_SAVED = {f"x{number}" for number in range(19, 29)}
# Instructions whose first operand is read, not written.
ARM64_READS_FIRST = ("st", "cmp", "cmn", "tst", "cb", "tb", "b", "prfm")


def disassemble_arm64(tool, path):
    """The same from llvm-objdump for ARM64 code, where an address is made in two steps: the
    target is the page of an earlier `adrp` in the same register plus a load's or an add's
    offset. A page is forgotten when its register is written otherwise, and at a call or the
    end of a straight run unless its register is callee-saved."""
    listing = []
    pages = {}
    for line in frame.objdump(tool, "-d", "--no-show-raw-insn", path).splitlines():
        match = ARM64_INSTRUCTION.match(line)
        if not match:
            pages = {}
            continue
        address, mnemonic, operands = int(match.group(1), 16), match.group(2), match.group(3).strip()
        operands = re.sub(r"\s*<[^>]*>$", "", operands)
        target = None
        page = re.match(r"^(x\d+), 0x([0-9a-f]+)$", operands)
        offset = re.match(r"^x\d+, \[?(x\d+), #(-?0x[0-9a-f]+)\]?$", operands)
        if mnemonic == "adrp" and page:
            pages[page.group(1)] = int(page.group(2), 16)
        elif mnemonic in ("ldr", "add", "str") and offset and offset.group(1) in pages:
            target = pages[offset.group(1)] + int(offset.group(2), 16)
        if mnemonic in ("b", "br", "ret", "bl", "blr"):
            # The end of a straight run, or a call, which may change every other register.
            pages = {register: page for register, page in pages.items()
                     if register in ARM64_CALLEE_SAVED}
        elif mnemonic != "adrp" and not mnemonic.startswith(ARM64_READS_FIRST):
            written = operands.split(",")[0].strip()
            pages.pop("x" + written[1:] if written.startswith("w") else written, None)
        listing.append((address, mnemonic, operands, target))
    return listing


def disassemble(tool, path):
    """[(address, mnemonic, operands, target address or None)] in order, from objdump."""
    listing = []
    for line in frame.objdump(tool, "-d", "--no-show-raw-insn", path).splitlines():
        match = frame.INSTRUCTION.match(line)
        if not match:
            continue
        text, _, comment = match.group(2).partition("#")
        words = text.split()
        while words and words[0] in frame.PREFIXES:
            words.pop(0)
        if not words:
            continue
        operands = " ".join(words[1:])
        target = None
        rip = re.match(r"^\s*0x([0-9a-f]+)", comment)
        # An absolute memory operand (32-bit code): a bare address, not an immediate ($) and
        # not a displacement from a register.
        absolute = re.search(r"(?<![$\w])0x([0-9a-f]+)(?![0-9a-f(])", operands)
        if rip:
            target = int(rip.group(1), 16)
        elif absolute:
            target = int(absolute.group(1), 16)
        listing.append((int(match.group(1), 16), words[0], operands, target))
    return listing


def pdb_identity(path):
    """(GUID bytes, age from the PDB stream, age from the DBI stream) of a PDB file."""
    with open(path, "rb") as handle:
        data = handle.read()
    if not data.startswith(MSF_MAGIC):
        raise ValueError("not an MSF 7.00 file")
    block_size, _, _, directory_size, _, block_map = struct.unpack_from("<IIIIII", data, len(MSF_MAGIC))

    def blocks(numbers, size):
        return b"".join(data[n * block_size:(n + 1) * block_size] for n in numbers)[:size]

    directory_blocks = -(-directory_size // block_size)
    directory_numbers = struct.unpack_from(f"<{directory_blocks}I", data, block_map * block_size)
    directory = blocks(directory_numbers, directory_size)
    count = struct.unpack_from("<I", directory)[0]
    sizes = struct.unpack_from(f"<{count}I", directory, 4)
    position = 4 + 4 * count
    streams = []
    for size in sizes:
        size = 0 if size == 0xFFFFFFFF else size
        used = -(-size // block_size)
        numbers = struct.unpack_from(f"<{used}I", directory, position)
        position += 4 * used
        streams.append(blocks(numbers, size))
    _, _, info_age = struct.unpack_from("<III", streams[1])
    guid = streams[1][12:28]
    dbi_age = struct.unpack_from("<I", streams[3], 8)[0] if len(streams) > 3 and len(streams[3]) >= 12 else None
    return guid, info_age, dbi_age


def symbol_address(tool, symbol_file, name):
    """The address of a symbol in a COFF symbol table, or None."""
    if not symbol_file or not os.path.exists(symbol_file):
        return None
    text = re.search(r"^\s*\d+ \.text\s+[0-9a-f]+\s+([0-9a-f]+)", frame.objdump(tool, "-h", symbol_file), re.M)
    for line in frame.objdump(tool, "-t", symbol_file).splitlines():
        match = re.search(r"\(sec\s+1\).*\(nx\s+\d+\)\s+0x([0-9a-f]+)\s+_?(\S+)$", line)
        if match and text and match.group(2) == name:
            return int(text.group(1), 16) + int(match.group(1), 16)
    return None


# Each rule: the module (and the context) in, a list of failures out.

def aslr(module, _):
    failures = []
    if not module.pe.dll_characteristics & DYNAMIC_BASE:
        failures.append("not marked DYNAMIC_BASE: the loader puts it at its preferred address")
    if module.pe.characteristics & RELOCS_STRIPPED or not module.pe.data_directories[RELOCATION_DIRECTORY][1]:
        failures.append("no base relocations: the image can't be moved")
    return failures


def high_entropy(module, _):
    if module.wide and not module.pe.dll_characteristics & HIGH_ENTROPY_VA:
        return ["64-bit image not marked HIGH_ENTROPY_VA"]
    return []


def nx(module, _):
    return [] if module.pe.dll_characteristics & NX_COMPAT else ["not marked NX_COMPAT"]


def safe_seh(module, context):
    if module.wide:
        return []
    config = module.load_config
    if module.pe.dll_characteristics & NO_SEH:
        return ["marked NO_SEH: the loader never calls a handler of the module"]
    if config is None:
        return ["no load configuration table, so no SafeSEH table"]
    if "SEHandlerCount" not in config:
        return [f"the load configuration ({config['Size']} bytes) ends before the SafeSEH table"]
    if not config["SEHandlerTable"] or not config["SEHandlerCount"]:
        return ["the load configuration has no SafeSEH table"]
    raw = module.read(config["SEHandlerTable"] - module.pe.image_base, 4 * config["SEHandlerCount"])
    table = set(struct.unpack(f"<{len(raw) // 4}I", raw))
    registered = {handler - module.pe.image_base for handler in context["registered_handlers"]}
    if not registered:
        return ["no structured exception frame found on the export's call path"]
    if table != registered:
        return [f"the SafeSEH table lists {sorted(map(hex, table))}, the fault frame registers "
                f"{sorted(map(hex, registered))}"]
    return []


def guarded_before(listing, index, register, check_pointer, dispatch_pointer):
    """Whether, earlier in the same straight run of code, the register's target went through
    the guard: on 32-bit images the check function was called with it in ECX (and ECX kept
    since), on 64-bit ones the register was loaded with the dispatch function."""
    for _, mnemonic, operands, target in reversed(listing[max(0, index - 16):index]):
        if mnemonic.startswith("call") and target == check_pointer:
            return register == "%ecx"
        if mnemonic.startswith("mov") and target == dispatch_pointer and operands.endswith("," + register):
            return True
        if mnemonic.startswith(("call", "j", "ret")) or operands.endswith("," + register):
            return False
    return False


def unguarded_calls(module, listing):
    """Indirect calls and jumps that don't go through the guard: calls through the import
    table, the guard's own calls and jump tables aside."""
    config = module.load_config or {}
    check_pointer = config.get("GuardCFCheckFunctionPointer") or 0
    dispatch_pointer = config.get("GuardCFDispatchFunctionPointer") or 0
    guard_pointers = {check_pointer, dispatch_pointer} - {0}
    # The dispatch function the image points at until a loader sets its own: its jump is
    # the dispatch itself.
    defaults = {module.read_pointer(pointer) for pointer in guard_pointers} - {None}
    found = []
    for index, (address, mnemonic, operands, target) in enumerate(listing):
        if not mnemonic.startswith(("call", "jmp")) or not operands.startswith("*"):
            continue
        if target in module.import_slots or target in guard_pointers or address in defaults:
            continue
        register = re.match(r"^\*(%[a-z0-9]+)$", operands)
        if register and guarded_before(listing, index, register.group(1), check_pointer, dispatch_pointer):
            continue
        if mnemonic.startswith("jmp") and re.search(r"\(,%[a-z0-9]+,[48]\)", operands):
            continue  # a switch's jump table, in read-only data
        found.append(f"{address:#x}: {mnemonic} {operands}")
    return found


ARM64_RUN_ENDS = ("b", "br", "ret")


def arm64_writer(listing, index, register):
    """The index of the instruction that last set the register (x or w form) before index,
    within the same straight run, or None."""
    names = {register, "w" + register[1:]}
    for position in range(index - 1, max(-1, index - 32), -1):
        _, mnemonic, operands, _ = listing[position]
        if mnemonic in ARM64_RUN_ENDS:
            return None
        written = [operand.strip() for operand in operands.split(",")[:2 if mnemonic == "ldp" else 1]]
        branch = mnemonic in ("bl", "blr") or mnemonic.startswith("b.")
        if names & set(written) and not branch and not mnemonic.startswith(("st", "cmp", "tst", "cb", "tb")):
            return position
    return None


def arm64_value(listing, index, register):
    """Where the register's value at index comes from: the instruction that made it, seen
    through plain copies (`mov xA, xB`)."""
    while True:
        writer = arm64_writer(listing, index, register)
        if writer is None:
            return ("on entry", register, index)
        _, mnemonic, operands, _ = listing[writer]
        copy = re.match(r"^x\d+, (x\d+)$", operands)
        if mnemonic != "mov" or not copy:
            return ("made", writer)
        index, register = writer, copy.group(1)


def arm64_loaded_from(listing, index, register):
    writer = arm64_writer(listing, index, register)
    if writer is None or listing[writer][1] != "ldr":
        return None
    return listing[writer][3]


def arm64_unguarded_calls(module, listing):
    """Indirect calls and jumps of ARM64 code that don't go through the guard: a call of the
    check function (loaded from its pointer) with the same target in x15 must come first in the
    same straight run. Calls through the import table and the check's own call aside."""
    config = module.load_config or {}
    check_pointer = config.get("GuardCFCheckFunctionPointer") or 0
    found = []
    for index, (address, mnemonic, operands, _) in enumerate(listing):
        if mnemonic not in ("blr", "br"):
            continue
        register = operands.strip()
        source = arm64_loaded_from(listing, index, register)
        if source in module.import_slots or (check_pointer and source == check_pointer):
            continue
        target = arm64_value(listing, index, register)
        checked = False
        for position in range(index - 1, max(-1, index - 32), -1):
            _, earlier, earlier_operands, _ = listing[position]
            if earlier in ARM64_RUN_ENDS:
                break
            if earlier == "blr" and arm64_loaded_from(listing, position, earlier_operands.strip()) == check_pointer:
                checked = arm64_value(listing, position, "x15") == target
                break
        if not checked:
            found.append(f"{address:#x}: {mnemonic} {operands}")
    return found


def control_flow_guard(module, context):
    failures = []
    config = module.load_config
    if not module.pe.dll_characteristics & GUARD_CF:
        failures.append("not marked GUARD_CF")
    if config is None or "GuardFlags" not in config:
        return failures + ["no load configuration with the guard's fields"]
    flags = config["GuardFlags"]
    if not flags & CF_INSTRUMENTED:
        failures.append(f"GuardFlags {flags:#x} lack CF_INSTRUMENTED")
    if not flags & CF_FUNCTION_TABLE_PRESENT or not config["GuardCFFunctionCount"]:
        failures.append("no table of valid call targets")
    else:
        targets = module.rva_table(config["GuardCFFunctionTable"], config["GuardCFFunctionCount"], flags)
        exports = {address - module.pe.image_base for address in context["exports"].values()}
        if not exports <= targets:
            failures.append(f"exports {sorted(map(hex, exports - targets))} are not valid call targets")
    check_pointer = config["GuardCFCheckFunctionPointer"]
    if not check_pointer or module.read_pointer(check_pointer) in (None, 0):
        failures.append("no check function pointer")
    if module.wide and not module.arm64 and (
            not config["GuardCFDispatchFunctionPointer"]
            or module.read_pointer(config["GuardCFDispatchFunctionPointer"]) in (None, 0)):
        failures.append("no dispatch function pointer")
    if module.arm64:
        unguarded = arm64_unguarded_calls(module, context["listing"])
    else:
        unguarded = unguarded_calls(module, context["listing"])
    if unguarded:
        failures.append(f"{len(unguarded)} indirect calls bypass the guard, e.g. {unguarded[:4]}")
    return failures


def cookie_address(module):
    config = module.load_config
    return config.get("SecurityCookie") if config else None


def stack_protection(module, context):
    cookie = cookie_address(module)
    if not cookie:
        return ["no stack cookie in the load configuration for the code to check"]
    # The code reaches the cookie directly or through a pointer to it (.refptr).
    width = struct.calcsize(module.pointer)
    pointers = {cookie}
    for section in module.pe.sections:
        if section.flags & MEM_EXECUTE:
            continue
        content = module.pe.data[section.raw_offset:section.raw_offset + section.raw_size]
        for offset in range(0, len(content) - width + 1, width):
            if struct.unpack_from(module.pointer, content, offset)[0] == cookie:
                pointers.add(module.pe.image_base + section.virtual_address + offset)
    readers = [address for address, _, _, target in context["listing"] if target in pointers]
    return [] if readers else [f"no code reads the stack cookie at {cookie:#x}"]


def cookie_initialised(module, _):
    cookie = cookie_address(module)
    if not cookie:
        return ["no stack cookie in the load configuration: the loader sets none"]
    value = module.read_pointer(cookie)
    expected = DEFAULT_COOKIE[module.wide]
    if value != expected:
        return [f"the cookie at {cookie:#x} holds {value}, not the default {expected:#x} "
                "that the loader replaces"]
    section = next((s for s in module.pe.sections if s.virtual_address <= cookie - module.pe.image_base
                    < s.virtual_address + max(s.virtual_size, s.raw_size)), None)
    if section is None or not section.flags & MEM_WRITE:
        return [f"the cookie at {cookie:#x} is not in a writable section"]
    return []


def shadow_stack(module, context):
    failures = []
    flags = [struct.unpack_from("<I", data)[0] for kind, data in module.debug_entries
             if kind == EX_DLLCHARACTERISTICS and len(data) >= 4]
    if not module.arm64 and not any(value & EX_CET_COMPAT for value in flags):
        failures.append("not marked CET_COMPAT (extended DLL characteristics)")
    if module.wide:
        config = module.load_config or {}
        landing = context["landing_point"]
        if not config.get("GuardFlags", 0) & EH_CONTINUATION_TABLE_PRESENT:
            failures.append("no EH continuation table: the unwind to the fault frame would be refused")
        elif landing is None:
            failures.append(f"no symbol {LANDING_POINT} to look for in the EH continuation table")
        else:
            targets = module.rva_table(config["GuardEHContinuationTable"],
                                       config["GuardEHContinuationCount"], config["GuardFlags"])
            if landing - module.pe.image_base not in targets:
                failures.append(f"the fault frame's landing point {landing:#x} is not an EH "
                                f"continuation target ({sorted(map(hex, targets))})")
    return failures


def sections_with(module, flags):
    return [section.name for section in module.pe.sections if section.flags & flags == flags]


def not_shared(module, _):
    shared = sections_with(module, MEM_SHARED | MEM_WRITE)
    return [f"shared writable sections {shared}"] if shared else []


def not_writable_code(module, _):
    both = sections_with(module, MEM_WRITE | MEM_EXECUTE)
    return [f"writable and executable sections {both}"] if both else []


def imports_not_executable(module, _):
    rva, _ = module.pe.data_directories[IMPORT_DIRECTORY]
    for section in module.pe.sections:
        if rva and section.virtual_address <= rva < section.virtual_address + section.virtual_size:
            if section.flags & MEM_EXECUTE:
                return [f"the import tables are in the executable section {section.name}"]
    return []


def pdb_matches(module, _):
    records = [data for kind, data in module.debug_entries if kind == CODEVIEW]
    if not records:
        return ["no CodeView debug record: no PDB to find"]
    record = records[0]
    if record[:4] != b"RSDS" or len(record) < 25:
        return [f"the CodeView record is not RSDS: {record[:4]!r}"]
    guid, age = record[4:20], struct.unpack_from("<I", record, 20)[0]
    name = record[24:].split(b"\0", 1)[0].decode("utf-8", "replace")
    failures = []
    if "/" in name or "\\" in name or ":" in name:
        failures.append(f"the CodeView record names the PDB by a path: {name!r}")
    beside = os.path.join(os.path.dirname(module.path), re.split(r"[\\/]", name)[-1])
    if not os.path.isfile(beside):
        return failures + [f"no PDB {beside}"]
    try:
        pdb_guid, info_age, dbi_age = pdb_identity(beside)
    except (ValueError, struct.error, IndexError) as error:
        return failures + [f"{beside} can't be read: {error}"]
    if pdb_guid != guid:
        failures.append(f"{beside} has another GUID than the DLL's record")
    if age not in (info_age, dbi_age) or (dbi_age is not None and dbi_age != age):
        failures.append(f"the DLL's record has age {age}, the PDB {info_age} / {dbi_age}")
    return failures


def imports_allowed(module, _):
    unexpected = sorted({name.lower() for name in module.imports} - ALLOWED_IMPORTS)
    return [f"imports {unexpected}"] if unexpected else []


RULES = [
    ("BA2009", "EnableAddressSpaceLayoutRandomization", aslr),
    ("BA2015", "EnableHighEntropyVirtualAddresses", high_entropy),
    ("BA2016", "MarkImageAsNXCompatible", nx),
    ("BA2018", "EnableSafeSEH", safe_seh),
    ("BA2008", "EnableControlFlowGuard", control_flow_guard),
    ("BA2011", "EnableStackProtection", stack_protection),
    ("BA2012", "DoNotModifyStackProtectionCookie", cookie_initialised),
    ("BA2025", "EnableShadowStack", shadow_stack),
    ("BA2019", "DoNotMarkWritableSectionsAsShared", not_shared),
    ("BA2021", "DoNotMarkWritableSectionsAsExecutable", not_writable_code),
    ("BA2010", "DoNotMarkImportsSectionAsExecutable", imports_not_executable),
    ("ERR997", "PdbLoadsAndMatches", pdb_matches),
    ("IMPORTS", "OnlySystemDlls", imports_allowed),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--symbols")
    args = parser.parse_args()

    module = Module(args.dll)
    if module.arm64:
        return check_arm64(args, module)
    image = frame.Image(args.objdump, args.dll)
    handlers = []
    if not module.wide and "GetConnectionProperty" in image.exports:
        code = frame.disassemble(args.objdump, args.dll)
        reached, _ = frame.walk(code, image, image.exports["GetConnectionProperty"], follow_calls=True)
        handlers = [handler for _, handler in frame.find_registrations(code, reached)]
    context = {
        "listing": disassemble(args.objdump, args.dll),
        "exports": image.exports,
        "registered_handlers": handlers,
        "landing_point": symbol_address(args.objdump, args.symbols, LANDING_POINT),
    }
    return run_rules(args, module, context)


def check_arm64(args, module):
    """ARM64: the export table from llvm-objdump, the code as disassemble_arm64 reads it."""
    headers = frame.objdump(args.objdump, "-p", args.dll)
    listing = headers.split("Export Table:", 1)[-1].split("\n\n", 1)[0]
    exports = {name: module.pe.image_base + int(rva, 16)
               for rva, name in re.findall(r"^\s+\d+\s+0x([0-9a-f]+)\s+(\S+)$", listing, re.M)}
    context = {
        "listing": disassemble_arm64(args.objdump, args.dll),
        "exports": exports,
        "registered_handlers": [],
        "landing_point": symbol_address(args.objdump, args.symbols, LANDING_POINT),
    }
    return run_rules(args, module, context)


def run_rules(args, module, context):
    failed = 0
    for number, name, rule in RULES:
        failures = rule(module, context)
        if failures:
            failed += 1
            for failure in failures:
                print(f"FAIL {number} {name}: {failure}")
        else:
            print(f"PASS {number} {name}")
    print(f"{args.dll}: {len(RULES) - failed} of {len(RULES)} rules pass")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
