#!/usr/bin/env bash
# Configures (once) and builds the debug tree in build/: everything, or the targets named as
# arguments (./run builds only the game).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
# Paths relative to the checkout, so another checkout of the same sources hits the cache.
export CCACHE_BASEDIR="$PWD"
if ! scripts/configured-with-ninja.sh build; then
  cmake --preset debug --fresh >/dev/null
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j "$jobs" "${targets[@]}"
