#!/usr/bin/env python3
"""Checks that everything of a dist that states the version states the same one, the header's
TARVOLIN_VERSION_MAJOR/_MINOR/_PATCH (the project's one source of it), each read as its own
user reads it:

  the header          the C preprocessor, as a host compiles it
  version resources   each shipped image's (read_version.py's reader): numeric and text
  the CMake package   find_package's Tarvolin_VERSION, in a project configured against the dist
  pkg-config          `--modversion tarvolin`
  the archive         its name, tarvolin-<version>-<dist>.zip

    check_versions.py --cc CC --cmake CMAKE --probe DIR --pkg-config TOOL --dist DIR
                      --archive FILE --work-dir DIR [--toolchain FILE] IMAGE...
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # Leave no __pycache__ in the source tree.
from read_version import read_versions  # noqa: E402


def run(command, **options):
    result = subprocess.run(command, capture_output=True, text=True, **options)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed:\n{result.stdout}{result.stderr}")
    return result.stdout


def header_version(args):
    # The macros need nothing of the platform: its headers stand empty, so any C compiler
    # reads them, also one without a Windows sysroot (ARM64).
    platform = os.path.join(args.work_dir, "empty-platform-headers")
    os.makedirs(platform, exist_ok=True)
    for name in ("windows.h", "oleauto.h"):
        open(os.path.join(platform, name), "w").close()
    defined = run([args.cc, "-E", "-dM", "-x", "c", "-nostdinc", "-I", platform,
                   "-I", os.path.join(args.dist, "include"), "-"],
                  input="#include <tarvolin/connection_property.h>\n")
    parts = []
    for part in ("MAJOR", "MINOR", "PATCH"):
        match = re.search(rf"^#define TARVOLIN_VERSION_{part} (\d+)$", defined, re.M)
        if not match:
            raise RuntimeError(f"the header defines no TARVOLIN_VERSION_{part}")
        parts.append(match.group(1))
    return ".".join(parts)


def stated_versions(args):
    """(where, the version it states)"""
    found = []
    for image in args.images:
        numeric_file, numeric_product, text_file, text_product = read_versions(
            os.path.join(args.dist, image))
        found += [(f"{image} FILEVERSION", re.sub(r"\.0$", "", numeric_file)),
                  (f"{image} PRODUCTVERSION", re.sub(r"\.0$", "", numeric_product)),
                  (f"{image} FileVersion", text_file), (f"{image} ProductVersion", text_product)]

    build = os.path.join(args.work_dir, "probe")
    shutil.rmtree(build, ignore_errors=True)
    command = [args.cmake, "-S", args.probe, "-B", build, f"-DCMAKE_PREFIX_PATH={args.dist}"]
    if args.toolchain:
        command.append(f"-DCMAKE_TOOLCHAIN_FILE={args.toolchain}")
    run(command)
    with open(os.path.join(build, "tarvolin-package.txt")) as handle:
        package = dict(line.split("=", 1) for line in handle.read().splitlines() if "=" in line)
    found.append(("find_package's Tarvolin_VERSION", package.get("Tarvolin_VERSION")))

    environment = dict(os.environ, PKG_CONFIG_PATH=os.path.join(args.dist, "lib", "pkgconfig"),
                       PKG_CONFIG_LIBDIR="")
    found.append(("pkg-config --modversion",
                  run([args.pkg_config, "--modversion", "tarvolin"], env=environment).strip()))

    match = re.fullmatch(r"tarvolin-(.+)-win(32|64|arm64)\.zip", os.path.basename(args.archive))
    found.append(("the archive's name", match.group(1) if match else os.path.basename(args.archive)))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("cc", "cmake", "probe", "pkg-config", "dist", "archive", "work-dir"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--toolchain")
    parser.add_argument("images", nargs="+")
    args = parser.parse_args()
    version = header_version(args)
    failures = []
    for where, stated in stated_versions(args):
        verdict = "ok" if stated == version else "FAIL"
        print(f"{verdict}: {where}: {stated}")
        if stated != version:
            failures.append(where)
    if failures:
        print(f"FAIL: the header says {version}; these say otherwise: {', '.join(failures)}")
        return 1
    print(f"OK: every place says the header's {version}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
