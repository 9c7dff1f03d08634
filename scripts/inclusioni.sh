#!/usr/bin/env bash
# Checks that each folder includes only the project's headers its libraries
# may use (ARCHITECTURE.md, "Floors"), and that the toolkit stays out of the
# folders that link no Qt. Prints each include that breaks a rule, as
# FILE:LINE, and exits with 1 when there is one.
# Usage: scripts/inclusioni.sh
set -uo pipefail
cd "$(dirname "$0")/.."

# The folder (the longest that matches wins), then what its files may
# include: a folder ending in "/", one header, or "engine/*.h" for the
# engine's headers that need none of its object code (no .cpp of their own,
# and including only such headers), which a library that does not link the
# engine can still use. "qt" lets the folder include the toolkit. The
# window's rooms include only those before them in the list.
REGOLE=(
  "engine/              engine/"
  "services/            services/ engine/*.h engine/scrittura_file.h engine/piattaforma.h"
  "services/utf8        services/utf8.h"
  "services/forma_      services/utf8.h services/forma_leggibile.h"
  "services/indirizzo   services/ engine/*.h qt"
  "services/notifica_   services/ engine/*.h qt"
  "reports/             reports/ engine/ services/utf8.h services/forma_leggibile.h"
  "cli/                 cli/ engine/ reports/ services/"
  "ui/                  ui/ engine/ reports/ services/ qt"
  "ui/contenuti/        ui/contenuti/ engine/*.h"
  "ui/aspetto/          ui/contenuti/ ui/aspetto/ engine/ reports/ services/ qt"
  "ui/widget/           ui/contenuti/ ui/aspetto/ ui/widget/ engine/ reports/ services/ qt"
  "ui/dialoghi/         ui/contenuti/ ui/aspetto/ ui/widget/ ui/dialoghi/ engine/ reports/ services/ qt"
  "ui/finestra/         ui/ engine/ reports/ services/ qt"
  "bench/               bench/ tests/support/ engine/ reports/ services/ ui/ qt"
  "tests/               tests/ engine/ reports/ services/ ui/ cli/ qt"
)

regola_di() {
  local file="$1" migliore="" regola
  for regola in "${REGOLE[@]}"; do
    read -r cartella _ <<<"$regola"
    [[ "$file" == "$cartella"* && ${#cartella} -gt ${#migliore} ]] && migliore="$cartella"
  done
  for regola in "${REGOLE[@]}"; do
    read -r cartella ammessi <<<"$regola"
    [ "$cartella" = "$migliore" ] && echo "$ammessi" && return
  done
}

# An engine header that needs no object code: neither NAME.cpp nor
# NAME_<system>.cpp, and every project header it includes is such a header.
solo_intestazione() {
  local h="$1" radice="${1%.h}" incluso
  if compgen -G "$radice.cpp" >/dev/null || compgen -G "${radice}_*.cpp" >/dev/null; then
    return 1
  fi
  for incluso in $(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"(engine\/[^"]+)".*/\1/p' "$h"); do
    solo_intestazione "$incluso" || return 1
  done
}

ammesso() {
  local incluso="$1" voce voci
  read -ra voci <<<"$2"
  for voce in "${voci[@]}"; do
    case "$voce" in
      engine/\*.h) [[ "$incluso" == engine/*.h ]] && solo_intestazione "$incluso" && return 0 ;;
      */) [[ "$incluso" == "$voce"* ]] && return 0 ;;
      *) [ "$incluso" = "$voce" ] && return 0 ;;
    esac
  done
  return 1
}

# The C and C++ files of the tree: git's list (new files too), or, outside
# a clone, those under the program's folders.
sorgenti() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard '*.c' '*.cpp' '*.h'
  else
    find engine reports services ui cli bench tests -name '*.c' -o -name '*.cpp' -o -name '*.h'
  fi
}

errori=0
while IFS= read -r file; do
  ammessi="$(regola_di "$file")"
  [ -n "$ammessi" ] || continue
  # Headers named without a folder are the target's own (a moc file, the
  # handle types of engine/<system>/): they cross no floor.
  while IFS=: read -r riga incluso; do
    if [[ "$incluso" == \<Q* ]]; then
      [[ " $ammessi " == *" qt "* ]] && continue
    elif [[ "$incluso" != */* ]] || ammesso "$incluso" "$ammessi"; then
      continue
    fi
    echo "$file:$riga: $incluso"
    errori=1
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]+("[^"]+"|<Q[^>]*>)' "$file" |
           sed -E 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]+("([^"]+)"|(<Q[^>]*>)).*/\1:\3\4/')
done < <(sorgenti)

if [ "$errori" -ne 0 ]; then
  echo "inclusioni: le righe sopra includono ciò che la loro cartella non può usare (ARCHITECTURE.md)"
  exit 1
fi
echo "inclusioni: ogni cartella include solo ciò che può usare"
