#!/usr/bin/env python3
"""Signs copies of a built dist with scripts/sign-dist.sh, with a throwaway CA and code-signing
certificate that openssl makes here, once for each way a user gives the certificate, and holds
the result to what a user relies on: each listed program signed and verified by osslsigncode
against that CA (and refused against another), a changed byte refusing verification, the
dist untouched so that SHA256SUMS still verifies, the signed copies listed in
SIGNED-SHA256SUMS, no password on any command line. Then each mistake a user can make must be
refused with its own message and leave nothing behind.

    check_signing.py --sign-script SCRIPT --dist DIST --work-dir DIR --signed PATH...

--signed names the dist's programs (relative paths) that must come out signed.
"""
import argparse
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pe_image import PeImage  # noqa: E402

PFX_PASSWORD = "pfx-Secret-7c1e"
KEY_PASSWORD = "key-Secret-2b9d"
SIGNER_NAME = "Tarvolin throwaway signer"
SIGNED_DIR = "signed"
SIGNED_SUMS = "SIGNED-SHA256SUMS"
SUMS_LINE = re.compile(r"([0-9a-f]{64})  (\S.*)")
IMAGE_DIRECTORY_ENTRY_SECURITY = 4


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def openssl(*arguments, cwd):
    result = run(["openssl", *arguments], cwd=cwd)
    if result.returncode != 0:
        sys.exit(f"openssl {' '.join(arguments)} failed:\n{result.stderr}")


def make_certificates(directory):
    """A CA, a code-signing certificate it issues, in each form sign-dist.sh takes, and an
    unrelated CA that must not vouch for the signature."""
    os.makedirs(directory, exist_ok=True)
    for name, subject in (("ca", "Tarvolin throwaway CA"), ("other-ca", "Unrelated CA")):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key",
                "-out", f"{name}.pem", "-days", "2", "-subj", f"/CN={subject}",
                "-addext", "basicConstraints=critical,CA:true",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=directory)
    with open(os.path.join(directory, "leaf.ext"), "w") as handle:
        handle.write("basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\n"
                     "extendedKeyUsage=codeSigning\n")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "leaf.key", "-out", "leaf.csr",
            "-subj", f"/CN={SIGNER_NAME}", cwd=directory)
    openssl("x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "leaf.ext", "-out", "leaf.pem",
            cwd=directory)
    openssl("pkcs12", "-export", "-in", "leaf.pem", "-inkey", "leaf.key", "-certfile", "ca.pem",
            "-out", "leaf.pfx", "-passout", f"pass:{PFX_PASSWORD}", cwd=directory)
    openssl("pkey", "-in", "leaf.key", "-aes256", "-out", "leaf-encrypted.key",
            "-passout", f"pass:{KEY_PASSWORD}", cwd=directory)
    openssl("x509", "-in", "leaf.pem", "-outform", "DER", "-out", "leaf.der", cwd=directory)
    openssl("pkey", "-in", "leaf.key", "-outform", "DER", "-out", "leaf-key.der", cwd=directory)
    with open(os.path.join(directory, "leaf.pem")) as leaf, \
            open(os.path.join(directory, "ca.pem")) as ca, \
            open(os.path.join(directory, "chain.pem"), "w") as chain:
        chain.write(leaf.read() + ca.read())
    # A password file as an editor leaves it, with its line end.
    with open(os.path.join(directory, "pfx-password.txt"), "w") as handle:
        handle.write(PFX_PASSWORD + "\n")
    with open(os.path.join(directory, "wrong-password.txt"), "w") as handle:
        handle.write("not-the-password\n")
    return {name: os.path.join(directory, name) for name in os.listdir(directory)}


