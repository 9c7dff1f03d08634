#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: the include rules of the
# folders, the normal build, then every test but the window's again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then a short fuzzing pass.
# Usage: scripts/test.sh [CORPUS_DIR]   (the folder of real signed files, optional)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
  ZOMIREL_CORPUS="$(cd "$1" && pwd)"
  export ZOMIREL_CORPUS
fi
jobs="$(nproc)"

bash scripts/inclusioni.sh

bash scripts/setup.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

bash scripts/setup.sh build-asan -DZOMIREL_SANITIZE=ON -DZOMIREL_BUILD_GUI=OFF -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# A short fuzzing pass (about 60 s); the long campaign is in tests/fuzz/README.md.
if command -v clang++-14 >/dev/null || command -v clang++ >/dev/null; then
  bash tests/fuzz/esegui.sh 7 "${ZOMIREL_CORPUS:--}"
else
  echo "clang non disponibile: fuzzing saltato"
fi
