# Sourced by the Windows scripts: the cross compiler, the cache of the
# libraries built for Windows, Wine.
radice="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
TRIPLETTA=x86_64-w64-mingw32
export CC=$TRIPLETTA-gcc-posix CXX=$TRIPLETTA-g++-posix
export AR=$TRIPLETTA-ar RANLIB=$TRIPLETTA-ranlib RC=$TRIPLETTA-windres WINDRES=$TRIPLETTA-windres
# Parallel jobs of the long builds: the machine's cores, 8 at most.
LAVORI="${ZOMIREL_LAVORI:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}"
CACHE="${ZOMIREL_WINDOWS_CACHE:-/var/cache/zomirel-windows}"

# The recipe of the libraries: any change to it builds them again, in a
# folder of their own.
ricetta() {
  cat "$radice/scripts/windows/librerie.sh" "$radice/cmake/mingw-w64.cmake" "$radice"/scripts/windows/sostituti/* \
    | sha256sum | cut -c1-16
}
export ZOMIREL_WINDOWS_PREFISSO="${ZOMIREL_WINDOWS_PREFISSO:-$CACHE/$(ricetta)}"

# The folders of the DLLs the programs load: the libraries', Qt's, the
# compiler's run-time.
cartelle_dll() {
  printf '%s;' "$ZOMIREL_WINDOWS_PREFISSO/bin" "$ZOMIREL_WINDOWS_PREFISSO/qt/bin" \
    "$(dirname "$($CXX -print-file-name=libstdc++-6.dll)")" \
    "$(dirname "$($CXX -print-file-name=libwinpthread-1.dll)")"
}

# Wine in a prefix of its own, created once, without its crash dialog and
# without the desktop's menus; its messages are not wanted.
export WINEPREFIX="${ZOMIREL_WINEPREFIX:-$CACHE/wine}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
prepara_wine() {
  [ -f "$WINEPREFIX/.pronto" ] && return 0
  wineboot --init >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.pronto"
}

# "passo NAME COMMAND...": runs a step and writes down how long it took;
# its exit status is the command's.
passo() {
  local nome="$1" inizio=$SECONDS esito=0
  shift
  echo "== $nome"
  "$@" || esito=$?
  if [ "$esito" -eq 0 ]; then
    echo "== $nome: $((SECONDS - inizio)) s"
  else
    echo "== $nome: non riuscito dopo $((SECONDS - inizio)) s"
  fi
  return "$esito"
}

# "con_schermo COMMAND...": runs COMMAND on a virtual screen of its own,
# with the wineserver started there: a window program under Wine ends only
# when its wineserver lives in the same X session.
con_schermo() {
  xvfb-run -a -s "-screen 0 1280x900x24" bash -c \
    'wineserver -k 2>/dev/null || true; "$@"; esito=$?; wineserver -w; exit $esito' con_schermo "$@"
}
