#!/usr/bin/env bash
# Installs every Debian package that the build, the two programs and the tests need.
# This is the only place the package list lives. Idempotent; quiet when all is present.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang lld libclang-rt-14-dev
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries the programs link
  libwxgtk3.2-dev libsqlite3-dev libminizip-dev zlib1g-dev liblzma-dev liblua5.3-dev
  libjpeg62-turbo-dev libcurl4-openssl-dev libpugixml-dev libssl-dev libfontconfig-dev
  libglib2.0-dev libunwind-dev libgtk-3-dev libx11-dev libxtst-dev libxcb1-dev
  libboost-dev libboost-thread-dev libboost-filesystem-dev libboost-system-dev libboost-date-time-dev
  # the desktop icon theme the buttons and tabs take their pictures from
  adwaita-icon-theme
  # outside readers and writers that the tests use to prove file formats
  python3 python3-olefile python3-gi gir1.2-glib-2.0 libglib2.0-bin libgsf-bin zip unzip pigz sqlite3 libxml2-utils desktop-file-utils xz-utils lua5.3
  libjpeg-turbo-progs openssl curl
  # programs the installer starts: the elevation command of "run as administrator"
  pkexec
  # display and session bus for GUI and D-Bus tests
  xvfb xauth dbus dbus-x11 fonts-dejavu-core xdotool xclip
  # a window manager for the GUI tests that drive the programs as users see them, and xprop to see it run
  openbox x11-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
