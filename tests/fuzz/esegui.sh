#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each for a given
# time after replaying its regression inputs. Exits non-zero on any finding.
#
# Usage: tests/fuzz/esegui.sh SECONDI [CARTELLA_CORPUS|-] [TARGET...]
#   SECONDI          fuzzing time of each target
#   CARTELLA_CORPUS  real signed files, read in place as extra seeds ("-": none)
#   TARGET           some of the targets only (default: all)
# Environment:
#   FUZZ_PARALLELI=N  targets run at once (default 1)
#   FUZZ_LAVORO=DIR   keep corpora, logs and findings in DIR (default: a
#                     temporary folder, removed at the end unless something was found)
#   FUZZ_CONTINUA=1   go on after a finding (libFuzzer's fork mode), for long campaigns
#   FUZZ_BUILD=DIR    build folder (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/../.."
radice="$(pwd)"

BERSAGLI=(estrai_contenuto estrai_info_firma verifica_firme forse_base64 mime posta ber preferenze versione anteprima fattura)

# Dictionaries of each target, joined into one file when there are several.
declare -A DIZIONARI=(
  [estrai_contenuto]="der mime" [estrai_info_firma]="der" [verifica_firme]="der mime" [forse_base64]="der" [mime]="mime der"
  [posta]="mime xml"
  [ber]="der" [preferenze]="json" [versione]="json" [anteprima]="xml" [fattura]="xml"
)

