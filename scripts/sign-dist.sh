#!/usr/bin/env bash
# Signs the Windows programs of a built dist (the .DLL and .exe files in its bin/) with the
# caller's code-signing certificate, through osslsigncode. The dist itself stays as it was
# built, so its SHA256SUMS still verifies; the signed copies go to DIST/signed/ (or --out DIR)
# at the same relative paths, listed with their own checksums in SIGNED-SHA256SUMS. The output
# is replaced whole, so it must be new, empty or an earlier output of this script.
#
#   scripts/sign-dist.sh (--pfx FILE | --cert FILE --key FILE) [--password-file FILE]
#                        [--timestamp URL] [--out DIR] DIST_DIR
#
# The certificate is a PFX (PKCS#12) holding the key and its certificate chain, or a
# certificate file (PEM or DER, leaf first, then intermediates) with its private key (PEM or
# DER). The password, if the PFX or key has one, comes from --password-file (its first line)
# or the environment variable TARVOLIN_SIGN_PASSWORD, never from the command line, where
# every user's `ps` would show it; it reaches openssl and osslsigncode through a pipe.
# TARVOLIN_SIGN_PFX, TARVOLIN_SIGN_CERT, TARVOLIN_SIGN_KEY, TARVOLIN_SIGN_PASSWORD_FILE and
# TARVOLIN_SIGN_TIMESTAMP_URL stand for the options (for the `sign` build target).
# --timestamp has a timestamp authority countersign each signature (RFC 3161, osslsigncode's
# -ts), so that it stays valid after the certificate expires; it needs the network.
#
# Exit codes: 0 signed; 2 the request can't be carried out as given (usage, a missing or
# unreadable file, a wrong password, a key that doesn't belong to the certificate, a dist
# that no longer matches its SHA256SUMS); 1 osslsigncode failed. On failure nothing of the
# output is left behind.
set -euo pipefail

usage() {
  echo "usage: scripts/sign-dist.sh (--pfx FILE | --cert FILE --key FILE)" \
    "[--password-file FILE] [--timestamp URL] [--out DIR] DIST_DIR"
}
refuse() {
  echo "sign-dist: $*" >&2
  exit 2
}

pfx=${TARVOLIN_SIGN_PFX:-}
cert=${TARVOLIN_SIGN_CERT:-}
key=${TARVOLIN_SIGN_KEY:-}
password_file=${TARVOLIN_SIGN_PASSWORD_FILE:-}
timestamp_url=${TARVOLIN_SIGN_TIMESTAMP_URL:-}
out=""
dist=""
while [ $# -gt 0 ]; do
  case "$1" in
    --pfx | --cert | --key | --password-file | --timestamp | --out)
      [ $# -ge 2 ] || refuse "$1 needs a value"
      case "$1" in
        --pfx) pfx=$2 ;;
        --cert) cert=$2 ;;
        --key) key=$2 ;;
        --password-file) password_file=$2 ;;
        --timestamp) timestamp_url=$2 ;;
        --out) out=$2 ;;
      esac
      shift 2
      ;;
    --password | --pass | --password=* | --pass=*)
      refuse "no password on the command line (ps shows it to every user):" \
        "set TARVOLIN_SIGN_PASSWORD or give --password-file FILE"
      ;;
    -h | --help)
      usage
      exit 0
      ;;
    -*) refuse "unknown option $1" ;;
    *)
      [ -z "$dist" ] || refuse "one dist directory only (got $dist and $1)"
      dist=$1
      shift
      ;;
  esac
done
[ -n "$dist" ] || {
  usage >&2
  exit 2
}

# What signs: a PFX, or a certificate and its key; never both.
if [ -n "$pfx" ] && { [ -n "$cert" ] || [ -n "$key" ]; }; then
  refuse "give a PFX (--pfx) or a certificate and key (--cert, --key), not both"
fi
if [ -z "$pfx" ] && [ -z "$cert" ] && [ -z "$key" ]; then
  refuse "no certificate: give --pfx FILE, or --cert FILE --key FILE" \
    "(or TARVOLIN_SIGN_PFX, TARVOLIN_SIGN_CERT and TARVOLIN_SIGN_KEY)"
fi
if [ -z "$pfx" ]; then
  [ -n "$cert" ] || refuse "--key $key needs the certificate that goes with it: --cert FILE"
  [ -n "$key" ] || refuse "--cert $cert needs its private key: --key FILE"
fi
for file in "$pfx" "$cert" "$key" "$password_file"; do
  [ -z "$file" ] || [ -r "$file" ] || refuse "no readable file $file"
done

command -v osslsigncode >/dev/null ||
  refuse "osslsigncode is not installed: scripts/install-deps.sh installs it"
command -v openssl >/dev/null || refuse "openssl is not installed"

# The password: the file's first line (without its line end), else the environment.
password=${TARVOLIN_SIGN_PASSWORD:-}
if [ -n "$password_file" ]; then
  IFS= read -r password <"$password_file" || true
  password=${password%$'\r'}
fi
# Runs a command with the password readable on file descriptor 3, through a pipe.
with_password() {
  "$@" 3< <(printf '%s' "$password")
}
if [ -n "$password" ]; then
  openssl_passin=(-passin fd:3)
  osslsigncode_pass=(-readpass /dev/fd/3)
