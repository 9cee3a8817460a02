#!/usr/bin/env python3
"""Uses the CMake package as a host developer would: installs the build with
`cmake --install`, moves the installed folder elsewhere, and builds the consumer project
(cmake_consumer/: find_package(Tarvolin CONFIG REQUIRED) and Tarvolin::Tarvolin) against the
moved copy with this build's toolchain. Then checks what the package gave it: the paths lie
in the moved copy, the MinGW import library was linked, the DLL was copied beside the
program, the program imports GetConnectionProperty from Tarvolin.DLL. Also that a build of
each other toolchain (another pointer size, or another processor of the same one: x64 and
ARM64) is refused with a reason that names what the build targets, what the package is for
and which dist to take, that another compiler for this processor is accepted, and that a
compiler for the MSVC ABI gets Tarvolin.lib:

    check_cmake_package.py --cmake CMAKE --build-dir DIR --toolchain FILE --arch ARCH
                           --version VERSION --other-toolchain FILE...
                           [--same-processor-toolchain FILE...] --generator NAME
                           --objdump OBJDUMP --source-dir DIR --work-dir DIR
                           [--toolchain-definition=-DNAME=VALUE...]

--toolchain-definition: what a configure with this build's toolchain file must be told as well
(ARM64: where its runtime is)."""
import argparse
import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # Leave no __pycache__ in the source tree.
from check_hosts import imports_by_dll  # noqa: E402


# What each build targets and the dist it needs, by the toolchain's processor: stated here, not
# read from the package.
TARGETS = {"i686": ("x86", "win32"), "x86_64": ("x64", "win64"), "aarch64": ("ARM64", "winarm64")}
TOOLCHAIN_ARCH = {"mingw-i686.cmake": "i686", "mingw-x86_64.cmake": "x86_64",
                  "mingw-aarch64.cmake": "aarch64", "clang-mingw-i686.cmake": "i686",
                  "clang-mingw-x86_64.cmake": "x86_64", "clang-mingw-aarch64.cmake": "aarch64"}


