#!/usr/bin/env bash
# Installs the Debian 12 packages Ampervale needs to build, run and test, and the locales the tests
# use: German (a decimal comma) for the formatter, Egyptian Arabic and Persian (their own digits
# and percent signs) for the overview. Does nothing (and needs no network) when all is installed;
# uses sudo when not root.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang lld ccache
  qt6-base-dev qt6-connectivity-dev qt6-speech-dev qt6-declarative-dev
  libplist-dev libudev-dev libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  umockdev libumockdev-dev python3-dbusmock dbus
  desktop-file-utils appstream dpkg-dev
  locales
  xvfb openbox fluxbox icewm trayer tesseract-ocr tesseract-ocr-eng x11-utils xdotool imagemagick python3-dbus python3-xlib
  python3-gi lxqt-panel lxqt-themes xfce4-panel faketime
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$p")
  fi
done

test_locales=(de_DE ar_EG fa_IR)

# Whether the locale $1 (de_DE, ...) is there in UTF-8.
have_locale() {
  # The list is read whole first: under pipefail a `grep -q` that stops reading could kill
  # `locale -a` with SIGPIPE and make the test fail although the locale is there.
  local locales
  locales=$(locale -a 2>/dev/null || true)
  grep -qiE "^$1\\.utf-?8\$" <<<"$locales"
}

have_locales() {
  local l
  for l in "${test_locales[@]}"; do
    have_locale "$l" || return 1
  done
}

if (( ${#missing[@]} == 0 )) && have_locales; then
  exit 0
fi

sudo=()
if (( $(id -u) != 0 )); then
  sudo=(sudo)
fi

# apt-get that waits for another package manager (an automatic update after boot, a software
# centre) to let go of the package lock, for up to 15 minutes, and says so while it waits.
lock_wait=${AMPERVALE_APT_LOCK_WAIT:-900}
apt_get() {
  local started=$SECONDS waited output status
  while :; do
    status=0
    # The lock is also asked for with apt's own timeout, so that a lock taken between two tries
    # is waited for too.
    output=$("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=30 "$@" 2>&1 \
             | tee /dev/stderr) || status=$?
    (( status == 0 )) && return 0
    waited=$(( SECONDS - started ))
    if ! grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' <<<"$output"; then
      return "$status"
    fi
    if (( waited >= lock_wait )); then
      echo "Another package manager still holds the package lock after $waited s; try again when it has finished." >&2
      return "$status"
    fi
    echo "Waiting for another package manager to finish (the package lock is held; waited $waited s of $lock_wait s)..." >&2
    sleep 10
  done
}

if (( ${#missing[@]} > 0 )); then
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "Missing packages: ${missing[*]} (install them with your package manager; apt-get not found)" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt_get update
  apt_get install -y --no-install-recommends "${missing[@]}"
fi

# The test locales: de_DE.UTF-8 (a decimal comma) for the formatter's locale test, ar_EG.UTF-8 and
# fa_IR.UTF-8 (their own digits and percent signs) for the overview's locale tests.
generate=()
for l in "${test_locales[@]}"; do
  have_locale "$l" || generate+=("$l")
done
if (( ${#generate[@]} > 0 )); then
  if [[ -f /etc/locale.gen ]] && command -v locale-gen >/dev/null 2>&1; then
    for l in "${generate[@]}"; do
      echo "Generating the locale $l.UTF-8"
      if grep -qE "^#[[:space:]]*$l\\.UTF-8 UTF-8" /etc/locale.gen; then
        "${sudo[@]}" sed -i -E "s/^#[[:space:]]*($l\\.UTF-8 UTF-8)/\\1/" /etc/locale.gen
      elif ! grep -qE "^$l\\.UTF-8 UTF-8" /etc/locale.gen; then
        echo "$l.UTF-8 UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
      fi
    done
    "${sudo[@]}" locale-gen >/dev/null \
      || echo "The locales ${generate[*]} could not be generated; their tests are skipped." >&2
  else
    echo "The locales ${generate[*]} are not installed (locale-gen not found); their tests are skipped." >&2
  fi
fi
