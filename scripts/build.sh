#!/usr/bin/env bash
# Configures (once) and builds the debug tree in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f build/CMakeCache.txt ]; then
  cmake --preset debug >/dev/null
fi
cmake --build build -j "$jobs"
