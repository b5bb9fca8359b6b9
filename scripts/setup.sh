#!/usr/bin/env bash
# Installs every Debian package that building, running and testing both
# programs needs. Safe to run again: packages already present are skipped.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-qpa-plugins qt6-svg-dev libgl-dev
  qt6-translations-l10n
  libsodium-dev libsqlite3-dev sqlite3 libicu-dev libcurl4-openssl-dev curl
  libbenchmark-dev
  fonts-noto-cjk fontconfig xdg-utils
  xvfb xauth
  # Drags by the real pointer are tested under Xvfb.
  xdotool
  # The standard dialogs are tested under GNOME's GTK theme as well.
  qt6-gtk-platformtheme
  librsvg2-bin desktop-file-utils appstream
  python3 python3-pyftpdlib minisign
  clang libclang-rt-14-dev
  libcups2-dev cups cups-filters poppler-utils
  postgresql libqt6sql6-psql libpq-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  # The tests start a server of their own (with-postgres.sh); Debian's own
  # cluster is not started on installing.
  policy=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    policy=/usr/sbin/policy-rc.d
    trap '$sudo rm -f "$policy"' EXIT
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod +x "$policy"
  fi
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
