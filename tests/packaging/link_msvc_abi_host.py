#!/usr/bin/env python3
"""Builds the MSVC-ABI host (msvc_abi_host/) the way a host developer on Microsoft's
toolchain would: clang in MSVC mode compiles it, lld-link links it with its own defaults (on
x86 that includes /SAFESEH) against Tarvolin.lib. The system DLLs' import libraries are made
here from the small .def files beside the host, in the short import format. Then checks that
the program imports exactly GetConnectionProperty from Tarvolin.DLL, by name:

    link_msvc_abi_host.py --clang CLANG --lld-link LLD_LINK --llvm-dlltool DLLTOOL
                          --objdump OBJDUMP --arch i686|x86_64|aarch64 --source-dir DIR
                          --library Tarvolin.lib --work-dir DIR --output HOST.exe
                          [--expect-safeseh-refusal]

With --expect-safeseh-refusal the link must fail, and for the /SAFESEH reason: that is how a
long-format import library shows, and the check that the test above can tell."""
import argparse
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # Leave no __pycache__ in the source tree.
from check_hosts import imports_by_dll  # noqa: E402

MACHINES = {"i686": "i386", "x86_64": "i386:x86-64", "aarch64": "arm64"}
SYSTEM_LIBRARIES = ("kernel32", "ole32", "oleaut32")
SAFESEH_REFUSAL = re.compile(r"/safeseh: .* is not compatible with SEH")


def run(command):
    print("$ " + " ".join(command))
    result = subprocess.run(command, capture_output=True, text=True)
    output = result.stdout + result.stderr
    if output.strip():
        print(output.rstrip())
    return result.returncode, output


def system_import_library(args, name):
    """An import library for one system DLL from its .def; only i686 names are decorated."""
    with open(os.path.join(args.source_dir, name + ".def")) as handle:
        text = handle.read()
    if args.arch != "i686":
        text = re.sub(r"@\d+\b", "", text)
    definition = os.path.join(args.work_dir, name + ".def")
    with open(definition, "w") as handle:
        handle.write(text)
    library = os.path.join(args.work_dir, name + ".lib")
    # -k: the name looked up in the DLL has no @n, the linker-facing symbol keeps it.
    status, _ = run([args.llvm_dlltool, "-m", MACHINES[args.arch], "-k", "-d", definition, "-l",
                     library])
    return library if status == 0 else None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("clang", "lld-link", "llvm-dlltool", "objdump", "source-dir", "library", "work-dir",
                   "output"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--arch", required=True, choices=sorted(MACHINES))
    parser.add_argument("--expect-safeseh-refusal", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.work_dir, exist_ok=True)
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)

    libraries = [system_import_library(args, name) for name in SYSTEM_LIBRARIES]
    if None in libraries:
        print("FAIL: could not make the system import libraries")
        return 1

    obj = os.path.join(args.work_dir, "msvc_abi_host.obj")
    status, _ = run([args.clang, f"--target={args.arch}-pc-windows-msvc", "-std=c11", "-O2", "-Wall",
                     "-Wextra", "-Werror", "-pedantic", "-c",
                     os.path.join(args.source_dir, "msvc_abi_host.c"), "-o", obj])
    if status != 0:
        print("FAIL: the host does not compile")
        return 1

    # Only what a program without a C runtime must say; /SAFESEH and the rest are lld-link's
    # defaults for the machine.
    if os.path.exists(args.output):
        os.remove(args.output)
    status, output = run([args.lld_link, "/nologo", "/subsystem:console", "/entry:HostEntry",
                          "/nodefaultlib", f"/out:{args.output}", obj, args.library, *libraries])

    if args.expect_safeseh_refusal:
        if status != 0 and SAFESEH_REFUSAL.search(output):
            print(f"ok: lld-link refuses {args.library} under /SAFESEH")
            return 0
        print(f"FAIL: expected lld-link to refuse {args.library} under /SAFESEH "
              f"(exit {status})")
        return 1
    if status != 0:
        print(f"FAIL: the host does not link against {args.library}")
        return 1

    imports = imports_by_dll(args.objdump, args.output)
    if imports.get("tarvolin.dll") != ["GetConnectionProperty"]:
        print(f"FAIL: the host imports {imports.get('tarvolin.dll')} from Tarvolin.DLL, expected "
              f"only GetConnectionProperty (all imports: {imports})")
        return 1
    print(f"ok: {args.output} links against {args.library} and imports GetConnectionProperty by name")
    return 0


if __name__ == "__main__":
    sys.exit(main())
