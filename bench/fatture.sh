#!/usr/bin/env bash
# Time and memory of the invoices' extras: zomirel-estrai over 1,000 signed
# invoices, each with a PDF copy of 100 KiB and a ZIP of two text files
# attached, plain and with --allegati --report csv (attachments written and
# unpacked, the ledger read and written), on the same files, alternating.
#
# Usage: bench/fatture.sh [BUILD_DIR [REPETITIONS]]   (defaults: build, 5)
# BUILD_DIR should be configured with -DCMAKE_BUILD_TYPE=Release.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

build_dir="${1:-build}"
ripetizioni="${2:-5}"
n_fatture=1000

die() { echo "bench: $*" >&2; exit 1; }
if [ ! -x /usr/bin/time ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y -qq time >/dev/null || { $sudo apt-get update -qq && $sudo apt-get install -y -qq time >/dev/null; }
fi
[ -f "$build_dir/CMakeCache.txt" ] || die "$build_dir non è configurata"
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build_dir/CMakeCache.txt" ||
  echo "bench: attenzione: $build_dir non è una build Release, le cifre non sono rappresentative" >&2
cmake --build "$build_dir" --target genera_albero zomirel-estrai >/dev/null
estrai="$build_dir/cli/zomirel-estrai"

ws=$(mktemp -d /tmp/zomirel-bench-fatture.XXXXXX)
trap 'rm -rf "$ws"' EXIT
trap 'exit 130' INT TERM
echo "Generazione: $n_fatture fatture firmate con due allegati (PDF da 100 KiB, ZIP di due testi da 20 KiB) ..."
"$build_dir/bench/genera_albero" fatture "$ws/fatture" --file "$n_fatture"

c_semplice() { "$estrai" --out "$1" "$ws/fatture" >/dev/null; }
c_allegati() { "$estrai" --allegati --report csv --out "$1" "$ws/fatture" >/dev/null; }
contendenti=(semplice allegati)

misura() {  # contender, output file of "seconds KiB"
  rm -rf "$ws/uscita"
  sync
  /usr/bin/time -f '%e %M' -o "$2" bash -c "$(declare -f c_$1); estrai='$estrai' ws='$ws'; c_$1 '$ws/uscita'"
}

mediana() { tr ' ' '\n' | awk 'NF' | sort -g |
  awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A tempi memorie
for c in "${contendenti[@]}"; do misura "$c" "$ws/misura"; done  # warm-up
# The output of the last run is checked: every invoice's three files and its ledger line.
[ "$(find "$ws/uscita" -path '*- allegati/*' -type f | wc -l)" -eq $((3 * n_fatture)) ] ||
  die "gli allegati scritti non sono $((3 * n_fatture))"
[ "$(wc -l <"$ws/uscita/ZoMirel_fatture.csv")" -eq $((n_fatture + 1)) ] || die "il registro non ha $n_fatture righe"
for ((r = 1; r <= ripetizioni; r++)); do
  for c in "${contendenti[@]}"; do
    misura "$c" "$ws/misura"
    read -r secondi kib <"$ws/misura"
    tempi[$c]+="$secondi " memorie[$c]+="$kib "
  done
done

printf '%-40s %10s %10s\n' "zomirel-estrai su $n_fatture fatture" "secondi" "RSS MiB"
for c in "${contendenti[@]}"; do
  case $c in
    semplice) nome="estrazione semplice" ;;
    allegati) nome="--allegati --report csv" ;;
  esac
  printf '%-40s %10.2f %10.1f\n' "$nome" "$(mediana <<<"${tempi[$c]}")" \
    "$(awk -v k="$(mediana <<<"${memorie[$c]}")" 'BEGIN { print k / 1024 }')"
done
