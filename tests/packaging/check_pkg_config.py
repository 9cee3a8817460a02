#!/usr/bin/env python3
"""Uses tarvolin.pc as a MinGW host developer would: installs the build with `cmake --install`,
moves the installed folder elsewhere (to a path with a space), asks pkg-config (the
toolchain's cross wrapper, e.g. x86_64-w64-mingw32-pkg-config) for `--cflags --libs tarvolin`
with PKG_CONFIG_PATH at the moved lib/pkgconfig, and builds a host from those flags alone.
Checks that every path lies in the moved copy and that the host imports GetConnectionProperty
from Tarvolin.DLL; with --output, leaves the host with Tarvolin.DLL beside it there, for a
Wine test to run:

    check_pkg_config.py --cmake CMAKE --build-dir DIR --pkg-config TOOL --work-dir DIR
                        --cc CC --objdump OBJDUMP --host-source FILE [--output EXE]
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # Leave no __pycache__ in the source tree.
from check_hosts import imports_by_dll  # noqa: E402


def run(command, **options):
    print("$ " + shlex.join(command))
    return subprocess.run(command, capture_output=True, text=True, **options)


def inside(path, folder):
    return os.path.commonpath([os.path.realpath(path), os.path.realpath(folder)]) == \
        os.path.realpath(folder)


def check(args):
    shutil.rmtree(args.work_dir, ignore_errors=True)
    installed = os.path.join(args.work_dir, "installed")
    package = os.path.join(args.work_dir, "moved", "Tarvolin 1.0")
    result = run([args.cmake, "--install", args.build_dir, "--prefix", installed])
    if result.returncode != 0:
        return [f"cmake --install failed:\n{result.stdout}{result.stderr}"]
    shutil.move(installed, package)  # moved: nothing may still lead to where it was installed

    # Only the moved package: no other .pc file of the machine can answer.
    environment = dict(os.environ, PKG_CONFIG_PATH=os.path.join(package, "lib", "pkgconfig"),
                       PKG_CONFIG_LIBDIR="")
    result = run([args.pkg_config, "--cflags", "--libs", "tarvolin"], env=environment)
    if result.returncode != 0:
        return [f"pkg-config does not find tarvolin:\n{result.stdout}{result.stderr}"]
    print(result.stdout.strip())
    flags = shlex.split(result.stdout)  # as a shell reads them (spaces come escaped)
    failures = []
    for flag in flags:
        if flag.startswith(("-I", "-L")) and not inside(flag[2:], package):
            failures.append(f"{flag} is not in the moved package {package}")
    for wanted in ("-lTarvolin", "-loleaut32", "-lole32"):
        if wanted not in flags:
            failures.append(f"the flags lack {wanted}")
    if not any(flag.startswith("-I") and os.path.isfile(
            os.path.join(flag[2:], "tarvolin", "connection_property.h")) for flag in flags):
        failures.append("no -I folder holds tarvolin/connection_property.h")
    if failures:
        return failures

    host = os.path.join(args.work_dir, "host", "pkg-config-host.exe")
    os.makedirs(os.path.dirname(host))
    cflags = [flag for flag in flags if not flag.startswith(("-L", "-l"))]
    libs = [flag for flag in flags if flag.startswith(("-L", "-l"))]
    result = run([args.cc, *cflags, args.host_source, "-o", host, *libs])
    if result.returncode != 0:
        return [f"the host does not build from the flags alone:\n{result.stdout}{result.stderr}"]
    imports = imports_by_dll(args.objdump, host)
    if imports.get("tarvolin.dll") != ["GetConnectionProperty"]:
        failures.append(f"the host imports {imports.get('tarvolin.dll')} from Tarvolin.DLL "
                        f"(all imports: {imports})")
    if args.output and not failures:
        os.makedirs(os.path.dirname(args.output), exist_ok=True)
        shutil.copy(host, args.output)
        shutil.copy(os.path.join(package, "bin", "Tarvolin.DLL"), os.path.dirname(args.output))
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("cmake", "build-dir", "pkg-config", "work-dir", "cc", "objdump", "host-source"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--output")
    args = parser.parse_args()
    args.work_dir = os.path.abspath(args.work_dir)
    failures = check(args)
    for failure in failures:
        print(f"FAIL {failure}")
    if not failures:
        print("ok: tarvolin.pc, moved, gives the flags a host builds from")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
