#!/usr/bin/env bash
# Builds Ampervale (Release, in build/; through ccache when it is installed) and starts it. On a machine without a battery it starts on
# the bundled sample registry.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
options=(-DCMAKE_BUILD_TYPE=Release)
if command -v ccache >/dev/null 2>&1; then
  options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
fi
cmake -S . -B build -G Ninja "${options[@]}" >/dev/null
cmake --build build --target ampervale

has_battery=no
for supply in /sys/class/power_supply/*; do
  [[ -r "$supply/type" ]] || continue
  if [[ "$(cat "$supply/type" 2>/dev/null)" == "Battery" ]] &&
     [[ "$(cat "$supply/scope" 2>/dev/null || true)" != "Device" ]]; then
    has_battery=yes
    break
  fi
done

if [[ "$has_battery" == no && -z "${AMPERVALE_REGISTRY:-}" ]]; then
  export AMPERVALE_REGISTRY="$PWD/resources/samples/SampleNotebook.plist"
  echo "No battery on this machine: running on the sample registry resources/samples/SampleNotebook.plist."
fi

exec build/ampervale "$@"
