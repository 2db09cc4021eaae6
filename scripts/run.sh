#!/usr/bin/env bash
# Builds Ampervale (Release, in build/) and starts it. On a machine without a battery it starts on
# the bundled sample registry.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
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
