#!/usr/bin/env bash
# Installs the Debian packages ZoMirel needs (those missing), then configures
# and builds the program in build/. Usage: scripts/setup.sh [BUILD_DIR [CMAKE_ARGS...]]
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libssl-dev openssl
  libgmime-3.0-dev
  libhpdf-dev
  libxml2-dev libxslt1-dev
  libarchive-dev
  nlohmann-json3-dev
  libcurl4-openssl-dev
  libboost-stacktrace-dev
  # Symbola: the symbols of the result line that DejaVu lacks ("⧉").
  qt6-base-dev qt6-base-dev-tools fonts-dejavu-core fonts-symbola
  # The toolkit's own texts in Italian (its file pickers).
  qt6-translations-l10n
  libgtest-dev googletest
  poppler-utils
  clang-14 libclang-rt-14-dev
  dbus
  # The code's layout (.clang-format), checked by scripts/formato.sh.
  clang-format
)

source scripts/pacchetti.sh
installa_pacchetti "${PACKAGES[@]}"

build_dir="${1:-build}"
shift || true
cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
cmake --build "$build_dir"
