#!/usr/bin/env bash
# Idle cost of one or more Release builds, measured side by side in one run: for each build folder
# given, the application itself runs offscreen on the sample registry with the overview open for
# SECONDS (default 60; all builds at once), and its CPU time per minute and peak resident set size
# are read from /proc; then the build's bench_idle_minute reports the CPU time per simulated minute
# and its peak resident set size. The wake-ups are the voluntary context switches of all its threads.
# IDLE_QPA_PLATFORM=xcb runs the application on the X display of DISPLAY instead (for example a
# private Xvfb without a tray host), where it also follows the desktop's tray.
#
#   scripts/measure-idle.sh build-rel [other-build-rel ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${SECONDS_TO_RUN:-60}
sample="$PWD/resources/samples/SampleNotebook.plist"
# CPU time of every thread of a process, in nanoseconds.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%d", ns}'; }
# Voluntary context switches of each thread of a process, one "thread count" a line.
switches() { for t in /proc/"$1"/task/*; do echo "${t##*/} $(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status" 2>/dev/null)"; done; }
# The switches since $2 (an earlier switches) of the threads that ran through.
wakeups() { awk 'NR == FNR {before[$1] = $2; next} ($1 in before) {n += $2 - before[$1]} END {printf "%d", n}' <(echo "$2") <(switches "$1"); }
[[ $# -ge 1 ]] || { echo "usage: $0 BUILD_DIR [BUILD_DIR ...]" >&2; exit 2; }

builds=("$@")
declare -a pids homes
for build in "$@"; do
  home=$(mktemp -d)
  homes+=("$home")
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home" \
    QT_QPA_PLATFORM="${IDLE_QPA_PLATFORM:-offscreen}" AMPERVALE_REGISTRY="$sample" "$build/ampervale" >"$home/log" 2>&1 &
  pids+=($!)
done
sleep 5   # the start-up is not idle time
declare -a start woke
for pid in "${pids[@]}"; do
  start+=($(cpu_ns "$pid"))
  woke+=("$(switches "$pid")")
done
sleep "$seconds"
printf '%-40s %18s %16s %14s %14s\n' "build" "app CPU ms/min" "wake-ups/min" "app peak RSS" "app RSS now"
for i in "${!pids[@]}"; do
  pid=${pids[$i]}
  ns=$(( $(cpu_ns "$pid") - ${start[$i]} ))
  wakes=$(wakeups "$pid" "${woke[$i]}")
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  printf '%-40s %18.1f %16.1f %11.1f MB %11.1f MB\n' "${builds[$i]}" \
    "$(echo "$ns / 1000000 * 60 / $seconds" | bc -l)" "$(echo "$wakes * 60 / $seconds" | bc -l)" \
    "$(echo "$hwm / 1024" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
  kill "$pid"
done
wait 2>/dev/null || true
rm -rf "${homes[@]}"

echo
for build in "$@"; do
  echo "== $(realpath "$build")/bench/bench_idle_minute"
  QT_QPA_PLATFORM=offscreen "$build/bench/bench_idle_minute" 2>/dev/null | grep BM_
done
