#!/usr/bin/env bash
# Checks the layout of the C and C++ lines that a change touches against
# .clang-format, and prints the corrections as a diff. Lines the change does
# not touch are not looked at. Exit status: 0 when every touched line is laid
# out right (or nothing was touched), 1 when some are not, 2 on an error.
# Usage: scripts/formato.sh [BASE]
#   BASE: the commit the change starts from. Without it, the merge base with
#   origin/main or main when HEAD is on another branch, otherwise HEAD~1 (on
#   main itself the change is its last commit; for a merge, HEAD~1 is main
#   before it, so everything the merge brought in is checked).
# The working tree is compared, uncommitted edits included.
# To apply the corrections instead: git clang-format --style file BASE
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/pacchetti.sh
installa_pacchetti clang-format

base_predefinita() {
  local ramo comune
  for ramo in origin/main main; do
    git rev-parse --verify -q "$ramo^{commit}" >/dev/null || continue
    comune="$(git merge-base HEAD "$ramo")" || continue
    if [ "$comune" != "$(git rev-parse HEAD)" ]; then
      echo "$comune"
      return
    fi
  done
  git rev-parse --verify -q 'HEAD~1^{commit}' || true
}

if [ $# -gt 0 ]; then
  base="$(git rev-parse --verify -q "$1^{commit}")" || { echo "formato: commit sconosciuto: $1"; exit 2; }
else
  base="$(base_predefinita)"
  if [ -z "$base" ]; then
    echo "formato: nessun commit prima di HEAD con cui confrontare: controllo saltato"
    exit 0
  fi
fi

# git-clang-format 14 skips files whose names hold a space; the program's
# files have none, and a change that brings one is refused here.
if git diff --name-only --diff-filter=ACMR "$base" -- '*.c' '*.cpp' '*.h' | grep ' '; then
  echo "formato: i file sopra hanno uno spazio nel nome e non si possono controllare: rinominarli"
  exit 1
fi

# git-clang-format 14 exits with 0 whether or not it has corrections: they
# are told apart by the diff it prints.
# The stand-ins for the Windows libraries keep the layout of the sources
# they stand in for: their text is also the key of the libraries' cache.
mapfile -t file_controllati < <(git diff --name-only --diff-filter=ACMR "$base" -- '*.c' '*.cpp' '*.h' \
  ':!scripts/windows/sostituti/')
if [ ${#file_controllati[@]} -eq 0 ]; then
  echo "formato: nessuna riga C o C++ cambiata da $(git rev-parse --short "$base")"
  exit 0
fi
correzioni="$(git clang-format --binary clang-format --style file --extensions c,cpp,h --diff "$base" -- \
  "${file_controllati[@]}")" || {
  printf '%s\n' "$correzioni"
  exit 2
}
if grep -q '^diff --git ' <<<"$correzioni"; then
  printf '%s\n' "$correzioni"
  echo "formato: righe da sistemare (sopra, come diff); per applicarle: git clang-format --style file $(git rev-parse --short "$base")"
  exit 1
fi
echo "formato: le righe cambiate da $(git rev-parse --short "$base") seguono .clang-format"
