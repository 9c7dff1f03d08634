#!/usr/bin/env bash
# Tests the Windows build of build-windows/ (scripts/windows/costruisci.sh)
# under Wine: the test programs through ctest, the window's tests on a
# virtual screen with Qt's "windows" platform, the corpus extracted by the
# Windows and the Linux zomirel-estrai and compared, and the installer
# installed silently into a fresh Wine prefix, its programs run, its window
# photographed (build-windows/finestra_installata.png), then uninstalled and
# checked gone. Each step's time is printed.
# Usage: scripts/windows/prova.sh [CORPUS]  (default ../shared/corpus)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/windows/comune.sh
corpus="$(realpath -m "${1:-../shared/corpus}")"
[ -d build-windows ] || { echo "manca build-windows/: prima scripts/windows/costruisci.sh"; exit 1; }
prepara_wine
export WINEPATH="$(cartelle_dll)"
lavoro="$(mktemp -d)"
trap 'rm -rf "$lavoro"' EXIT

# The window's tests run below, on a screen of their own.
test_sotto_wine() {
  # The tests that read the corpus take it by its Windows name.
  if [ -d "$corpus" ]; then
    ZOMIREL_CORPUS="$(winepath -w "$corpus")"
    export ZOMIREL_CORPUS
  fi
  ctest --test-dir build-windows -LE '^ui$' -j4 --timeout 300 --output-on-failure
}

test_finestra() {
  # Now and then a window test's process under Wine does not end after its
  # last test passed; one that runs out of time is run once more.
  con_schermo ctest --test-dir build-windows -L '^ui$' -j4 --timeout 90 --repeat after-timeout:2
}

# Both tools with --json, each into a folder of its own.
confronta_corpus() {
  [ -d "$corpus" ] || { echo "corpus assente ($corpus): confronto saltato"; return 0; }
  [ -x build/cli/zomirel-estrai ] || bash scripts/setup.sh build >/dev/null
  build/cli/zomirel-estrai --json --verify --out "$lavoro/linux" "$corpus" > "$lavoro/linux.json" || true
  wine build-windows/cli/zomirel-estrai.exe --json --verify --out "$lavoro/windows" "$corpus" \
    > "$lavoro/windows.json" || true
  python3 scripts/windows/confronta_corpus.py "$lavoro/linux" "$lavoro/linux.json" "$lavoro/windows" "$lavoro/windows.json"
}

# A document signed with a certificate made on the spot, so that the
# installed programs have a signed file with or without the corpus.
crea_firmato() {
  local cartella="$1"
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Prova Installazione" \
    -keyout "$cartella/chiave.pem" -out "$cartella/certificato.pem" 2>/dev/null
  printf 'Documento di prova dell'"'"'installazione\n' > "$cartella/documento.txt"
  openssl cms -sign -binary -nodetach -outform DER -in "$cartella/documento.txt" \
    -signer "$cartella/certificato.pem" -inkey "$cartella/chiave.pem" -out "$cartella/da_estrarre.p7m"
}

# The installed programs find their DLLs beside them: no WINEPATH here.
prova_installatore() {
  local installatore cartella log_finestra esito=0
  installatore="$(ls build-windows/zomirel-*.exe | head -1)"
  echo "Installatore: $installatore, $(du -h "$installatore" | cut -f1)"
  (
    export WINEPREFIX="$lavoro/installazione" WINEPATH=""
    prepara_wine
    cartella="$WINEPREFIX/drive_c/Program Files/ZoMirel"
    wine "$installatore" /S
    wineserver -w
    [ -f "$cartella/bin/zomirel.exe" ] || { echo "zomirel.exe non installato"; exit 1; }
    # The "Errore UI" trace names the functions from the symbol table (grep
    # reads all of it: under pipefail nm must not be cut off).
    x86_64-w64-mingw32-nm "$cartella/bin/zomirel.exe" | grep testo_errore_ui >/dev/null \
      || { echo "zomirel.exe installato senza tabella dei simboli"; exit 1; }

    crea_firmato "$lavoro" || { echo "file firmato di prova non creato"; exit 1; }
    wine "$cartella/bin/zomirel-estrai.exe" --out "$lavoro/estratti" "$lavoro/da_estrarre.p7m"
    [ -n "$(ls "$lavoro/estratti")" ] || { echo "l'estrazione installata non ha scritto nulla"; exit 1; }

    log_finestra="$WINEPREFIX/drive_c/users/$(id -un)/.zomirel.log"
    mkdir -p "$lavoro/cartella"
    cp "$lavoro/da_estrarre.p7m" "$lavoro/cartella/"
    con_schermo bash -c '
      wine "$1/bin/zomirel.exe" "$2" & programma=$!
      for _ in $(seq 60); do
        grep -qs "Avvio ZoMirel" "$3" && xwininfo -root -tree | grep -q "\"ZoMirel" && break
        sleep 1
      done
      sleep 2
      import -window root "$4"
      wineserver -k
      wait $programma || true
      grep -qs "Avvio ZoMirel" "$3"' finestra "$cartella" "$lavoro/cartella" "$log_finestra" \
      "$radice/build-windows/finestra_installata.png" || { echo "la finestra installata non si è avviata"; exit 1; }
    echo "Finestra installata: build-windows/finestra_installata.png"

    wine "$cartella/Uninstall.exe" /S
    wineserver -w
    # The uninstaller works from a copy of itself, which removes the
    # original last: on a busy machine that may come after the wait above.
    for _ in $(seq 60); do
      [ -e "$cartella/Uninstall.exe" ] || break
      sleep 1
    done
    if [ -n "$(find "$cartella" -mindepth 1 2>/dev/null)" ]; then
      echo "resta dopo la disinstallazione:"; find "$cartella" -mindepth 1; exit 1
    fi
    if grep -i 'zomirel' "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg"; then
      echo "chiavi di registro rimaste dopo la disinstallazione"; exit 1
    fi
    echo "Disinstallazione pulita"
  ) || esito=1
  return $esito
}

esito=0
passo "test sotto Wine" test_sotto_wine || esito=1
passo "test della finestra" test_finestra || esito=1
passo "confronto del corpus" confronta_corpus || esito=1
passo "installatore" prova_installatore || esito=1
[ "$esito" -eq 0 ] && echo "Prove Windows: tutte riuscite" || echo "Prove Windows: alcune fallite"
exit "$esito"
