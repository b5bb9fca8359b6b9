#!/usr/bin/env bash
# Installs the build into a fresh prefix, checks the layout a desktop expects,
# then starts folianta through the installed bin/folianta with no database in
# the user's folder: the database must be made and the program must still be
# running a few seconds later.
set -euo pipefail
build="$1"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

expect=(
  bin/folianta bin/folianta-makedb bin/renova
  libexec/folianta/folianta libexec/folianta/readme.txt
  share/applications/org.mochuan.Folianta.desktop
  share/applications/org.mochuan.Renova.desktop
  share/metainfo/org.mochuan.Folianta.metainfo.xml
  share/icons/hicolor/scalable/apps/folianta.svg
  share/icons/hicolor/48x48/apps/folianta.png
  share/icons/hicolor/256x256/apps/renova.png
  share/doc/folianta/copyright share/doc/folianta/changelog.gz
)
for f in "${expect[@]}"; do
  [ -e "$prefix/$f" ] || { echo "missing after install: $f" >&2; exit 1; }
done
stray=$(find "$prefix" -type f | grep -v -E "^$prefix/(bin|libexec|share)/" || true)
[ -z "$stray" ] || { echo "installed outside the expected folders:" >&2; echo "$stray" >&2; exit 1; }

gzip -t "$prefix/share/doc/folianta/changelog.gz" || { echo "the changelog is no gzip file" >&2; exit 1; }

# Without a display the launcher says so and makes nothing.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM FOLIANTA_HOME="$prefix/nodisplay" \
  "$prefix/bin/folianta" 2>/dev/null || status=$?
[ "$status" -ne 0 ] || { echo "the launcher started without a display" >&2; exit 1; }
[ ! -e "$prefix/nodisplay" ] || { echo "the launcher made its folder without a display" >&2; exit 1; }

export FOLIANTA_HOME="$prefix/work"
status=0
timeout 4 "$prefix/bin/folianta" || status=$?
[ "$status" -eq 124 ] || { echo "folianta ended with status $status instead of running" >&2; exit 1; }
[ -s "$FOLIANTA_HOME/Folianta.mdb" ] || { echo "the launcher made no database" >&2; exit 1; }
echo "installed layout and start: ok"
