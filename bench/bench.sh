#!/usr/bin/env bash
# Speed and memory of the extraction engine against plain file-system tools,
# all measured in one run on the same file system with the same page-cache
# state: every contender runs once as warm-up, then the contenders alternate.
#
# Usage: bench/bench.sh [BUILD_DIR [REPETITIONS]]   (defaults: build, 5)
# BUILD_DIR should be configured with -DCMAKE_BUILD_TYPE=Release.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

build_dir="${1:-build}"
ripetizioni="${2:-5}"
n_file=10000
n_cartelle=100
kb=10
n_openssl=300          # the openssl loop runs on this many files, scaled to n_file
grande=$((1 << 30))    # bytes of the large envelope's document
annidata=$((200 << 20)) # bytes of the document signed many times over,
livelli=17             # in this many envelopes, each content in segments

die() { echo "bench: $*" >&2; exit 1; }

# GNU time gives the peak memory (max RSS) of a process.
if [ ! -x /usr/bin/time ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y -qq time >/dev/null || { $sudo apt-get update -qq && $sudo apt-get install -y -qq time >/dev/null; }
fi
command -v openssl >/dev/null || die "openssl non trovato"

[ -f "$build_dir/CMakeCache.txt" ] || die "$build_dir non è configurata (cmake -S . -B $build_dir -G Ninja -DCMAKE_BUILD_TYPE=Release)"
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build_dir/CMakeCache.txt" ||
  echo "bench: attenzione: $build_dir non è una build Release, le cifre non sono rappresentative" >&2
cmake --build "$build_dir" --target genera_albero misura_estrazione >/dev/null
genera="$build_dir/bench/genera_albero"
misura="$build_dir/bench/misura_estrazione"

# Tree, envelope and every output live on the same file system.
necessari_kib=$(( (3 * grande + 3 * annidata + 4 * n_file * kb * 1024 * 2) / 1024 ))
liberi_kib=$(df -Pk /tmp | awk 'NR == 2 { print $4 }')
[ "$liberi_kib" -ge "$necessari_kib" ] || die "spazio libero insufficiente in /tmp: $liberi_kib KiB, ne servono $necessari_kib"
ws=$(mktemp -d /tmp/zomirel-bench.XXXXXX)
trap 'rm -rf "$ws"' EXIT
trap 'exit 130' INT TERM

albero="$ws/albero"
# The same tree with a signer of its own for every file: certificates can no
# longer be decoded once and reused, as in a folder of many different signers.
albero_firmatari="$ws/albero_firmatari"
cartella_grande="$ws/grande"
busta_grande="$cartella_grande/grande.bin.p7m"
cartella_annidata="$ws/annidata"
busta_annidata="$cartella_annidata/annidata.bin.p7m"
echo "Generazione: due alberi di $n_file file firmati da ~$kb KiB in $n_cartelle cartelle (1 firmatario; uno per file), una busta DER da $grande byte, un documento da $annidata byte in $livelli buste ..."
"$genera" albero "$albero" --file "$n_file" --kb "$kb" --cartelle "$n_cartelle"
"$genera" albero "$albero_firmatari" --file "$n_file" --kb "$kb" --cartelle "$n_cartelle" --firmatari "$n_file"
mkdir "$cartella_grande"
"$genera" grande "$grande" "$busta_grande"
mkdir "$cartella_annidata"
"$genera" annidata "$annidata" "$livelli" "$busta_annidata"

# The openssl subset, spread over the folders; its input form is decided now,
# outside the timed loop.
lista_openssl="$ws/lista_openssl"
find "$albero" -type f | sort | awk -v passo=$((n_file / n_openssl)) -v n="$n_openssl" \
  '(NR - 1) % passo == 0 && c < n { print; c++ }' |
  while IFS= read -r f; do
    if [ "$(head -c 5 "$f")" = "-----" ]; then echo "PEM $f"; else echo "DER $f"; fi
  done >"$lista_openssl"
n_openssl=$(wc -l <"$lista_openssl")

# --- contenders ----------------------------------------------------------------
# Each takes a fresh output path and runs in the timed region; the engine
# runs leave their own timing of the call in $ws/interno.

c_cp_albero()  { cp -r "$albero" "$1"; }
c_estrai()     { "$misura" estrai "$albero" "$1" >"$ws/interno"; }
c_estrai_firmatari() { "$misura" estrai "$albero_firmatari" "$1" >"$ws/interno"; }
c_estrai_verifica() { "$misura" estrai "$albero" "$1" --verifica >"$ws/interno"; }
c_estrai_verifica_firmatari() { "$misura" estrai "$albero_firmatari" "$1" --verifica >"$ws/interno"; }
c_openssl()    {
  mkdir "$1"
  local i=0 forma f
  while read -r forma f; do
    openssl cms -verify -noverify -binary -inform "$forma" -in "$f" -out "$1/$i" 2>/dev/null </dev/null
    i=$((i + 1))
  done <"$lista_openssl"
}
c_find()       { find "$albero" -type f | wc -l >/dev/null; }
c_analizza()   { "$misura" analizza "$albero" >"$ws/interno"; }
c_cp_grande()  { mkdir "$1"; /usr/bin/time -f %M -o "$ws/rss" cp "$busta_grande" "$1/"; }
c_estrai_grande() { /usr/bin/time -f %M -o "$ws/rss" "$misura" estrai "$cartella_grande" "$1" >"$ws/interno"; }
c_estrai_annidata() { /usr/bin/time -f %M -o "$ws/rss" "$misura" estrai "$cartella_annidata" "$1" >"$ws/interno"; }

# --- timing ----------------------------------------------------------------------

declare -A tempi interni rss   # contender -> space-separated samples

esegui() {  # contender, records its samples
  local nome=$1 uscita="$ws/uscita" inizio fine
  rm -rf "$uscita" "$ws/interno" "$ws/rss"
  sync
  inizio=$EPOCHREALTIME
  "c_$nome" "$uscita" || die "$nome non riuscito (codice $?)"
  fine=$EPOCHREALTIME
  tempi[$nome]+="$(awk -v a="$inizio" -v b="$fine" 'BEGIN { printf "%.6f", b - a }') "
  if [ -s "$ws/interno" ]; then
    interni[$nome]+="$(sed -n 's/^secondi=\([0-9.]*\).*/\1/p' "$ws/interno") "
  fi
  if [ -s "$ws/rss" ]; then rss[$nome]+="$(cat "$ws/rss") "; fi
  rm -rf "$uscita"
}

confronta() {  # contenders: one warm-up each, then alternate
  local nome r
  for nome in "$@"; do
    esegui "$nome"
    tempi[$nome]=""; interni[$nome]=""; rss[$nome]=""
  done
  for ((r = 1; r <= ripetizioni; r++)); do
    for nome in "$@"; do esegui "$nome"; done
  done
}

mediana() { tr ' ' '\n' | awk 'NF' | sort -g |
  awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One extraction of each input checked for completeness, and a few documents
# against openssl's, so that the timings below are of real extractions and
# not of error rows.
verifica_estrazione() {
  local riga a forma f
  for a in "$albero" "$albero_firmatari"; do
    riga=$("$misura" estrai "$a" "$ws/verifica") || die "l'estrazione non è riuscita: $riga"
    case "$riga" in
      *"totale=$n_file estratti=$n_file "*) ;;
      *) die "estrazione incompleta: $riga" ;;
    esac
    if [ "$a" = "$albero" ]; then
      while read -r forma f; do
        openssl cms -verify -noverify -binary -inform "$forma" -in "$f" -out "$ws/atteso" 2>/dev/null </dev/null
        f="${f#"$albero"/}"
        cmp -s "$ws/atteso" "$ws/verifica/${f%.p7m}" || die "documento diverso da quello di openssl: $f"
      done < <(grep -m 2 '^DER ' "$lista_openssl"; grep -m 2 '^PEM ' "$lista_openssl")
    fi
    rm -rf "$ws/verifica" "$ws/atteso"
  done
  # With the check every signature is found intact, so the timing is of real checks.
  riga=$("$misura" estrai "$albero" "$ws/verifica" --verifica) || die "l'estrazione con verifica non è riuscita: $riga"
  case "$riga" in
    *" integre=$n_file") ;;
    *) die "firme non tutte integre: $riga" ;;
  esac
  rm -rf "$ws/verifica"
  riga=$("$misura" estrai "$cartella_grande" "$ws/verifica") || die "la busta grande non è estratta: $riga"
  [ "$(stat -c %s "$ws/verifica/grande.bin")" -eq "$grande" ] || die "documento grande di dimensione errata"
  rm -rf "$ws/verifica"
  riga=$("$misura" estrai "$cartella_annidata" "$ws/verifica") || die "il documento annidato non è estratto: $riga"
  [ "$(stat -c %s "$ws/verifica/annidata.bin")" -eq "$annidata" ] || die "documento annidato di dimensione errata"
  rm -rf "$ws/verifica"
}

