#!/usr/bin/env bash
# Configures and builds the project (Release) in ./build: everything, or only the
# targets QN_BUILD_TARGETS names (space-separated) and what they need.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QN_BUILD_DIR:-$root/build}"
jobs="${QN_JOBS:-$(nproc)}"
gen=()
if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release "$@"
else
  cmake "$build" "$@" >/dev/null
fi
targets=()
for t in ${QN_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" --parallel "$jobs" "${targets[@]}"
