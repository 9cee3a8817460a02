#!/usr/bin/env python3
"""Builds Tarvolin.DLL twice from the same sources, copied to two folders whose paths differ
in length, and checks that the DLL, its PDB and its .debug file come out byte for byte the
same; and that the DLL's timestamp is SOURCE_DATE_EPOCH (the time of the last commit that
changed one of the module's sources) and its checksum is right. Only the module's own build runs (its toolchain file, target tarvolin_module), and
without a compiler cache, so that both builds really compile.

    check_reproducible.py --cmake CMAKE --source-dir DIR --toolchain FILE --work-dir DIR
                          [--built DIR] [--dated-by PATH...]

--built: a build tree (a win32/win64 preset's) whose bin/ must hold the same three files: what
its dist ships is then what anyone rebuilding the commit gets. --dated-by: the module's sources,
whose last commit dates it (cmake/TarvolinSourceDate.cmake's list); without it, HEAD.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys

sys.dont_write_bytecode = True  # Leave no __pycache__ in the source tree.
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "packaging"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "packaging"))
import set_pe_checksum  # noqa: E402
from pe_image import PeImage  # noqa: E402

OUTPUTS = ("bin/Tarvolin.DLL", "bin/Tarvolin.pdb", "bin/Tarvolin.DLL.debug")
# Two places for the same sources, one much longer than the other.
CLONES = ("a", "a-second-clone-in-a-much-longer-folder/of-the-same/tarvolin-sources")


def source_files(source):
    """The tree's files as a clone would have them: git's list when there is one (tracked
    and new files, less ignored ones), else everything but build/ and .git."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-co", "--exclude-standard", "-z"],
                            capture_output=True)
    if listed.returncode == 0:
        return [name for name in listed.stdout.decode().split("\0")
                if name and os.path.isfile(os.path.join(source, name))]
    found = []
    for directory, subdirectories, names in os.walk(source):
        subdirectories[:] = [d for d in subdirectories
                             if not (directory == source and d in ("build", ".git"))]
        found += [os.path.relpath(os.path.join(directory, name), source) for name in names]
    return found


def commit_time(source, dated_by):
    if "SOURCE_DATE_EPOCH" in os.environ:
        return os.environ["SOURCE_DATE_EPOCH"]
    result = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct", "--"] + dated_by,
                            capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 and result.stdout.strip() else "0"


def build(args, files, clone, epoch):
    source = os.path.join(args.work_dir, clone, "src")
    binary = os.path.join(args.work_dir, clone, "build")
    shutil.rmtree(os.path.join(args.work_dir, clone), ignore_errors=True)
    for name in files:
        os.makedirs(os.path.dirname(os.path.join(source, name)), exist_ok=True)
        shutil.copy2(os.path.join(args.source_dir, name), os.path.join(source, name))
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("CMAKE_C_COMPILER_LAUNCHER", "CMAKE_CXX_COMPILER_LAUNCHER")}
    environment["SOURCE_DATE_EPOCH"] = epoch
    toolchain = os.path.join(source, os.path.relpath(args.toolchain, args.source_dir))
    for command in ([args.cmake, "-S", source, "-B", binary, f"-DCMAKE_TOOLCHAIN_FILE={toolchain}",
                     "-DCMAKE_BUILD_TYPE=RelWithDebInfo"],
                    [args.cmake, "--build", binary, "--target", "tarvolin_module", "--parallel", "2"]):
        result = subprocess.run(command, env=environment, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError(f"{' '.join(command)} failed:\n{result.stdout[-3000:]}{result.stderr[-3000:]}")
    return binary


def first_difference(left, right):
    for offset, (a, b) in enumerate(zip(left, right)):
        if a != b:
            return offset
    return min(len(left), len(right))


def where(path, offset):
    """The section (of a PE file) that holds a file offset, for the report."""
    try:
        image = PeImage(path)
    except (ValueError, struct.error):
        return ""
    for section in image.sections:
        if section.raw_offset <= offset < section.raw_offset + section.raw_size:
            return f" (section {section.name})"
    return " (headers)" if offset < 0x400 else ""


def check(args):
    files = source_files(args.source_dir)
    epoch = commit_time(args.source_dir, args.dated_by)
    trees = [build(args, files, clone, epoch) for clone in CLONES]
    failures = []
    for output in OUTPUTS:
        first, second = (os.path.join(tree, output) for tree in trees)
        with open(first, "rb") as a, open(second, "rb") as b:
            left, right = a.read(), b.read()
        if left != right:
            offset = first_difference(left, right)
            failures.append(f"{output} differs between the builds ({len(left)} and {len(right)} "
                            f"bytes), first at offset {offset:#x}{where(first, offset)}")
        else:
            print(f"same: {output} ({len(left)} bytes)")
        if args.built:
            with open(os.path.join(args.built, output), "rb") as built:
                if built.read() != left:
                    failures.append(f"{output} of {args.built} differs from the rebuilt one "
                                    "(a build older than the sources, or one that kept a path)")

    module = os.path.join(trees[0], OUTPUTS[0])
    with open(module, "rb") as handle:
        data = handle.read()
    pe_offset = struct.unpack_from("<I", data, 0x3C)[0]
    timestamp = struct.unpack_from("<I", data, pe_offset + 8)[0]
    if str(timestamp) != epoch:
        failures.append(f"the DLL's timestamp is {timestamp}, SOURCE_DATE_EPOCH {epoch}")
    stored = struct.unpack_from("<I", data, set_pe_checksum.checksum_offset(data))[0]
    if stored == 0 or stored != set_pe_checksum.pe_checksum(data):
        failures.append(f"the DLL's checksum {stored:#x} is not its sum "
                        f"{set_pe_checksum.pe_checksum(data):#x}")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--toolchain", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--built")
    parser.add_argument("--dated-by", nargs="+", default=[])
    args = parser.parse_args()
    args.source_dir = os.path.abspath(args.source_dir)
    failures = check(args)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("OK: two builds at two paths gave the same DLL, PDB and debug file")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