def run(command):
    print("$ " + " ".join(command))
    result = subprocess.run(command, capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def read_properties(path):
    with open(path) as handle:
        return dict(line.split("=", 1) for line in handle.read().splitlines() if "=" in line)


def inside(path, folder):
    return os.path.commonpath([os.path.realpath(path), os.path.realpath(folder)]) == \
        os.path.realpath(folder)


def configure(args, source, build, toolchain, *definitions):
    shutil.rmtree(build, ignore_errors=True)
    command = [args.cmake, "-S", source, "-B", build, "-G", args.generator,
               f"-DCMAKE_PREFIX_PATH={args.package}", "-DCMAKE_BUILD_TYPE=Release",
               *definitions]
    if toolchain:
        command.append(f"-DCMAKE_TOOLCHAIN_FILE={toolchain}")
    if toolchain == args.toolchain:
        command += args.toolchain_definition
    return run(command)


def check(args):
    failures = []
    installed = os.path.join(args.work_dir, "installed")
    shutil.rmtree(args.work_dir, ignore_errors=True)
    status, output = run([args.cmake, "--install", args.build_dir, "--prefix", installed])
    if status != 0:
        return [f"cmake --install failed:\n{output}"]
    # Moved, not copied: nothing may still lead to where it was installed.
    shutil.move(installed, args.package)
    package_dir = os.path.join(args.package, "lib", "cmake", "Tarvolin")
    for name in ("TarvolinConfig.cmake", "TarvolinConfigVersion.cmake"):
        if not os.path.isfile(os.path.join(package_dir, name)):
            failures.append(f"the install lacks lib/cmake/Tarvolin/{name}")

    consumer = os.path.join(args.source_dir, "cmake_consumer")
    build = os.path.join(args.work_dir, "consumer-build")
    status, output = configure(args, consumer, build, args.toolchain)
    if status == 0:
        status, output = run([args.cmake, "--build", build])
    if status != 0:
        return failures + [f"the consumer project does not build against the package:\n{output}"]

    found = read_properties(os.path.join(build, "tarvolin-package.txt"))
    for name in ("Tarvolin_DIR", "IMPORTED_LOCATION", "IMPORTED_IMPLIB",
                 "INTERFACE_INCLUDE_DIRECTORIES"):
        if not found.get(name) or not inside(found[name], args.package):
            failures.append(f"{name} is {found.get(name)!r}, not in the moved package {args.package}")
    if os.path.basename(found.get("IMPORTED_IMPLIB", "")) != "libTarvolin.dll.a":
        failures.append(f"a MinGW build got the import library {found.get('IMPORTED_IMPLIB')!r}")
    if os.path.basename(found.get("IMPORTED_LOCATION", "")) != "Tarvolin.DLL":
        failures.append(f"the target's location is {found.get('IMPORTED_LOCATION')!r}")

    program = os.path.join(build, "host.exe")
    if not os.path.isfile(os.path.join(build, "Tarvolin.DLL")):
        failures.append("$<TARGET_RUNTIME_DLLS:host> did not put Tarvolin.DLL beside the program")
    imports = imports_by_dll(args.objdump, program)
    if imports.get("tarvolin.dll") != ["GetConnectionProperty"]:
        failures.append(f"the program imports {imports.get('tarvolin.dll')} from Tarvolin.DLL "
                        f"(all imports: {imports})")

    # A build for another processor must not take this package, and must be told why: what it
    # builds for, what the package is, and which dist to take, in find_package's own report of
    # the package's reason (which CMake wraps: compared with the spaces folded).
    this_processor, this_dist = TARGETS[args.arch]
    for index, toolchain in enumerate(args.other_toolchain):
        status, output = configure(args, consumer, os.path.join(args.work_dir, f"other-build-{index}"),
                                   toolchain)
        processor, dist = TARGETS[TOOLCHAIN_ARCH[os.path.basename(toolchain)]]
        said = re.sub(r"\s+", " ", output)
        wanted = ["but it set Tarvolin_FOUND to FALSE", "Reason given by package:",
                  f"this project builds for {processor} Windows",
                  f"is the {this_dist} dist, built for {this_processor} Windows",
                  f"take the {dist} dist (tarvolin-{args.version}-{dist}.zip)"]
        missing = [words for words in wanted if words not in said]
        if status == 0 or missing:
            failures.append(f"a build with {os.path.basename(toolchain)} was not refused with "
                            f"{missing} (exit {status}):\n{output}")
        else:
            reason = said[said.index("Reason given by package:"):]
            print(f"ok: {os.path.basename(toolchain)} refused: {reason[:400]}")

    # Another compiler for this processor (clang, as the module's own toolchain) is accepted.
    for index, toolchain in enumerate(args.same_processor_toolchain or []):
        status, output = configure(args, consumer, os.path.join(args.work_dir, f"same-build-{index}"),
                                   toolchain)
        if status != 0:
            failures.append(f"a build with {os.path.basename(toolchain)}, for this processor, "
                            f"was refused:\n{output}")

    # Which import library each kind of toolchain gets, without needing the compiler: a
    # Windows build for this processor, as the command line describes it.
    probe = os.path.join(consumer, "probe")
    for simulated, expected in (("MSVC", "Tarvolin.lib"), ("", "libTarvolin.dll.a")):
        build = os.path.join(args.work_dir, f"probe-{simulated or 'gnu'}")
        status, output = configure(args, probe, build, None, f"-DCMAKE_C_SIMULATE_ID={simulated}",
                                   "-DCMAKE_SYSTEM_NAME=Windows",
                                   f"-DCMAKE_SYSTEM_PROCESSOR={this_processor}")
        if status != 0:
            failures.append(f"the probe does not configure:\n{output}")
            continue
        chosen = read_properties(os.path.join(build, "tarvolin-package.txt")).get("IMPORTED_IMPLIB", "")
        if os.path.basename(chosen) != expected or not inside(chosen, args.package):
            failures.append(f"a compiler simulating {simulated or 'nothing'} got {chosen!r}, "
                            f"expected {expected} in the package")

    # A processor the package doesn't know by name: its pointer size decides. The other size
    # is refused, naming the dists of that size; the same size can't be told apart, and passes.
    other_size, advice = (("8", "take the win64 dist for x64, the winarm64 dist for ARM64")
                          if this_processor == "x86" else ("4", "take the win32 dist"))
    same_size = "4" if other_size == "8" else "8"
    for size, refusal in ((other_size, advice), (same_size, None)):
        build = os.path.join(args.work_dir, f"probe-unknown-processor-{size}")
        status, output = configure(args, probe, build, None, "-DCMAKE_SYSTEM_NAME=Windows",
                                   "-DCMAKE_SYSTEM_PROCESSOR=unknown", f"-DCMAKE_SIZEOF_VOID_P={size}")
        said = re.sub(r"\s+", " ", output)
        if refusal and (status == 0 or refusal not in said):
            failures.append(f"an unknown processor with {size}-byte pointers was not refused with "
                            f"{refusal!r} (exit {status}):\n{output}")
        elif not refusal and status != 0:
            failures.append(f"an unknown processor with {size}-byte pointers was refused:\n{output}")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("cmake", "build-dir", "toolchain", "generator", "objdump", "source-dir",
                   "work-dir"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--other-toolchain", action="append", required=True)
    parser.add_argument("--same-processor-toolchain", action="append")
    parser.add_argument("--arch", required=True, choices=sorted(TARGETS))
    parser.add_argument("--version", required=True)
    parser.add_argument("--toolchain-definition", action="append", default=[])
    args = parser.parse_args()
    args.package = os.path.join(args.work_dir, "moved", "Tarvolin 1.0")
    failures = check(args)
    for failure in failures:
        print(f"FAIL {failure}")
    if not failures:
        print(f"ok: the package, moved to {args.package}, builds the consumer project")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