echo "Verifica dell'estrazione ..."
verifica_estrazione
echo "Misure: $ripetizioni ripetizioni alternate dopo un giro di riscaldamento ..."
confronta cp_albero estrai estrai_verifica estrai_firmatari estrai_verifica_firmatari openssl
confronta find analizza
confronta cp_grande estrai_grande
confronta estrai_annidata

# --- table -------------------------------------------------------------------------

m() { mediana <<<"${tempi[$1]}"; }
mi() { mediana <<<"${interni[$1]}"; }
rapporto() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

t_cp=$(m cp_albero); t_estrai=$(m estrai); ti_estrai=$(mi estrai)
t_firmatari=$(m estrai_firmatari); ti_firmatari=$(mi estrai_firmatari)
t_verifica=$(m estrai_verifica); ti_verifica=$(mi estrai_verifica)
t_verifica_firmatari=$(m estrai_verifica_firmatari); ti_verifica_firmatari=$(mi estrai_verifica_firmatari)
t_openssl_sub=$(m openssl)
t_openssl=$(awk -v t="$t_openssl_sub" -v a="$n_openssl" -v b="$n_file" 'BEGIN { printf "%.6f", t * b / a }')
t_find=$(m find); t_analizza=$(m analizza); ti_analizza=$(mi analizza)
t_cp_grande=$(m cp_grande); t_grande=$(m estrai_grande); ti_grande=$(mi estrai_grande)
rss_cp_mib=$(awk -v k="$(mediana <<<"${rss[cp_grande]}")" 'BEGIN { printf "%.1f", k / 1024 }')
rss_grande_mib=$(awk -v k="$(mediana <<<"${rss[estrai_grande]}")" 'BEGIN { printf "%.1f", k / 1024 }')
file_mib=$(awk -v b="$(stat -c %s "$busta_grande")" 'BEGIN { printf "%.1f", b / 1048576 }')
t_annidata=$(m estrai_annidata)
rss_annidata_mib=$(awk -v k="$(mediana <<<"${rss[estrai_annidata]}")" 'BEGIN { printf "%.1f", k / 1024 }')
documento_annidato_mib=$(awk -v b="$annidata" 'BEGIN { printf "%.1f", b / 1048576 }')

