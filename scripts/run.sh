#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
if [ -x build/bin/flowdemo ]; then
  exec build/bin/flowdemo "$@"
fi
echo "The demo is not built yet." >&2
exit 1
