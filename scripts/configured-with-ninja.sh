#!/usr/bin/env bash
# Succeeds when build folder $1 is configured for Ninja. A folder made by another generator is
# configured afresh by the caller: with make, ccache's base-dir paths are resolved from each
# object's folder, so header changes went unnoticed and stale objects were linked.
grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$1/CMakeCache.txt" 2>/dev/null
