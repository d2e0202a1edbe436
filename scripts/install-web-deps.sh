#!/usr/bin/env bash
# Installs what the browser build and its tests need, on top of install-deps.sh: Debian's
# emscripten and Chromium, Node.js (only where none is installed: Debian's nodejs refuses to sit
# beside a newer one) and dpkg-dev (for Bullet's source package), and
# playwright-core from npm for tests/web. Safe to run again: each step is skipped when done.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  SUDO=()
fi
export DEBIAN_FRONTEND=noninteractive

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in emscripten chromium dpkg-dev; do installed "$p" || missing+=("$p"); done
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs); fi
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "coldcells: installing missing packages for the browser build: ${missing[*]}" >&2
  "${SUDO[@]}" apt-get update -q
  "${SUDO[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
fi

# playwright-core only: it drives the Debian Chromium and never downloads a browser of its own.
if [ ! -d tests/web/node_modules/playwright-core ]; then
  echo "coldcells: installing playwright-core for the browser tests" >&2
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix tests/web --no-audit --no-fund --silent
fi
