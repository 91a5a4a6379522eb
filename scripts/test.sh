#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite: first the normal build, then under
# AddressSanitizer and UndefinedBehaviorSanitizer (skip the second with FM_NO_SANITIZE=1).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=${FM_JOBS:-$(nproc)}
# The presenter's test wants an X display: without one, a private virtual X server serves the run when Xvfb is
# installed (everything else runs headless either way).
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  for n in $(seq 90 189); do
    [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ] || break
  done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${n}" ] && break; sleep 0.1; done
  [ -e "/tmp/.X11-unix/X${n}" ] && export DISPLAY=":$n"
fi
scripts/build.sh build
(cd build && ctest --output-on-failure --parallel "$jobs" --timeout 300)
if [ "${FM_NO_SANITIZE:-0}" != "1" ]; then
  scripts/build.sh build-asan -DFM_SANITIZE=ON -DFM_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure --parallel "$jobs" --timeout 600)
fi