echo
echo "Mediane di $ripetizioni esecuzioni (secondi). 'processo' = tempo del processo"
echo "misurato dallo script; 'chiamata' = tempo della sola chiamata al motore."
echo
printf '%-44s %12s %12s\n' "misura" "processo" "chiamata"
printf '%-44s %12.3f\n' "cp -r albero ($n_file file)" "$t_cp"
printf '%-44s %12.3f %12.3f\n' "elabora_cartella albero (1 firmatario)" "$t_estrai" "$ti_estrai"
printf '%-44s %12.3f %12.3f\n' "elabora_cartella albero ($n_file firmatari)" "$t_firmatari" "$ti_firmatari"
printf '%-44s %12.3f %12.3f\n' "elabora_cartella albero, con verifica" "$t_verifica" "$ti_verifica"
printf '%-44s %12.3f %12.3f\n' "elabora_cartella verifica, $n_file firmatari" "$t_verifica_firmatari" "$ti_verifica_firmatari"
printf '%-44s %12.3f\n' "openssl cms, $n_openssl file" "$t_openssl_sub"
printf '%-44s %12.3f\n' "openssl cms, riportato a $n_file file" "$t_openssl"
printf '%-44s %12.3f\n' "find albero -type f | wc -l" "$t_find"
printf '%-44s %12.3f %12.3f\n' "analizza_cartella albero" "$t_analizza" "$ti_analizza"
printf '%-44s %12.3f\n' "cp busta da $file_mib MiB" "$t_cp_grande"
printf '%-44s %12.3f %12.3f\n' "elabora_cartella busta da $file_mib MiB" "$t_grande" "$ti_grande"
printf '%-44s %12.3f\n' "elabora_cartella $livelli buste a segmenti" "$t_annidata"
echo
printf '%-44s %12s %12s %12s\n' "rapporto" "processo" "chiamata" "obiettivo"
printf '%-44s %12s %12s %12s\n' "estrazione / cp -r" "$(rapporto "$t_estrai" "$t_cp")" "$(rapporto "$ti_estrai" "$t_cp")" "<= 1.5"
printf '%-44s %12s %12s %12s\n' "estrazione, $n_file firmatari / cp -r" "$(rapporto "$t_firmatari" "$t_cp")" "$(rapporto "$ti_firmatari" "$t_cp")" "-"
printf '%-44s %12s %12s %12s\n' "ciclo openssl / estrazione" "$(rapporto "$t_openssl" "$t_estrai")" "$(rapporto "$t_openssl" "$ti_estrai")" ">= 30"
printf '%-44s %12s %12s %12s\n' "con verifica / senza" "$(rapporto "$t_verifica" "$t_estrai")" "$(rapporto "$ti_verifica" "$ti_estrai")" "-"
printf '%-44s %12s %12s %12s\n' "con verifica / senza, $n_file firmatari" "$(rapporto "$t_verifica_firmatari" "$t_firmatari")" "$(rapporto "$ti_verifica_firmatari" "$ti_firmatari")" "-"
printf '%-44s %12s %12s %12s\n' "ciclo openssl / estrazione con verifica" "$(rapporto "$t_openssl" "$t_verifica")" "$(rapporto "$t_openssl" "$ti_verifica")" "-"
printf '%-44s %12s %12s %12s\n' "analisi / find | wc" "$(rapporto "$t_analizza" "$t_find")" "$(rapporto "$ti_analizza" "$t_find")" "<= 1.5"
printf '%-44s %12s %12s %12s\n' "busta grande / cp" "$(rapporto "$t_grande" "$t_cp_grande")" "$(rapporto "$ti_grande" "$t_cp_grande")" "<= 1.2"
echo
printf 'RSS massimo: estrazione della busta %s MiB, cp %s MiB, file %s MiB (RSS / file = %s; obiettivo <= ~1)\n' \
  "$rss_grande_mib" "$rss_cp_mib" "$file_mib" "$(rapporto "$rss_grande_mib" "$file_mib")"
printf 'RSS massimo: documento da %s MiB in %s buste a segmenti %s MiB (RSS / documento = %s; obiettivo <= ~3)\n' \
  "$documento_annidato_mib" "$livelli" "$rss_annidata_mib" "$(rapporto "$rss_annidata_mib" "$documento_annidato_mib")"
