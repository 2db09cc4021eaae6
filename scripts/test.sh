#!/usr/bin/env bash
# Builds Ampervale with its tests (Debug, in build-test/) and runs every test.
# AMPERVALE_SANITIZE=1 builds and runs the same tests with AddressSanitizer and
# UndefinedBehaviorSanitizer instead, in build-asan/ (continuous integration runs this).
# AMPERVALE_UNITY=1 compiles each target in batches (a unity build: faster from scratch, slower to
# rebuild after a change; continuous integration uses it). Compiles through ccache when it is
# installed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build-test
options=(-DCMAKE_BUILD_TYPE=Debug)
if [[ "${AMPERVALE_SANITIZE:-0}" != 0 ]]; then
  build=build-asan
  options+=(-DAMPERVALE_SANITIZE=ON)
  # Leak detection stays on (Qt's start-up allocations are still reachable at exit, so LSan is
  # quiet). umockdev preloads its own library ahead of the ASan runtime, hence the link-order check
  # is off.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-verify_asan_link_order=0:detect_stack_use_after_return=1:strict_string_checks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi
if [[ "${AMPERVALE_UNITY:-0}" != 0 ]]; then
  options+=(-DAMPERVALE_UNITY=ON)
else
  options+=(-DAMPERVALE_UNITY=OFF)
fi
if command -v ccache >/dev/null 2>&1; then
  options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Lets ccache cache compilations that use the precompiled headers.
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
fi

cmake -S . -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j"$(nproc)"
