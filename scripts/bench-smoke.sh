#!/usr/bin/env bash
# Builds the release preset in build-release/ (only the benchmarks and what they need) and runs
# every benchmark once for a few iterations, so that a benchmark that no longer builds or that
# crashes fails the run. Timings are printed, never checked.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
export CCACHE_BASEDIR="$PWD"
if ! scripts/configured-with-ninja.sh build-release; then
  cmake --preset release --fresh -DCOLDCELLS_TESTS=OFF >/dev/null
fi
benches=(bench_core bench_tween bench_physics bench_grid bench_render bench_draw bench_game bench_soak
  bench_start)
targets=()
for b in "${benches[@]}"; do targets+=(--target "$b"); done
cmake --build build-release -j "$jobs" "${targets[@]}"

# The render benchmark draws offscreen, with no display.
export SDL_VIDEODRIVER=offscreen
for b in "${benches[@]}"; do
  echo "== $b"
  if [ "$b" = bench_soak ] || [ "$b" = bench_start ]; then
    build-release/bin/"$b" 1  # one level, or one start of each kind: their numbers, no statistics
  else
    build-release/bin/"$b" --benchmark_min_time=0.01 --benchmark_color=false
  fi
done