else
  openssl_passin=(-passin pass:)
  osslsigncode_pass=()
fi

check_output=$(mktemp)
trap 'rm -f "$check_output"' EXIT
# The dist must be the one its SHA256SUMS describes: nothing changed since it was built.
[ -d "$dist" ] || refuse "no dist at $dist: build it first" \
  "(cmake --build --preset win32 --target dist)"
[ -f "$dist/SHA256SUMS" ] || refuse "$dist has no SHA256SUMS: is it a dist?"
if ! (cd "$dist" && sha256sum --check --strict --quiet SHA256SUMS) >"$check_output" 2>&1; then
  refuse "$dist no longer matches its SHA256SUMS, so it is not what was built:" \
    "$(head -n 3 "$check_output" | tr '\n' ' ')"
fi

# The certificate is checked before anything is signed, so that each mistake has its own
# message rather than osslsigncode's (which would, for an encrypted key and no password,
# even prompt on the terminal).
if [ -n "$pfx" ]; then
  # An older PFX (RC2 or 3DES encryption) opens only with OpenSSL 3's legacy provider.
  if ! with_password openssl pkcs12 -in "$pfx" -noout "${openssl_passin[@]}" \
    </dev/null >/dev/null 2>"$check_output" &&
    ! with_password openssl pkcs12 -legacy -in "$pfx" -noout "${openssl_passin[@]}" \
      </dev/null >/dev/null 2>>"$check_output"; then
    if grep -q "invalid password" "$check_output"; then
      if [ -n "$password" ]; then
        refuse "the password does not open the PFX $pfx"
      fi
      refuse "the PFX $pfx has a password: set TARVOLIN_SIGN_PASSWORD or give --password-file"
    fi
    refuse "$pfx is no PFX (PKCS#12) file that openssl reads: $(head -n 1 "$check_output")"
  fi
  signer=(-pkcs12 "$pfx")
else
  if ! cert_key=$(openssl x509 -in "$cert" -noout -pubkey 2>"$check_output") &&
    ! cert_key=$(openssl x509 -inform DER -in "$cert" -noout -pubkey 2>"$check_output"); then
    refuse "$cert is no certificate (PEM or DER) that openssl reads"
  fi
  if ! key_key=$(with_password openssl pkey -in "$key" -pubout "${openssl_passin[@]}" \
    </dev/null 2>"$check_output"); then
    if [ -z "$password" ] && grep -q "ENCRYPTED" "$key"; then
      refuse "the key $key is encrypted: set TARVOLIN_SIGN_PASSWORD or give --password-file"
    fi
    if [ -n "$password" ]; then
      refuse "cannot read the key $key: wrong password, or no private key (PEM or DER)"
    fi
    refuse "cannot read the key $key: no private key (PEM or DER)"
  fi
  [ "$cert_key" = "$key_key" ] ||
    refuse "the key $key does not belong to the certificate $cert (their public keys differ)"
  signer=(-certs "$cert" -key "$key")
fi

# The Windows programs in bin/ among the files SHA256SUMS lists. symbols/ holds copies for
# debuggers, found by keys that signing leaves as they are: they stay as built.
programs=()
while IFS= read -r line; do
  path=${line#*  }
  case "${path,,}" in
    bin/*.dll | bin/*.exe) programs+=("$path") ;;
  esac
done <"$dist/SHA256SUMS"
[ ${#programs[@]} -gt 0 ] || refuse "$dist lists no .dll or .exe of bin/ in its SHA256SUMS"

# The output is replaced whole, so it must be an earlier output of this script (or new), and
# neither the dist nor a directory holding it.
out=${out:-$dist/signed}
real_out=$(realpath -m "$out")
real_dist=$(realpath "$dist")
case "$real_dist/" in
  "$real_out"/*) refuse "--out $out would replace the dist itself" ;;
esac
if [ -e "$out" ] && ! [ -f "$out/SIGNED-SHA256SUMS" ] &&
  { ! [ -d "$out" ] || [ -n "$(ls -A "$out")" ]; }; then
  refuse "$out is there and no earlier signing output: give another --out"
fi
timestamp=()
[ -z "$timestamp_url" ] || timestamp=(-ts "$timestamp_url")

# Signed into a fresh directory beside the output, which then takes the output's place.
mkdir -p "$(dirname "$out")"
staging=$(mktemp -d "$(dirname "$out")/.signing.XXXXXX")
trap 'rm -f "$check_output"; rm -rf "$staging"' EXIT
for path in "${programs[@]}"; do
  mkdir -p "$staging/$(dirname "$path")"
  if ! with_password osslsigncode sign "${signer[@]}" "${osslsigncode_pass[@]}" -h sha256 \
    -n "Tarvolin" "${timestamp[@]}" -in "$dist/$path" -out "$staging/$path" \
    </dev/null >"$check_output" 2>&1; then
    echo "sign-dist: osslsigncode could not sign $path:" >&2
    cat "$check_output" >&2
    exit 1
  fi
  chmod --reference="$dist/$path" "$staging/$path"
done
(cd "$staging" && sha256sum "${programs[@]}") >"$staging/SIGNED-SHA256SUMS"
rm -rf "$out"
mv "$staging" "$out"
chmod 755 "$out"
echo "sign-dist: ${#programs[@]} files signed into $out, listed in $out/SIGNED-SHA256SUMS"
