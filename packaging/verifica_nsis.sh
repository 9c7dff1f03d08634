#!/usr/bin/env bash
# Checks the Windows installer's script on this Linux machine. CPack makes
# an NSIS installer of the Linux build (meaningless as a product: the
# binaries are Linux ones), which has it write project.nsi and compile it
# with makensis; makensis is run on it once more with its full listing,
# where the registry operations appear as the installer performs them, and
# those are checked: the "Estrai con ZoMirel" verb with the path as the one
# argument for each signed-file extension and for folders, the file type
# and its extensions, Explorer told after both, every key and value of
# ZoMirel's own under Software\Classes taken away again by the uninstaller,
# and no shared key deleted whole.
# Usage: packaging/verifica_nsis.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/pacchetti.sh
installa_pacchetti nsis

bash scripts/setup.sh build
prova="$(mktemp -d)"
trap 'rm -rf "$prova"' EXIT
(cd build && cpack -G NSIS -B "$prova" >/dev/null)
ls "$prova"/zomirel-*.exe >/dev/null
script="$(ls "$prova"/_CPack_Packages/*/NSIS/project.nsi)"
(cd "$(dirname "$script")" && makensis -V4 project.nsi) > "$prova/elenco.txt"

# The listing of the uninstaller's section, and that of everything else.
awk '/^Section: "Uninstall"/ { dentro = 1 } { print > (dentro ? "'"$prova"'/cancella.txt" : "'"$prova"'/registra.txt") }
     dentro && /^SectionEnd/ { dentro = 0 }' "$prova/elenco.txt"

classi='SHCTX\Software\Classes'
comando='"$INSTDIR\bin\zomirel.exe" "%1"'
errori=0
manca() {
  grep -qxF -- "$2" "$prova/$1.txt" || { echo "manca in $1: $2"; errori=$((errori + 1)); }
}

for estensione in .p7m .m7m .tsd; do
  manca registra "WriteRegStr: $classi\\SystemFileAssociations\\$estensione\\shell\\ZoMirel\\=Estrai con ZoMirel"
  manca registra "WriteRegStr: $classi\\SystemFileAssociations\\$estensione\\shell\\ZoMirel\\command\\=$comando"
  manca registra "WriteRegStr: $classi\\$estensione\\OpenWithProgids\\ZoMirel.File="
  manca cancella "DeleteRegValue: $classi\\$estensione\\OpenWithProgids\\ZoMirel.File"
done
manca registra "WriteRegStr: $classi\\Directory\\shell\\ZoMirel\\=Estrai con ZoMirel"
manca registra "WriteRegStr: $classi\\Directory\\shell\\ZoMirel\\command\\=$comando"
manca registra "WriteRegStr: $classi\\ZoMirel.File\\shell\\open\\command\\=$comando"
manca registra 'WriteRegStr: '"$classi"'\ZoMirel.File\DefaultIcon\=$INSTDIR\share\zomirel\zomirel.ico'
for parte in registra cancella; do
  manca "$parte" "Plugin command: Call shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)"
done

# Each key of ZoMirel's own lies under one the uninstaller deletes.
cancellate="$(sed -n 's/^DeleteRegKey: //p' "$prova/cancella.txt")"
while IFS= read -r chiave; do
  trovata=0
  while IFS= read -r radice; do
    [[ -n "$radice" && "$chiave\\" == "$radice\\"* ]] && trovata=1
  done <<< "$cancellate"
  [ "$trovata" -eq 1 ] || { echo "non cancellata: $chiave"; errori=$((errori + 1)); }
done < <(sed -n 's/^WriteRegStr: \(SHCTX\\Software\\Classes\\.*\\ZoMirel[^\\]*\)\\.*/\1/p' "$prova/registra.txt" | sort -u)

# Shared keys (an extension's, Directory\shell) are never deleted whole:
# only those of ZoMirel's own are.
while IFS= read -r chiave; do
  echo "chiave condivisa cancellata: $chiave"
  errori=$((errori + 1))
done < <(sed -n 's/^DeleteRegKey: \(SHCTX\\Software\\Classes\\.*\)/\1/p' "$prova/cancella.txt" | grep -v '\\ZoMirel[^\\]*$')

[ "$errori" -eq 0 ] || { echo "$errori controlli dell'installatore Windows non riusciti"; exit 1; }
echo "Installatore Windows (NSIS): lo script compila, registro verificato"
