#!/usr/bin/env bash
# Installs the Debian packages of the Windows build and tests, named on the command line. Packages
# of a foreign architecture (wine32:i386) need that architecture enabled and its package lists
# read first; the rest is install-deps.sh's work.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
foreign=()
for pkg in "$@"; do
  case "$pkg" in *:*) foreign+=("${pkg##*:}") ;; esac
done
for arch in $(printf '%s\n' "${foreign[@]}" | sort -u); do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "The $arch architecture is not enabled. Enable it with:" >&2
      echo "  sudo dpkg --add-architecture $arch && sudo apt-get update" >&2
      exit 1
    fi
    echo "Enabling the $arch architecture"
    dpkg --add-architecture "$arch"
    apt-get -o DPkg::Lock::Timeout=900 update -qq
  fi
done
exec bash "$here/install-deps.sh" "$@"
