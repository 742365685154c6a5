#!/usr/bin/env bash
# Fresh machine to a full test run: dependencies, build, Steinberg's VST3 validator on
# the bundle, the framework's tests
# and update checker's tests once more under ThreadSanitizer, every test under CTest, then
# the fuzz and state tests and the hosted bundle under AddressSanitizer and
# UndefinedBehaviorSanitizer, and last the Windows x64 build (MinGW-w64) with its tests
# under Wine, its bundle checked by the validator too.
# Steinberg's validator (tools/vst3-validate.sh) runs only where QN_VST3_VALIDATOR_DIR
# is set, and must then be in the folder it names; unset, that step is skipped with a
# one-line note.
# QN_TSAN_TESTS=0 skips the ThreadSanitizer pass, QN_ASAN_TESTS=0 the other,
# QN_WIN_TESTS=0 the Windows build and its tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${QN_JOBS:-$(nproc)}"
"$root/tools/setup.sh"
echo "== formatting"
bash "$root/tools/format.sh" --check
# Each library includes only its own layer's headers and those below (a CTest test runs
# it too, beside the check's own test).
echo "== include layers"
bash "$root/tools/check-includes.sh"
# Our code builds with its warnings as errors here and in the Windows tree (the
# sanitizer trees, at -O1, keep them as warnings: GCC warns there by other rules).
"$root/tools/build.sh" -DQN_WERROR=ON
build="${QN_BUILD_DIR:-$root/build}"
echo "== Steinberg's VST3 validator on the Linux bundle: default, extensive (-e), an instance per test (-l)"
bash "$root/tools/vst3-validate.sh" "$build"

# A sanitizer tree: no plug-in, no benchmarks, the given optimisation flags for C and
# C++, then the sanitizer's own options (which may turn the plug-in on). A tree that
# exists already only takes those options again.
configure_sanitizer_tree() {
  local dir="$1" flags="$2"
  shift 2
  local gen=()
  if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" \
      -DQN_BUILD_PLUGIN=OFF -DQN_BUILD_BENCH=OFF "$@" >/dev/null
  else
    cmake "$dir" "$@" >/dev/null
  fi
}

if [ "${QN_TSAN_TESTS:-1}" != 0 ]; then
  tsan="${QN_TSAN_BUILD_DIR:-$root/build-tsan}"
  # -O1 with line tables: ThreadSanitizer's reports keep their stacks, and the tree
  # compiles in a little over half the time of -O3 with full debug information.
  # The plug-in bundle is built here too (JUCE and the framework are compiled for the
  # tests already), for the host-thread tests that load it. QN_THREAD_CYCLES is the
  # instances each of their loops makes: 200 on the host's thread, and 200 on each of
  # six threads at once beside a live instance (about 70 s here).
  configure_sanitizer_tree "$tsan" "-O1 -g1 -DNDEBUG" -DQN_TSAN=ON -DQN_BUILD_PLUGIN=ON
  cmake --build "$tsan" --parallel "$jobs" --target quarnel_hw_tests quarnel_update_tests plugin_thread_tests
  echo "== framework and update tests, and the bundle on a host's threads, under ThreadSanitizer"
  # GCC 12's ThreadSanitizer cannot always map its shadow (seen in tests that load the
  # bundle: "ThreadSanitizer failed to allocate ... (errno: 12)" as the program starts its
  # test, before anything of ours ran). Its tests run with the address space laid out as
  # without randomisation, where the system allows it (tools/no-aslr.sh), which makes that
  # rare but not impossible (once in a run beside another full run). So where every test
  # that failed is one whose program ThreadSanitizer could not start, by its own output,
  # and the pass holds no race report and no timeout, those tests run once more
  # (tools/tsan-rerun-gate.sh decides); anything else fails the run at once.
  tsan_tests() {
    (cd "$tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" QN_THREAD_CYCLES=200 \
       bash "$root/tools/no-aslr.sh" ctest --output-on-failure --parallel "$jobs" --timeout 900 \
         -L '^(quarnel_hw_tests|quarnel_update_tests|plugin_thread_tests)$' "$@")
  }
  tsan_log="$tsan/tsan-tests.log"
  if ! tsan_tests 2>&1 | tee "$tsan_log"; then
    bash "$root/tools/tsan-rerun-gate.sh" "$tsan_log"
    tsan_tests --rerun-failed
  fi
