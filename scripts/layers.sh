#!/usr/bin/env bash
# The include picture of the tree: which module folder includes which. With --check it fails
# when an include runs up a layer (engine to game or app, game to app), when two modules include
# each other in a cycle, or when a module includes one its CMakeLists.txt does not name in DEPS.
#   scripts/layers.sh          print "module -> modules it includes", one line a module
#   scripts/layers.sh --check  the same check, silent when all is well
set -euo pipefail
cd "$(dirname "$0")/.."

edges=$(
  git ls-files 'engine/*.h' 'engine/*.cpp' 'game/*.h' 'game/*.cpp' 'app/*.h' 'app/*.cpp' |
    xargs awk '
      match($0, /^#include "(engine|game|app)\/[^\/"]*/) {
        split(FILENAME, f, "/")
        from = f[1] == "app" ? "app" : f[1] "/" f[2]
        to = substr($0, 11, RLENGTH - 10)
        if (to ~ /^app\//) to = "app"
        if (to != from) print from, to
      }' | sort -u
)

if [ "${1:-}" != "--check" ]; then
  echo "$edges" | awk '{ to[$1] = to[$1] " " $2 } END { for (m in to) print m " ->" to[m] }' | sort
  exit 0
fi

status=0
while read -r from to; do
  [ -z "$from" ] && continue
  case "$from:$to" in
    engine/*:game/* | engine/*:app | game/*:app)
      echo "layers: $from includes $to, a layer above it" >&2
      status=1
      ;;
  esac
  if [ "$from" != app ]; then
    # DEPS names engine modules plainly and game modules as game_<name>.
    want=$(echo "$to" | sed 's#^engine/##; s#^game/#game_#')
    deps=$(tr '\n' ' ' <"$from/CMakeLists.txt" | grep -o 'DEPS[^A-Z)]*' | head -1 | cut -c5-)
    if ! echo " $deps " | grep -q "[[:space:]]$want[[:space:]]"; then
      echo "layers: $from includes $to but $from/CMakeLists.txt does not name $want in DEPS" >&2
      status=1
    fi
  fi
done <<<"$edges"

# A cycle: a module reaches itself through the includes (a depth-first walk per module).
cycles=$(echo "$edges" | awk '
  { adj[$1] = adj[$1] " " $2; nodes[$1] = 1 }
  function reach(start, at, depth,   n, i, list) {
    if (depth > 64) return 0
    n = split(adj[at], list, " ")
    for (i = 1; i <= n; i++) {
      if (list[i] == start) return 1
      if (!(list[i] in seen)) { seen[list[i]] = 1; if (reach(start, list[i], depth + 1)) return 1 }
    }
    return 0
  }
  END { for (m in nodes) { delete seen; if (reach(m, m, 0)) print m } }')
if [ -n "$cycles" ]; then
  echo "layers: modules that include themselves through others: $(echo $cycles)" >&2
  status=1
fi
exit $status
