#!/usr/bin/env bash
# Runs scripts/install-deps.sh against fake package tools first on PATH (dpkg-query that misses
# one package, apt-get that answers as apt does while another package manager holds its lock,
# sudo, locale, and a sleep that records the pause asked for and sleeps a tenth of a second) and
# checks the ways out of its wait for the lock: the lock let go after a while (the install goes
# on, and the wait is said), the lock held longer than the wait (a clear message and the apt
# status), and another failure (no wait at all). Nothing real is installed or touched.
# The fakes are plain sh scripts: they start fast.
# Usage: install-deps-lock.sh <repository root>
set -uo pipefail
script="$1/scripts/install-deps.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fakes="$scratch/bin"
mkdir -p "$fakes"
# Every package is installed but faketime.
cat >"$fakes/dpkg-query" <<'FAKE'
#!/bin/sh
for last; do :; done
[ "$last" = faketime ] && exit 1
printf 'install ok installed'
FAKE
# The test locales are there.
cat >"$fakes/locale" <<'FAKE'
#!/bin/sh
printf 'C.utf8\nde_DE.utf8\nar_EG.utf8\nfa_IR.utf8\n'
FAKE
cat >"$fakes/sudo" <<'FAKE'
#!/bin/sh
exec "$@"
FAKE
cat >"$fakes/sleep" <<'FAKE'
#!/bin/sh
echo "$*" >>"$FAKE_APT_LOG.sleeps"
exec /bin/sleep 0.1
FAKE
# apt-get: logs its arguments; while the file $FAKE_APT_LOCKED_FOR holds a number above 0 it
# counts it down and answers that the lock is held (or, with FAKE_APT_OTHER_FAILURE, that a
# package is unknown), with apt's status 100.
cat >"$fakes/apt-get" <<'FAKE'
#!/bin/sh
echo "$*" >>"$FAKE_APT_LOG"
if [ -n "${FAKE_APT_OTHER_FAILURE:-}" ]; then
  echo "E: Unable to locate package faketime" >&2
  exit 100
fi
left=$(cat "$FAKE_APT_LOCKED_FOR")
if [ "$left" -gt 0 ]; then
  echo $((left - 1)) >"$FAKE_APT_LOCKED_FOR"
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (packagekitd)" >&2
  echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
  exit 100
fi
echo "Reading package lists... Done"
FAKE
chmod +x "$fakes"/*

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run <name> <lock held for so many tries> <lock wait in s> [extra environment...]: runs the script,
# leaving its status in $status, its output in $output, what apt-get was asked in $asked.
run() {
  local name=$1 locked=$2 wait=$3
  shift 3
  export FAKE_APT_LOG="$scratch/$name.apt" FAKE_APT_LOCKED_FOR="$scratch/$name.locked"
  : >"$FAKE_APT_LOG"
  : >"$FAKE_APT_LOG.sleeps"
  echo "$locked" >"$FAKE_APT_LOCKED_FOR"
  status=0
  output=$(env "$@" PATH="$fakes:$PATH" AMPERVALE_APT_LOCK_WAIT="$wait" timeout 60 bash "$script" 2>&1) || status=$?
  asked=$(cat "$FAKE_APT_LOG")
}

# The lock is let go after three tries: the script waits, says so, and installs.
run freed 3 30
[[ $status == 0 ]] || fail "lock let go: status $status, expected 0: $output"
[[ "$output" == *"Waiting for another package manager to finish"* ]] \
  || fail "lock let go: the wait is not said: $output"
[[ $(grep -c '^-o DPkg::Lock::Timeout=30 update$' <<<"$asked") == 4 ]] \
  || fail "lock let go: update not asked four times with apt's own lock timeout: $asked"
grep -qx -- '-o DPkg::Lock::Timeout=30 install -y --no-install-recommends faketime' <<<"$asked" \
  || fail "lock let go: the missing package is not installed: $asked"
[[ $(sort -u "$FAKE_APT_LOG.sleeps") == 10 ]] \
  || fail "lock let go: the pauses between tries are not 10 s: $(cat "$FAKE_APT_LOG.sleeps")"

# The lock is held for longer than the wait (3 s): the script gives up with a clear message and
# apt's status, and installs nothing. (The script counts whole seconds: with a wait of 1 s, a first
# try that ends just past a second's turn is already past the wait, and nothing is waited for.)
run held 1000000 3
[[ $status == 100 ]] || fail "lock held: status $status, expected apt's 100: $output"
[[ "$output" == *"Another package manager still holds the package lock after "*" s; try again when it has finished."* ]] \
  || fail "lock held: no clear message: $output"
grep -q install <<<"$asked" && fail "lock held: something was installed: $asked"
[[ $(wc -l <"$FAKE_APT_LOG") -ge 2 ]] || fail "lock held: the lock was not waited for: $asked"

# Another failure is not waited for.
run unknown 0 30 FAKE_APT_OTHER_FAILURE=1
[[ $status == 100 ]] || fail "other failure: status $status, expected apt's 100: $output"
[[ "$output" == *"Unable to locate package faketime"* ]] || fail "other failure: apt's message is not shown: $output"
[[ "$output" != *"Waiting for"* && $(wc -l <"$FAKE_APT_LOG") == 1 ]] \
  || fail "other failure: it was waited for: $output"

if (( failures > 0 )); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "install-deps.sh waits for the package lock, and gives up, as it says"
