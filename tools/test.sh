#!/usr/bin/env bash
# Fresh machine to a full test run: dependencies, build, the framework's tests
# and update checker's tests once more under ThreadSanitizer, then every test under CTest.
# QN_TSAN_TESTS=0 skips the ThreadSanitizer pass.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${QN_JOBS:-$(nproc)}"
"$root/tools/setup.sh"
"$root/tools/build.sh"
build="${QN_BUILD_DIR:-$root/build}"

if [ "${QN_TSAN_TESTS:-1}" != 0 ]; then
  tsan="${QN_TSAN_BUILD_DIR:-$root/build-tsan}"
  gen=()
  if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
  if [ ! -f "$tsan/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$tsan" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DQN_TSAN=ON \
      -DQN_BUILD_PLUGIN=OFF -DQN_BUILD_BENCH=OFF >/dev/null
  fi
  cmake --build "$tsan" --parallel "$jobs" --target quarnel_hw_tests quarnel_update_tests
  echo "== framework and update tests under ThreadSanitizer"
  (cd "$tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
     ctest --output-on-failure --parallel "$jobs" --timeout 900 -L '^(quarnel_hw_tests|quarnel_update_tests)$')
fi

echo "== all tests"
cd "$build"
ctest --output-on-failure --parallel "$jobs" --timeout 900
