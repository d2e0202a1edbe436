#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour sanitizers) in build-fuzz/
# and runs them on seed corpora taken from content/ and tests/.
#   scripts/fuzz.sh TARGET SECONDS   fuzz one target (content, level, settings, control) that long
#   scripts/fuzz.sh --smoke [RUNS]   every target for a fixed number of runs (default 2000), as
#                                    ./test does: deterministic (fixed seed) and short
# Findings are written to build-fuzz/findings/TARGET/; new inputs of a timed run are kept in
# build-fuzz/corpus/TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."
TARGETS=(content level settings control)

usage() {
  sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

mode=""
target=""
seconds=""
runs=2000
case "${1:-}" in
  --smoke)
    mode=smoke
    runs="${2:-2000}"
    ;;
  content | level | settings | control)
    mode=timed
    target="$1"
    seconds="${2:-}"
    ;;
  *) usage ;;
esac
if ! [[ "$runs" =~ ^[0-9]+$ ]]; then usage; fi
if [ "$mode" = timed ] && ! [[ "$seconds" =~ ^[0-9]+$ ]]; then usage; fi

jobs=$(nproc 2>/dev/null || echo 2)
export CCACHE_BASEDIR="$PWD"
if ! scripts/configured-with-ninja.sh build-fuzz; then
  # Built for a short build more than for speed: -O1 without debug information (reports still
  # name functions), one unity source per library. Assertions stay on.
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz --fresh -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_CXX_FLAGS="-O1 -g0" -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0 \
    -DCOLDCELLS_FUZZ=ON -DCOLDCELLS_TESTS=OFF -DCOLDCELLS_BENCH=OFF >/dev/null
fi
cmake --build build-fuzz -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}" --target "${TARGETS[@]/#/fuzz_}"

# Seeds: one file per authored JSON file, per level file, per control line of the test scripts,
# plus the settings files under fuzz/seeds.
seed() {
  local name="$1" dir="build-fuzz/seeds/$1"
  rm -rf "$dir"
  mkdir -p "$dir"
  case "$name" in
    content) find content/scenes content/templates -name '*.json' -exec cp -t "$dir" {} + ;;
    level) cp content/levels/*.json "$dir" ;;
    settings) cp fuzz/seeds/settings/* "$dir" ;;
    control)
      local n=0
      while IFS= read -r line; do
        n=$((n + 1))
        printf '%s' "$line" >"$dir/line-$n"
      done < <(cat tests/scenario/*.jsonl)
      ;;
  esac
}

run() {
  local name="$1"
  shift
  seed "$name"
  mkdir -p "build-fuzz/corpus/$name" "build-fuzz/findings/$name"
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "build-fuzz/bin/fuzz_$name" -artifact_prefix="build-fuzz/findings/$name/" "$@"
}

if [ "$mode" = timed ]; then
  run "$target" -max_total_time="$seconds" -print_final_stats=1 \
    "build-fuzz/corpus/$target" "build-fuzz/seeds/$target"
  exit 0
fi

failed=()
for t in "${TARGETS[@]}"; do
  log="build-fuzz/smoke-$t.log"
  start=$(date +%s)
  # An empty scratch corpus first: it takes the new inputs, so the seeds stay as they are and
  # every smoke run starts from the same place.
  rm -rf "build-fuzz/scratch/$t"
  mkdir -p "build-fuzz/scratch/$t"
  if run "$t" -runs="$runs" -seed=1 -timeout=30 -print_final_stats=1 \
    "build-fuzz/scratch/$t" "build-fuzz/seeds/$t" >"$log" 2>&1; then
    echo "fuzz_$t: $runs runs clean in $(($(date +%s) - start)) s"
  else
    echo "fuzz_$t: FAILED after $(($(date +%s) - start)) s; the end of $log:"
    tail -n 40 "$log"
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in build-fuzz/findings/)"
  exit 1
fi
