#!/usr/bin/env bash
# Builds ZoMirel for Windows on a Debian 12 machine: installs what is
# missing, cross-builds the libraries and Qt from Debian's source packages
# into a cache outside the clone (scripts/windows/librerie.sh; a second run
# reuses it), then the programs into build-windows/ and their installer.
# Nothing is downloaded but Debian's packages. Each step's time is printed.
# Usage: scripts/windows/costruisci.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/pacchetti.sh
source scripts/windows/comune.sh

PACCHETTI=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  cmake ninja-build meson pkg-config dpkg-dev autoconf automake libtool gtk-doc-tools python3
  # Wine runs GLib's checks, the tests and the installer; Xvfb gives the
  # window a screen.
  wine wine64 xvfb xauth x11-utils imagemagick
  nsis
  # libbacktrace comes from GCC's sources; Qt's tools, the header-only
  # libraries, googletest's sources and the fonts are this machine's own.
  gcc-12-source qt6-base-dev qt6-base-dev-tools libboost-dev nlohmann-json3-dev googletest
  fonts-dejavu-core fonts-symbola
  # The toolkit's Italian texts, which the installer carries.
  qt6-translations-l10n
)

# apt-get source needs a deb-src entry beside each archive entry.
aggiungi_sorgenti() {
  grep -rqsE '^(deb-src |Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/ && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      | $sudo tee /etc/apt/sources.list.d/zomirel-sorgenti.sources >/dev/null
  else
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      | $sudo tee /etc/apt/sources.list.d/zomirel-sorgenti.list >/dev/null
  fi
  $sudo apt-get update -qq
}

passo pacchetti installa_pacchetti "${PACCHETTI[@]}"
aggiungi_sorgenti

passo librerie bash scripts/windows/librerie.sh
configura() {
  # A build made with another prefix keeps that prefix's library paths in
  # its cache (pkg-config's answers): it is configured afresh.
  if [ -f build-windows/CMakeCache.txt ] &&
      ! grep -q "^ZOMIREL_WINDOWS_PREFISSO:[A-Z]*=$ZOMIREL_WINDOWS_PREFISSO\$" build-windows/CMakeCache.txt; then
    rm -f build-windows/CMakeCache.txt
  fi
  cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DZOMIREL_WINDOWS_PREFISSO="$ZOMIREL_WINDOWS_PREFISSO" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
}
passo configurazione configura
passo programmi cmake --build build-windows --parallel "$LAVORI"
passo installatore bash -c 'cd build-windows && cpack -G NSIS >/dev/null'
ls -l build-windows/zomirel-*.exe
