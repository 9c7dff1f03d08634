#!/usr/bin/env bash
# Builds the Debian package and checks it: lintian finds no error, the
# desktop entry and the AppStream file validate, and the package unpacked
# into a folder of its own runs from there (the command-line tools extract
# and render, the window starts and finds its data files). It checks a plain
# `cmake --install` into a temporary prefix the same way.
# Usage: packaging/crea_pacchetto.sh [OUTPUT_DIR]   (default: build-pacchetto)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/pacchetti.sh
installa_pacchetti lintian desktop-file-utils appstream dpkg-dev file xdg-utils openssl

# The window's test driver comes from the ordinary build.
bash scripts/setup.sh build
pilota="$PWD/build/tests/eseguibili/libpilota_finestra.so"

uscita="${1:-build-pacchetto}"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$uscita" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DZOMIREL_BUILD_TESTS=OFF -DZOMIREL_RISORSE_DAI_SORGENTI=OFF \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$uscita"
(cd "$uscita" && cpack -G DEB >/dev/null)
pacchetto="$(ls "$uscita"/zomirel_*.deb)"
echo "Pacchetto: $pacchetto"

lintian --fail-on error "$pacchetto"
desktop-file-validate packaging/linux/it.zomirel.ZoMirel.desktop
appstreamcli validate --no-net packaging/linux/it.zomirel.ZoMirel.metainfo.xml

prova="$(mktemp -d)"
trap 'rm -rf "$prova"' EXIT

# A document signed with a throw-away key, and an invoice, to run the tools on.
printf 'documento di prova\n' > "$prova/contratto.txt"
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=Prova -days 30 \
  -keyout "$prova/chiave.pem" -out "$prova/certificato.pem" 2>/dev/null
openssl cms -sign -binary -nodetach -outform DER -in "$prova/contratto.txt" \
  -signer "$prova/certificato.pem" -inkey "$prova/chiave.pem" -out "$prova/contratto.txt.p7m"
cat > "$prova/fattura.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<p:FatturaElettronica versione="FPR12" xmlns:p="http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2">
  <FatturaElettronicaHeader><CedentePrestatore><DatiAnagrafici><Anagrafica>
    <Denominazione>Cedente di prova</Denominazione>
  </Anagrafica></DatiAnagrafici></CedentePrestatore></FatturaElettronicaHeader>
</p:FatturaElettronica>
XML

# Runs the three programs found under the prefix `radice`.
controlla_albero() {
  local radice="$1" nome="$2"
  echo "== $nome"
  "$radice/bin/zomirel-estrai" --out "$prova/$nome-estratti" "$prova/contratto.txt.p7m" >/dev/null
  cmp "$prova/contratto.txt" "$prova/$nome-estratti/contratto.txt"
  "$radice/bin/zomirel-anteprima" "$prova/fattura.xml" "$prova/$nome.html" >/dev/null
  grep -q 'Cedente di prova' "$prova/$nome.html"
  local casa="$prova/$nome-casa"
  mkdir -p "$casa"
  printf '{"eula_accepted": true, "versione_vista": "1.6.4"}' > "$casa/.zomirel.json"
  HOME="$casa" XDG_RUNTIME_DIR="$casa" QT_QPA_PLATFORM=offscreen \
    https_proxy=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 no_proxy= NO_PROXY= \
    LD_PRELOAD="$pilota" ZOMIREL_PILOTA_RISORSE="$prova/$nome-risorse" \
    timeout 60 "$radice/bin/zomirel" >/dev/null 2>&1
  [ "$(cat "$prova/$nome-risorse")" = ok ] || { echo "finestra: $(cat "$prova/$nome-risorse")"; return 1; }
  echo "estrazione, anteprima e finestra: ok"
}

dpkg -x "$pacchetto" "$prova/pacchetto"
controlla_albero "$prova/pacchetto/usr" pacchetto

DESTDIR="$prova/installato" cmake --install "$uscita" >/dev/null
for file in bin/zomirel bin/zomirel-estrai bin/zomirel-anteprima share/zomirel/Kalam-Bold.ttf \
    share/zomirel/Kalam-OFL.txt share/zomirel/fattura_stile.xsl share/doc/zomirel/copyright \
    share/applications/it.zomirel.ZoMirel.desktop share/mime/packages/zomirel.xml \
    share/metainfo/it.zomirel.ZoMirel.metainfo.xml share/man/man1/zomirel-estrai.1.gz \
    share/icons/hicolor/16x16/apps/it.zomirel.ZoMirel.png share/icons/hicolor/256x256/apps/it.zomirel.ZoMirel.png; do
  [ -f "$prova/installato/usr/$file" ] || { echo "manca $file"; exit 1; }
done
controlla_albero "$prova/installato/usr" installato
echo "Pacchetto verificato: $pacchetto"
