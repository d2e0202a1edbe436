#!/usr/bin/env bash
# Builds the browser version into build-web/ (or $COLDCELLS_WEB_BUILD): the page (coldcells.html with its .js, .wasm and
# .data) and the headless build for node (coldcells_headless.js). Installs what it needs first.
# Bullet for the browser is compiled once from Debian's source package of the installed version
# and kept in the user's cache folder.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-web-deps.sh

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
jobs=$(nproc 2>/dev/null || echo 2)
export NODE_PATH=/usr/share/nodejs

bullet_version=$(dpkg-query -W -f='${Version}' libbullet-dev)
# sed reads all of emcc's output: with head, emcc could die of a broken pipe and fail the script.
emcc_version=$(emcc --version | sed -nE '1s/.* ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p')
bullet=${XDG_CACHE_HOME:-$HOME/.cache}/coldcells/bullet-${bullet_version}-emcc-${emcc_version}
if [ ! -f "$bullet/lib/libbullet-web.a" ]; then
  echo "coldcells: compiling Bullet $bullet_version for the browser into $bullet" >&2
  if ! apt-get source --print-uris "bullet=$bullet_version" 2>/dev/null | grep -q '\.dsc'; then
    # A source entry beside each binary one: the same archive, suites and key.
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        "${SUDO[@]}" tee /etc/apt/sources.list.d/coldcells-deb-src.sources >/dev/null
    else
      grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
        "${SUDO[@]}" tee /etc/apt/sources.list.d/coldcells-deb-src.list >/dev/null
    fi
    "${SUDO[@]}" apt-get update -q
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  if ! (cd "$work" && apt-get source -q "bullet=$bullet_version" >"$work/source.log" 2>&1); then
    cat "$work/source.log" >&2
    echo "coldcells: cannot fetch the source of bullet $bullet_version" >&2
    exit 1
  fi
  src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'bullet*' -print -quit)
  mkdir -p "$work/obj"
  pids=()
  for unit in btLinearMathAll btBulletCollisionAll btBulletDynamicsAll; do
    em++ -O2 -fwasm-exceptions -w -I"$src/src" -c "$src/src/$unit.cpp" -o "$work/obj/$unit.o" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  emar rcs "$work/libbullet-web.a" "$work"/obj/*.o
  mkdir -p "$bullet.tmp/lib" "$bullet.tmp/include"
  (cd "$src/src" && find . -name '*.h' -exec cp --parents {} "$bullet.tmp/include/" \;)
  mv "$work/libbullet-web.a" "$bullet.tmp/lib/"
  rm -rf "$bullet"
  mv "$bullet.tmp" "$bullet"
fi

# Paths relative to the checkout, so another checkout of the same sources hits the cache.
export CCACHE_BASEDIR="$PWD"
out=${COLDCELLS_WEB_BUILD:-build-web}
if ! scripts/configured-with-ninja.sh "$out"; then
  # -O2: nearly the speed of -O3 for a shorter build.
  emcmake cmake -S . -B "$out" --fresh -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
    -DCOLDCELLS_TESTS=OFF -DCOLDCELLS_BENCH=OFF -DCOLDCELLS_WEB_BULLET="$bullet" \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=node;--no-experimental-fetch" >/dev/null
fi
cmake --build "$out" -j "$jobs" --target coldcells coldcells_headless
