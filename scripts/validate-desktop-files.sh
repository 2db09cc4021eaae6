#!/usr/bin/env bash
# Validates the desktop entry and the AppStream description installed under a prefix:
#   scripts/validate-desktop-files.sh PREFIX
# desktop-file-validate before 0.27 (Debian 12 has 0.26) does not know the key SingleMainWindow of
# the desktop entry format 1.5 and calls it an error; only that complaint is let through.
set -euo pipefail
prefix=${1:?usage: $0 PREFIX}
id=com.quorvel.app.ampervale
desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml

for file in "$desktop" "$metainfo" "$prefix/bin/ampervale" "$prefix/share/icons/hicolor/scalable/apps/$id.svg" \
            "$prefix/share/icons/hicolor/48x48/apps/$id.png"; do
  [[ -e "$file" ]] || { echo "missing after install: $file" >&2; exit 1; }
done

complaints=$(desktop-file-validate "$desktop" 2>&1 || true)
remaining=$(grep -v 'contains key "SingleMainWindow" in group "Desktop Entry"' <<<"$complaints" || true)
if [[ -n "$remaining" ]]; then
  echo "$remaining" >&2
  exit 1
fi
echo "desktop entry: valid${complaints:+ (SingleMainWindow unknown to this desktop-file-validate)}"

appstreamcli validate --no-net --pedantic "$metainfo"