fi

echo "== all tests"
(cd "$build" && ctest --output-on-failure --parallel "$jobs" --timeout 900)

# AddressSanitizer and UndefinedBehaviorSanitizer share one build, without benchmarks,
# at -O1 with line tables only; the JUCE library is the normal tree's, uninstrumented.
# It builds only the programs named in asan_tests: each entry is
# "<test program>:<ctest -R pattern>". The programs are small ones made for this tree
# with qn_add_sanitizer_test (cmake/QnTargets.cmake) from the test sources to run here;
# to run more, add their sources to such a program, or a new one, and an entry here.
# The plug-in bundle is built here too, JUCE's VST3 wrapper in it instrumented (about
# 1.5 CPU minutes on top of the libraries the tests build anyway), for the host test
# that loads it: calls larger than prepared and crafted state chunks go through the
# wrapper's code there, and so do the host calls made beside a playing audio thread, and
# the conformance cases in our own host of the VST3 interfaces.
asan_tests=(
  "quarnel_hw_state_tests:^(StateFuzz|PresetFileCheck|StateNumbers|NumberText|HostState|StateHandOver)\\."
  "kestrune_engine_frame_tests:^EngineFrame\\."
  "quarnel_hw_editor_tests:^Editor(Layout|Learn|Menus|PresetFiles|Shortcuts)?\\."
  "plugin_host_tests:^HostedPlugin\\."
  "plugin_direct_host_tests:^Vst3/FreshInstance\\."
  "plugin_thread_tests:^HostCallOrder\\."
  "quarnel_update_manifest_tests:^(Manifest|ManifestFuzz|Version|Ed25519)\\."
)
if [ "${QN_ASAN_TESTS:-1}" != 0 ]; then
  asan="${QN_ASAN_BUILD_DIR:-$root/build-asan}"
  configure_sanitizer_tree "$asan" "-O1 -DNDEBUG" -DQN_ASAN=ON -DQN_UBSAN=ON -DQN_BUILD_PLUGIN=ON \
    "-DQN_JUCE_PREBUILT=$build/libqn_juce.a"
  # The layer checks too: this tree links the normal tree's JUCE (QN_JUCE_PREBUILT), whose
  # archive must come before the system libraries it calls on every link line. It links
  # with --as-needed, as a plain tree does (CMakeLists.txt), so the plug-in's link fails
  # here where the archive stands behind libpng or libjpeg.
  targets=(qn_layer_checks)
  for entry in "${asan_tests[@]}"; do targets+=("${entry%%:*}"); done
  cmake --build "$asan" --parallel "$jobs" --target $(printf '%s\n' "${targets[@]}" | sort -u)
  echo "== fuzz, state and hosted-bundle tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  for entry in "${asan_tests[@]}"; do
    (cd "$asan" && ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
       UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
       ctest --output-on-failure --parallel "$jobs" --timeout 900 -L "^${entry%%:*}\$" -R "${entry#*:}")
  done
fi

# The Windows bundle and the test programs of tests/WineTests.cmake, cross-built with
# MinGW-w64 in their own tree (tools/build-win.sh), run under Wine.
if [ "${QN_WIN_TESTS:-1}" != 0 ]; then
  win="${QN_WIN_BUILD_DIR:-$root/build-win}"
  QN_WIN_BUILD_DIR="$win" "$root/tools/build-win.sh" -DQN_WERROR=ON
  echo "== Steinberg's VST3 validator on the Windows bundle under Wine: default, -e, -l"
  bash "$root/tools/vst3-validate.sh" --wine "$win"
  echo "== the Windows build under Wine: engine, bass, product, state and the hosted bundle"
  (cd "$win" && ctest --output-on-failure --parallel "$jobs" --timeout 900)
fi
