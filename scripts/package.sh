#!/usr/bin/env bash
# Builds Ampervale in Release (the program only, no tests or benchmarks), installs it into a
# temporary prefix, validates the desktop entry and the AppStream description there, and makes the
# Debian package:
#   scripts/package.sh [BUILD_FOLDER]      (default build-release; the .deb is left in it)
# Compiles the program in batches (a unity build, AMPERVALE_UNITY) and through ccache when it is
# installed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Lets ccache cache compilations that use the precompiled headers.
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAMPERVALE_BUILD_TESTS=OFF \
    -DAMPERVALE_BUILD_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DAMPERVALE_UNITY=ON "${launcher[@]}" >/dev/null
cmake --build "$build" --target ampervale

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
bash scripts/validate-desktop-files.sh "$prefix"

rm -f "$build"/ampervale_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/ampervale_*.deb)
echo "package: $package"
dpkg-deb --field "$package" Package Version Architecture Depends
# Debian requires the copyright file, in its machine-readable form. Each listing is read whole into
# a variable before it is searched: under pipefail, a `grep -q` that ends the pipe at its first match
# kills the writer with SIGPIPE, and the pipe then fails although the match was found.
copyright=./usr/share/doc/ampervale/copyright
listing=$(dpkg-deb -c "$package")
grep -q " $copyright\$" <<<"$listing" || { echo "the package has no $copyright" >&2; exit 1; }
copyright_text=$(dpkg-deb --fsys-tarfile "$package" | tar -xO "$copyright")
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' <<<"$copyright_text" \
  || { echo "$copyright is not in the machine-readable form" >&2; exit 1; }
echo "copyright: $copyright"
