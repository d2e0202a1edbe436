#!/usr/bin/env bash
# Builds the tests with the address and undefined-behaviour sanitizers (the sanitize preset, in
# build-sanitize/) and runs them; CI runs it after ./test.
#   scripts/sanitize.sh [CTEST ARGS...]   e.g. -R '^engine\.' for the engine's tests only
# Line tables only (-g1 in the preset): enough for the reports' stack traces, and a fifth less
# disk than full debug information (the tree is still ~3.6 GB, most of it the sanitizers' own).
# Every leak and every report of either sanitizer fails its test; nothing is suppressed (what
# the GL driver keeps stays reachable, see engine/platform/desktop_platform.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
export CCACHE_BASEDIR="$PWD"
if ! scripts/configured-with-ninja.sh build-sanitize; then
  # The benchmarks measure nothing useful under the sanitizers.
  cmake --preset sanitize --fresh -DCOLDCELLS_BENCH=OFF >/dev/null
fi
cmake --build build-sanitize -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}"
ctest --preset sanitize --timeout 900 -j "$jobs" "$@"
