#!/usr/bin/env bash
# Formats the tree's C++ sources with the committed .clang-format.
#   scripts/format.sh          formats every tracked source in place
#   scripts/format.sh --check  changes nothing; lists the files that differ and fails
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
  echo "coldcells: clang-format is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" != "--check" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
# One run over every file; each file that differs is named in its "code should be
# clang-formatted" lines.
mapfile -t drift < <(clang-format --dry-run "${files[@]}" 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: \(warning\|error\): code should be clang-formatted.*/\1/p' |
  sort -u)
if [ ${#drift[@]} -gt 0 ]; then
  echo "coldcells: ${#drift[@]} file(s) differ from .clang-format:" >&2
  printf '  %s\n' "${drift[@]}" >&2
  echo "coldcells: fix with: scripts/format.sh   (or clang-format -i FILE...)" >&2
  exit 1
fi