# An input of N bytes (N <= MAX_LEN) may make no single allocation of
# MALLOC_MB or more; the targets check the engine's whole heap growth too.
MAX_LEN=65536
MALLOC_MB=64
RSS_MB=2048
TIMEOUT_S=10

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  sed -n '5,16p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
secondi="$1"
corpus="${2:--}"
shift $(( $# >= 2 ? 2 : 1 ))
scelti=("$@")
[ ${#scelti[@]} -gt 0 ] || scelti=("${BERSAGLI[@]}")
if [ "$corpus" != "-" ]; then
  corpus="$(cd "$corpus" && pwd)"
fi

cxx=""
for candidato in clang++-14 clang++; do
  if command -v "$candidato" >/dev/null; then cxx="$candidato"; break; fi
done
if [ -z "$cxx" ]; then
  echo "esegui.sh: clang non trovato (pacchetti clang-14 e libclang-rt-14-dev)" >&2
  exit 2
fi
cc="${cxx/clang++/clang}"

build="${FUZZ_BUILD:-build-fuzz}"
echo "Compilazione dei bersagli di fuzzing in $build ($cxx)"
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOMIREL_FUZZ=ON -DZOMIREL_BUILD_GUI=OFF -DZOMIREL_BUILD_TESTS=OFF >/dev/null
if ! uscita="$(cmake --build "$build" -j 4 2>&1)"; then
  echo "$uscita" >&2
  exit 1
fi
binari="$radice/$build/tests/fuzz"

if [ -n "${FUZZ_LAVORO:-}" ]; then
  mkdir -p "$FUZZ_LAVORO"
  lavoro="$(cd "$FUZZ_LAVORO" && pwd)"
  temporaneo=0
else
  base=/tmp
  [ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm  # the preferences target saves with fsync
  lavoro="$(mktemp -d "$base/zomirel-fuzz.XXXXXX")"
  temporaneo=1
fi
mkdir -p "$lavoro"/{corpus,reperti,log,tmp,dizionari}
rm -rf "$lavoro/semi"
"$binari/genera_semi" "$lavoro/semi"

export TMPDIR="$lavoro/tmp"
export G_SLICE=always-malloc
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

opzioni_comuni=(-max_len="$MAX_LEN" -malloc_limit_mb="$MALLOC_MB" -rss_limit_mb="$RSS_MB" -timeout="$TIMEOUT_S")

dizionario() {
  local file="$lavoro/dizionari/$1.dict"
  : >"$file"
  for d in ${DIZIONARI[$1]}; do cat "tests/fuzz/dizionari/$d.dict" >>"$file"; done
  echo "$file"
}

# Replays the regression inputs, then fuzzes. Writes the outcome to log/<target>.esito.
esegui_bersaglio() {
  local t="$1" log="$lavoro/log/$1.log" reperti="$lavoro/reperti/$1/"
  local regressioni="tests/fuzz/regressions/$t" esito=0 falliti=0 semi_extra=()
  mkdir -p "$reperti" "$lavoro/corpus/$t"
  : >"$log"
  if [ -d "$regressioni" ]; then
    for input in "$regressioni"/*; do
      [ -f "$input" ] || continue
      if ! "$binari/fuzz_$t" "${opzioni_comuni[@]}" -artifact_prefix="$TMPDIR/" "$input" >>"$log" 2>&1; then
        echo "REGRESSIONE FALLITA: $input" >>"$log"
        falliti=$((falliti + 1))
      fi
    done
    # Inputs that still fail would stop the fuzzing at once: they seed it once fixed.
    [ "$falliti" -gt 0 ] || semi_extra+=("$radice/$regressioni")
  fi
  [ "$corpus" = "-" ] || semi_extra+=("$corpus")
  local modo=()
  [ "${FUZZ_CONTINUA:-0}" = 1 ] && modo=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
  local inizio=$SECONDS
  "$binari/fuzz_$t" "${opzioni_comuni[@]}" "${modo[@]}" -max_total_time="$secondi" -print_final_stats=1 \
    -artifact_prefix="$reperti" -dict="$(dizionario "$t")" \
    "$lavoro/corpus/$t" "$lavoro/semi/$t" "${semi_extra[@]}" >>"$log" 2>&1 || esito=1
  echo "$esito $((SECONDS - inizio)) $falliti" >"$lavoro/log/$t.esito"
}

paralleli="${FUZZ_PARALLELI:-1}"
for t in "${scelti[@]}"; do
  if [ ! -x "$binari/fuzz_$t" ]; then
    echo "esegui.sh: bersaglio sconosciuto: $t" >&2
    exit 2
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$paralleli" ]; do wait -n || true; done
  echo "Fuzzing di $t per $secondi s"
  esegui_bersaglio "$t" &
done
wait

# One line per target from libFuzzer's last status line and final stats.
trovati=0
printf '\n%-18s %12s %8s %6s %6s %7s %7s %8s %11s\n' bersaglio esecuzioni exec/s tempo cov ft corpus reperti regressioni
for t in "${scelti[@]}"; do
  log="$lavoro/log/$t.log"
  read -r esito tempo falliti <"$lavoro/log/$t.esito"
  ultima="$(grep -E '^#[0-9]+.* cov: ' "$log" | tail -n 1 || true)"
  esecuzioni="$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$ultima")"
  cov="$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$ultima")"
  ft="$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$ultima")"
  corp="$(sed -nE 's/.* corp: ([0-9]+).*/\1/p' <<<"$ultima")"
  velocita=$(( ${esecuzioni:-0} / (tempo > 0 ? tempo : 1) ))  # the average: fork mode shows the last job's
  reperti="$(find "$lavoro/reperti/$t" -type f | wc -l)"
  if [ "$esito" != 0 ] || [ "$reperti" -gt 0 ] || [ "$falliti" -gt 0 ]; then
    trovati=1
    [ "$esito" = 0 ] || [ "$reperti" -gt 0 ] || reperti="!"
  fi
  printf '%-18s %12s %8s %5ss %6s %7s %7s %8s %11s\n' "$t" "${esecuzioni:-?}" "$velocita" "$tempo" \
    "${cov:-?}" "${ft:-?}" "${corp:-?}" "$reperti" "$falliti"
  grep -h '^picco_memoria' "$log" | tail -n 1 | sed "s/^/  $t: /" || true
  grep -h '^REGRESSIONE FALLITA' "$log" | sed "s/^/  /" || true
done

if [ "$trovati" = 1 ]; then
  echo
  echo "Fuzzing: trovati problemi; registri e input in $lavoro (log/, reperti/)"
  exit 1
fi
[ "$temporaneo" = 0 ] || rm -rf "$lavoro"
echo "Fuzzing: nessun problema"
