# Sourced by the scripts that install Debian packages on this machine (install-deps.sh,
# wine/ensure-wine.sh). Not for the guest's root, whose packages mmdebstrap installs.
# shellcheck shell=bash
#
#   tarvolin_install_packages PACKAGE...
#
# Installs those of the packages that are not installed yet, and nothing when none is missing;
# as root, or through sudo otherwise. Never asks anything. Another install (a second script,
# unattended upgrades) may hold dpkg's lock: apt waits up to ten minutes for it rather than
# failing at once.
tarvolin_install_packages() {
  local package missing=()
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -ne 0 ] || return 0

  echo "Installing: ${missing[*]}"
  local as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  # Through env: sudo would drop an exported variable.
  local apt_get=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
  "${as_root[@]}" "${apt_get[@]}" update -qq &&
    "${as_root[@]}" "${apt_get[@]}" install -y -qq "${missing[@]}" >/dev/null
}

#   tarvolin_add_architecture ARCH
#
# Lets dpkg install packages of the Debian architecture ARCH beside the machine's own
# (multiarch), when it does not yet; the next install updates apt's lists, which then name
# ARCH's packages too.
tarvolin_add_architecture() {
  [ "$(dpkg --print-architecture)" != "$1" ] || return 0
  dpkg --print-foreign-architectures | grep -qx "$1" && return 0
  echo "Adding the $1 architecture to dpkg (multiarch)"
  local as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" dpkg --add-architecture "$1"
}
