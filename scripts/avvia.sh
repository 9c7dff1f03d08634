#!/usr/bin/env bash
# Sets everything up and starts ZoMirel. Usage: scripts/avvia.sh [CARTELLA_O_FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh build
if [ -x build/ui/zomirel ]; then
  exec build/ui/zomirel "$@"
fi
if [ $# -eq 0 ]; then
  exec build/cli/zomirel-estrai --help
fi
exec build/cli/zomirel-estrai "$@"
