#!/usr/bin/env bash
# Sets everything up and starts ZoMirel. Usage: scripts/avvia.sh [CARTELLA_O_FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh build
exec build/ui/zomirel "$@"
