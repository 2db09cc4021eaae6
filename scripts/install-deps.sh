#!/usr/bin/env bash
# Installs the Debian 12 packages Ampervale needs to build, run and test.
# Does nothing (and needs no network) when they are all installed; uses sudo when not root.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang
  qt6-base-dev qt6-connectivity-dev qt6-speech-dev qt6-declarative-dev
  libplist-dev libudev-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  umockdev libumockdev-dev python3-dbusmock dbus
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$p")
  fi
done

if (( ${#missing[@]} == 0 )); then
  exit 0
fi

if ! command -v apt-get >/dev/null 2>&1; then
  echo "Missing packages: ${missing[*]} (install them with your package manager; apt-get not found)" >&2
  exit 1
fi

sudo=()
if (( $(id -u) != 0 )); then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
