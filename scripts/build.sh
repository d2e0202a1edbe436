#!/usr/bin/env bash
# Configures (once) and builds the debug tree in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
# Paths relative to the checkout, so another checkout of the same sources hits the cache.
export CCACHE_BASEDIR="$PWD"
if [ ! -f build/CMakeCache.txt ]; then
  cmake --preset debug >/dev/null
fi
cmake --build build -j "$jobs"