def make_shims(directory, log):
    """openssl and osslsigncode first on the PATH, each writing its command line to the log
    before it runs the real program: the log shows what `ps` would have shown."""
    os.makedirs(directory, exist_ok=True)
    for program in ("openssl", "osslsigncode"):
        real = shutil.which(program)
        if real is None:
            sys.exit(f"{program} is not installed: scripts/install-deps.sh installs it")
        shim = os.path.join(directory, program)
        with open(shim, "w") as handle:
            handle.write(f"#!/bin/sh\nprintf '%s ' {program} \"$@\" >>'{log}'\n"
                         f"echo >>'{log}'\nexec '{real}' \"$@\"\n")
        os.chmod(shim, 0o755)


def read_log(log):
    if not os.path.exists(log):
        return []
    with open(log) as handle:
        return handle.read().splitlines()


def files_under(root, leave_out=()):
    found = {}
    for directory, subdirectories, names in os.walk(root):
        if directory == root:
            subdirectories[:] = [name for name in subdirectories if name not in leave_out]
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as handle:
                found[os.path.relpath(path, root).replace(os.sep, "/")] = handle.read()
    return found


def verify(path, ca_file):
    return run(["osslsigncode", "verify", "-CAfile", ca_file, "-in", path])


def security_directory(path):
    return PeImage(path).data_directories[IMAGE_DIRECTORY_ENTRY_SECURITY]


