#!/usr/bin/env bash
# Installs what is missing, builds what the monitor needs, and runs it: build/bin/pulsara $PULSARA_ARGS
# (PULSARA_ARGS="--seconds 30" make run).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --parallel "${FM_JOBS:-$(nproc)}" --target pulsara_run
read -r -a args <<< "${PULSARA_ARGS:-}"
exec build/bin/pulsara "${args[@]}" "$@"
