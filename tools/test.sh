#!/usr/bin/env bash
# Fresh machine to a full test run: dependencies, build, then every test under CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh"
build="${QN_BUILD_DIR:-$root/build}"
cd "$build"
ctest --output-on-failure --parallel "${QN_JOBS:-$(nproc)}" --timeout 900