def tamper_positions(path):
    """Where a changed byte must break the signature: the headers, the code, the last byte
    the signature covers, and the signature itself."""
    image = PeImage(path)
    pe_offset = struct.unpack_from("<I", image.data, 0x3C)[0]
    signature_offset, signature_size = security_directory(path)
    return [
        ("the COFF header's time stamp", pe_offset + 8),
        (f"the first byte of {image.sections[0].name}", image.sections[0].raw_offset),
        ("the last byte before the signature", signature_offset - 1),
        ("a byte inside the signature", signature_offset + signature_size // 2),
    ]


def check_signed(row_dir, dist, dist_copy, original, signed_paths, certificates):
    failures = []
    # The dist is as it was built, and its own checksums still verify it.
    after = files_under(dist_copy, leave_out=(SIGNED_DIR,))
    if set(after) != set(original):
        failures.append(f"the dist's files changed: {sorted(set(after) ^ set(original))}")
    failures += [f"{path} in the dist was changed" for path in sorted(original)
                 if path in after and after[path] != original[path]]
    result = run(["sha256sum", "--check", "--strict", "--quiet", "SHA256SUMS"], cwd=dist_copy)
    if result.returncode != 0:
        failures.append(f"SHA256SUMS no longer verifies the dist: {result.stdout}{result.stderr}")

    # The signed copies, exactly the programs, listed in their own checksums.
    signed_root = os.path.join(dist_copy, SIGNED_DIR)
    signed = files_under(signed_root) if os.path.isdir(signed_root) else {}
    if set(signed) != set(signed_paths) | {SIGNED_SUMS}:
        failures.append(f"{SIGNED_DIR}/ holds {sorted(signed)}, "
                        f"not {sorted(signed_paths)} and {SIGNED_SUMS}")
    listed = {}
    for line in signed.get(SIGNED_SUMS, b"").decode().splitlines():
        match = SUMS_LINE.fullmatch(line)
        if not match:
            failures.append(f"{SIGNED_SUMS} line is not '<sha256>  <path>': {line!r}")
            continue
        listed[match.group(2)] = match.group(1)
    if set(listed) != set(signed_paths):
        failures.append(f"{SIGNED_SUMS} lists {sorted(listed)}, not {sorted(signed_paths)}")
    for path, digest in sorted(listed.items()):
        if path in signed and hashlib.sha256(signed[path]).hexdigest() != digest:
            failures.append(f"{SIGNED_SUMS} has the wrong hash for {path}")
    if os.path.isdir(signed_root):
        result = run(["sha256sum", "--check", "--strict", "--quiet", SIGNED_SUMS], cwd=signed_root)
        if result.returncode != 0:
            failures.append(f"sha256sum --check rejects {SIGNED_SUMS}: {result.stdout}")

    for path in signed_paths:
        if path not in signed or path not in original:
            continue
        signed_file = os.path.join(signed_root, path)
        if security_directory(os.path.join(dist, path)) != (0, 0):
            failures.append(f"{path} in the dist is signed already: the check means nothing")
        if security_directory(signed_file) == (0, 0):
            failures.append(f"signed {path} has no certificate table")
        result = verify(signed_file, certificates["ca.pem"])
        if result.returncode != 0:
            failures.append(f"osslsigncode verify rejects signed {path}: "
                            f"{result.stdout}{result.stderr}")
        elif SIGNER_NAME not in result.stdout:
            failures.append(f"signed {path} is not signed by {SIGNER_NAME}: {result.stdout}")
        if verify(signed_file, certificates["other-ca.pem"]).returncode == 0:
            failures.append(f"signed {path} verifies against an unrelated CA")
        for where, offset in tamper_positions(signed_file):
            changed = bytearray(signed[path])
            changed[offset] ^= 0xFF
            tampered = os.path.join(row_dir, "tampered-" + os.path.basename(path))
            with open(tampered, "wb") as handle:
                handle.write(changed)
            if verify(tampered, certificates["ca.pem"]).returncode == 0:
                failures.append(f"signed {path} still verifies with {where} "
                                f"(offset {offset:#x}) changed")
            os.remove(tampered)
    return failures


def flip_module_byte(dist_copy):
    """The dist's module changed after SHA256SUMS was written."""
    path = os.path.join(dist_copy, "bin", "Tarvolin.DLL")
    with open(path, "r+b") as handle:
        handle.seek(0x200)
        byte = handle.read(1)
        handle.seek(0x200)
        handle.write(bytes([byte[0] ^ 0xFF]))


def replace_module_with_text(dist_copy):
    """A module that is no PE image, with SHA256SUMS written for it: osslsigncode itself fails."""
    text = b"not a PE image\n"
    with open(os.path.join(dist_copy, "bin", "Tarvolin.DLL"), "wb") as handle:
        handle.write(text)
    sums_path = os.path.join(dist_copy, "SHA256SUMS")
    with open(sums_path) as handle:
        lines = handle.read().splitlines()
    digest = hashlib.sha256(text).hexdigest()
    lines = [f"{digest}  bin/Tarvolin.DLL" if line.endswith("  bin/Tarvolin.DLL") else line
             for line in lines]
    with open(sums_path, "w") as handle:
        handle.write("\n".join(lines) + "\n")


def leave_earlier_signing(dist_copy):
    """A signed/ from an earlier run, with a file the new run doesn't make: it is replaced
    whole."""
    os.makedirs(os.path.join(dist_copy, SIGNED_DIR))
    for name in (SIGNED_SUMS, "stale.txt"):
        with open(os.path.join(dist_copy, SIGNED_DIR, name), "w") as handle:
            handle.write("from an earlier run\n")


def leave_other_files(dist_copy):
    """A signed/ that some other tool made: not ours to replace."""
    os.makedirs(os.path.join(dist_copy, SIGNED_DIR))
    with open(os.path.join(dist_copy, SIGNED_DIR, "notes.txt"), "w") as handle:
        handle.write("a user's own file\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sign-script", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--signed", nargs="+", required=True)
    options = parser.parse_args()

    work_dir = os.path.abspath(options.work_dir)
    script = os.path.abspath(options.sign_script)
    dist = os.path.abspath(options.dist)
    shutil.rmtree(work_dir, ignore_errors=True)
    certificates = make_certificates(os.path.join(work_dir, "certificates"))
    c = certificates
    log = os.path.join(work_dir, "command-lines.log")
    make_shims(os.path.join(work_dir, "shims"), log)
    original = files_under(dist, leave_out=(SIGNED_DIR,))
    base_env = {name: value for name, value in os.environ.items()
                if not name.startswith("TARVOLIN_SIGN_")}
    base_env["PATH"] = os.path.join(work_dir, "shims") + os.pathsep + base_env["PATH"]

    # Each: what the user gives (arguments, environment), anything done to the dist copy
    # first; then the exit code, for a refusal a piece of its message, and what an openssl or
    # osslsigncode command line must hold.
    signed_no_password = (0, None)
    signed_password_by_pipe = (0, None, "-readpass /dev/fd/3")
    rows = [
        ("PFX, password in the environment", ["--pfx", c["leaf.pfx"]],
         {"TARVOLIN_SIGN_PASSWORD": PFX_PASSWORD}, None, signed_password_by_pipe),
        ("PFX, password in a file", ["--pfx", c["leaf.pfx"], "--password-file",
                                     c["pfx-password.txt"]], {}, None, signed_password_by_pipe),
        ("PFX and password file named by the environment, over an earlier signed/", [],
         {"TARVOLIN_SIGN_PFX": c["leaf.pfx"],
          "TARVOLIN_SIGN_PASSWORD_FILE": c["pfx-password.txt"]}, leave_earlier_signing,
         signed_password_by_pipe),
        ("certificate and key, PEM", ["--cert", c["leaf.pem"], "--key", c["leaf.key"]], {},
         None, signed_no_password),
        ("certificate and key, DER", ["--cert", c["leaf.der"], "--key", c["leaf-key.der"]], {},
         None, signed_no_password),
        ("certificate chain and encrypted key",
         ["--cert", c["chain.pem"], "--key", c["leaf-encrypted.key"]],
         {"TARVOLIN_SIGN_PASSWORD": KEY_PASSWORD}, None, signed_password_by_pipe),

        ("no certificate", [], {}, None, (2, "no certificate: give")),
        ("a PFX that is not there", ["--pfx", os.path.join(work_dir, "missing.pfx")], {}, None,
         (2, "no readable file")),
        ("a PFX and no password", ["--pfx", c["leaf.pfx"]], {}, None,
         (2, "has a password")),
        ("a PFX and the wrong password", ["--pfx", c["leaf.pfx"], "--password-file",
                                          c["wrong-password.txt"]], {}, None,
         (2, "password does not open")),
        ("a certificate given as the PFX", ["--pfx", c["leaf.pem"]], {}, None,
         (2, "no PFX")),
        ("a certificate without its key", ["--cert", c["leaf.pem"]], {}, None,
         (2, "needs its private key")),
        ("a PFX and a key", ["--pfx", c["leaf.pfx"], "--key", c["leaf.key"]],
         {"TARVOLIN_SIGN_PASSWORD": PFX_PASSWORD}, None, (2, "not both")),
        ("an encrypted key and no password",
         ["--cert", c["leaf.pem"], "--key", c["leaf-encrypted.key"]], {}, None,
         (2, "is encrypted")),
        ("an encrypted key and the wrong password",
         ["--cert", c["leaf.pem"], "--key", c["leaf-encrypted.key"]],
         {"TARVOLIN_SIGN_PASSWORD": PFX_PASSWORD}, None, (2, "wrong password")),
        ("the key of another certificate", ["--cert", c["leaf.pem"], "--key", c["ca.key"]], {},
         None, (2, "does not belong")),
        ("a key given as the certificate", ["--cert", c["leaf.key"], "--key", c["leaf.key"]],
         {}, None, (2, "is no certificate")),
        ("a password on the command line",
         ["--pfx", c["leaf.pfx"], "--password", PFX_PASSWORD], {}, None,
         (2, "no password on the command line")),
        ("no dist", ["--pfx", c["leaf.pfx"]], {"TARVOLIN_SIGN_PASSWORD": PFX_PASSWORD}, "none",
         (2, "no dist")),
        ("a dist changed since its SHA256SUMS", ["--pfx", c["leaf.pfx"]],
         {"TARVOLIN_SIGN_PASSWORD": PFX_PASSWORD}, flip_module_byte,
         (2, "no longer matches its SHA256SUMS")),
        ("an output directory of other files", ["--pfx", c["leaf.pfx"]],
         {"TARVOLIN_SIGN_PASSWORD": PFX_PASSWORD}, leave_other_files,
         (2, "no earlier signing output")),
        ("the dist as the output directory", ["--pfx", c["leaf.pfx"], "--out", "dist"],
         {"TARVOLIN_SIGN_PASSWORD": PFX_PASSWORD}, None, (2, "would replace the dist")),
        ("a listed module that osslsigncode can't sign", ["--pfx", c["leaf.pfx"]],
         {"TARVOLIN_SIGN_PASSWORD": PFX_PASSWORD}, replace_module_with_text,
         (1, "could not sign bin/Tarvolin.DLL")),
        # No network here: a timestamp server that refuses the connection shows that the URL
        # reaches osslsigncode, and that a signature it can't countersign is no success.
        ("a timestamp server out of reach",
         ["--pfx", c["leaf.pfx"], "--timestamp", "http://127.0.0.1:9/"],
         {"TARVOLIN_SIGN_PASSWORD": PFX_PASSWORD}, None,
         (1, "could not sign", "-ts http://127.0.0.1:9/")),
    ]

    failures = []
    for number, (name, arguments, env, prepare, (code, message, *logged)) in enumerate(rows, 1):
        row_dir = os.path.join(work_dir, f"row{number:02}")
        dist_copy = os.path.join(row_dir, "dist")
        os.makedirs(row_dir)
        if prepare != "none":
            shutil.copytree(dist, dist_copy, symlinks=True,
                            ignore=lambda directory, names: [SIGNED_DIR] if directory == dist
                            else [])
        if callable(prepare):
            prepare(dist_copy)
        before = files_under(dist_copy) if os.path.isdir(dist_copy) else {}
        if os.path.exists(log):
            os.remove(log)
        result = run(["bash", script, *arguments, dist_copy], cwd=row_dir,
                     env={**base_env, **env})
        row_failures = []
        if result.returncode != code:
            row_failures.append(f"exit code {result.returncode}, not {code}")
        if code == 0:
            row_failures += check_signed(row_dir, dist, dist_copy, original,
                                         options.signed, certificates)
            sign_calls = [line for line in read_log(log) if line.startswith("osslsigncode sign ")]
            if len(sign_calls) != len(options.signed):
                row_failures.append(f"{len(sign_calls)} osslsigncode sign calls, "
                                    f"not one for each of {len(options.signed)} programs")
        else:
            if message not in result.stderr:
                row_failures.append(f"stderr does not say {message!r}")
            # Nothing made, nothing changed.
            after = files_under(dist_copy) if os.path.isdir(dist_copy) else {}
            if after != before:
                row_failures.append(f"the dist changed: {sorted(set(after) ^ set(before))}")
            leftovers = [name for name in os.listdir(row_dir) + (
                os.listdir(dist_copy) if os.path.isdir(dist_copy) else [])
                if name.startswith(".signing")]
            if leftovers:
                row_failures.append(f"left behind: {leftovers}")
        # The password travels by pipe only: no command line carries it.
        command_lines = "\n".join(read_log(log))
        for piece in logged:
            if piece not in command_lines:
                row_failures.append(f"no openssl or osslsigncode command line holds {piece!r}")
        for secret in (PFX_PASSWORD, KEY_PASSWORD, "not-the-password"):
            if secret in command_lines:
                row_failures.append(f"a command line carried the password {secret!r}")
        for failure in row_failures:
            failures.append(f"{name}: {failure}")
        if row_failures:
            failures.append(f"{name}: stdout {result.stdout!r} stderr {result.stderr!r}")
        else:
            print(f"ok: {name}")

    for failure in failures:
        print(f"FAIL {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
