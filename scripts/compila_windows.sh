#!/usr/bin/env bash
# Compiles for Windows, with the MinGW-w64 cross compiler and for syntax
# only, every file of the program (engine/, services/, ui/, reports/, cli/,
# and the tests' helpers) that has a Windows branch, found by its `_WIN32`,
# headers included, and every Windows file of its own (`*_windows.cpp`,
# `*_windows.h`): code the Linux build never compiles still has to. Fails
# when one of them does not compile. Other files are not compiled here.
#
# The third-party headers are Debian's own, for Linux. A folder of links
# gives the cross compiler those of OpenSSL and libxslt (with the
# configuration headers of this machine's architecture), curl, ICU and
# nlohmann::json without the rest of /usr/include, whose C library would
# hide MinGW's; Qt, GLib, GMime and libxml2 live in folders of their own
# and are named directly. Those configuration headers describe Linux (the
# size of long, the features Qt was built with): what this checks is that
# the program's Windows code compiles against the libraries' interfaces,
# not that the libraries build for Windows. Nothing is linked or run.
# Usage: scripts/compila_windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/pacchetti.sh
installa_pacchetti g++-mingw-w64-x86-64-posix libssl-dev libcurl4-openssl-dev nlohmann-json3-dev \
  libxml2-dev libxslt1-dev libicu-dev qt6-base-dev libgmime-3.0-dev pkg-config dpkg-dev

compilatore=x86_64-w64-mingw32-g++-posix
architettura="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
intestazioni="$(mktemp -d)"
trap 'rm -rf "$intestazioni"' EXIT
# A library's headers with its configuration headers for this architecture.
unisci() {
  mkdir "$intestazioni/$1"
  ln -s "/usr/include/$1/"* "/usr/include/$architettura/$1/"* "$intestazioni/$1/"
}
unisci openssl
unisci libxslt
ln -s "/usr/include/$architettura/curl" "$intestazioni/curl"
ln -s /usr/include/nlohmann "$intestazioni/nlohmann"
ln -s /usr/include/unicode "$intestazioni/unicode"
# libxml2 configured for Linux uses the C library's iconv, which MinGW has
# not (on Windows libiconv brings it): its one type stands in for it.
printf 'typedef void* iconv_t;\n' > "$intestazioni/iconv.h"
qt="/usr/include/$architettura/qt6"

# The values the build gives services/ (services/CMakeLists.txt), with the
# defaults of the top CMakeLists.txt.
predefinito() { sed -n "s/^set($1 \"\\([^\"]*\\)\".*/\\1/p" CMakeLists.txt; }
opzioni=(
  -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I. -Iengine/windows
  -isystem "$intestazioni" -isystem "$qt" -isystem "$qt/QtCore" -isystem "$qt/QtGui" -isystem "$qt/QtWidgets"
  $(pkg-config --cflags-only-I gmime-3.0 libxml-2.0 | sed 's/-I/-isystem /g')
  -DZOMIREL_UPDATE_URL="\"$(predefinito UPDATE_URL)\""
  -DZOMIREL_SITE_URL="\"$(predefinito SITE_URL)\""
  -DZOMIREL_CONTACT_EMAIL="\"$(predefinito CONTACT_EMAIL)\""
  -DZOMIREL_RISORSE_SORGENTE="\"\""
)

mapfile -t file < <({
  grep -rl --include='*.cpp' --include='*.h' '_WIN32' engine services ui reports cli tests/support
  find engine services ui reports cli tests/support -name '*_windows.cpp' -o -name '*_windows.h'
} | sort -u)
[ ${#file[@]} -gt 0 ] || { echo "nessun file con un ramo Windows"; exit 1; }

falliti=0
# A header goes through a file that only includes it.
compila() {
  if [[ "$1" == *.h ]]; then
    printf '#include "%s"\n' "$1" | "$compilatore" "${opzioni[@]}" -x c++ -
  else
    "$compilatore" "${opzioni[@]}" "$1"
  fi
}

for sorgente in "${file[@]}"; do
  if compila "$sorgente"; then
    echo "Windows: $sorgente"
  else
    echo "Windows: $sorgente NON compila"
    falliti=$((falliti + 1))
  fi
done
[ "$falliti" -eq 0 ] || { echo "$falliti file non compilano per Windows"; exit 1; }
echo "Rami Windows compilati: ${#file[@]} file"
