#!/usr/bin/env bash
# tools/vst3-validate.sh with QN_VST3_VALIDATOR_DIR unset (skipped with its note), set to
# folders that hold no validator (each fails with the reason, nothing run), and set to a
# folder holding a stand-in validator, on Linux and with --wine (a stand-in Wine, through
# tools/wine-run.sh): the stand-in must be run in the three modes on the bundle, and its
# summary decide the exit code.
# Usage: vst3-validate-test.sh <path of vst3-validate.sh>
set -euo pipefail
script="$1"
failures=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build="$work/build"
bundle="$build/LustrelPlugin_artefacts/Release/VST3/Probe.vst3"
mkdir -p "$bundle" "$build/wine"
# The tree's Wine prefix, as made already: the stand-in Wine is never asked to make one.
touch "$build/wine/.qn-ready"

# A stand-in validator: each call's folder and arguments go to calls.log, then the
# summary line it was given.
standin() {
  mkdir -p "$(dirname "$1")"
  printf '#!/bin/sh\nprintf "%%s\\n" "$PWD: $*" >>"%s/calls.log"\necho "%s"\n' "$work" "$2" >"$1"
  chmod +x "$1"
}
passed='Result: 47 tests passed, 0 tests failed'
standin "$work/linux/validator" "$passed"
standin "$work/failing/validator" 'Result: 46 tests passed, 1 tests failed'
standin "$work/windows/validator.exe" "$passed"
# The stand-in Wine runs the program it is given (as a shell script) with the rest.
printf '#!/bin/sh\nprogram="$1"\nshift\nexec sh "$program" "$@"\n' >"$work/wine64"
chmod +x "$work/wine64"
mkdir -p "$work/empty" "$work/folder/validator" "$work/folder/validator.exe" "$work/plain"
cp "$work/linux/validator" "$work/plain/validator"
chmod -x "$work/plain/validator"

logs="$build/vst3-validator"
wbundle="Z:${bundle//\//\\}"
runs_linux="$logs: $bundle;$logs: -e $bundle;$logs: -l $bundle;"
runs_wine="$logs: $wbundle;$logs: -e $wbundle;$logs: -l $wbundle;"

# case | --wine or not | QN_VST3_VALIDATOR_DIR (- for unset) | exit code | what it prints | the calls made
cases=(
  "unset||-|0|vst3-validate: skipped: QN_VST3_VALIDATOR_DIR names no folder with Steinberg's validator|"
  "empty value||<empty>|0|vst3-validate: skipped:|"
  "unset, Windows|--wine|-|0|vst3-validate: skipped: QN_VST3_VALIDATOR_DIR names no folder with Steinberg's validator.exe|"
  "missing folder||$work/nowhere|1|$work/nowhere is no folder|"
  "a typo of the folder||$work/linx|1|$work/linx is no folder|"
  "the program named, not its folder||$work/linux/validator|1|$work/linux/validator is no folder|"
  "empty folder||$work/empty|1|$work/empty holds no validator|"
  "empty folder, Windows|--wine|$work/empty|1|$work/empty holds no validator.exe|"
  "only the Linux program, Windows|--wine|$work/linux|1|$work/linux holds no validator.exe|"
  "validator a folder||$work/folder|1|$work/folder/validator is a folder, not the program|"
  "validator.exe a folder, Windows|--wine|$work/folder|1|$work/folder/validator.exe is a folder, not the program|"
  "validator not executable||$work/plain|1|$work/plain/validator is not executable|"
  "present||$work/linux|0|validator (-l): $passed|$runs_linux"
  "present, Windows|--wine|$work/windows|0|validator.exe (-l): $passed|$runs_wine"
  "present, a test failing||$work/failing|1|fails Steinberg's validator|$runs_linux"
)

for c in "${cases[@]}"; do
  IFS='|' read -r name wine dir expected_rc expected calls <<<"$c"
  calls="${calls//;/$'\n'}"
  rm -f "$work/calls.log"
  env=(env -u QN_VST3_VALIDATOR_DIR "QN_WINE=$work/wine64")
  if [ "$dir" = "<empty>" ]; then
    env+=(QN_VST3_VALIDATOR_DIR=)
  elif [ "$dir" != - ]; then
    env+=("QN_VST3_VALIDATOR_DIR=$dir")
  fi
  rc=0
  out=$("${env[@]}" bash "$script" $wine "$build" 2>&1) || rc=$?
  made=""
  if [ -f "$work/calls.log" ]; then made="$(cat "$work/calls.log")"$'\n'; fi
  if [ "$rc" != "$expected_rc" ] || [[ "$out" != *"$expected"* ]] || [ "$made" != "$calls" ]; then
    echo "FAIL ($name): exit code $rc, not $expected_rc with \"$expected\":" >&2
    echo "$out" | sed 's/^/  /' >&2
    echo "  the validator's calls, as made and as expected:" >&2
    printf '%s' "$made" | sed 's/^/    /' >&2
    printf '%s' "$calls" | sed 's/^/    expected: /' >&2
    failures=$((failures + 1))
  else
    echo "ok ($name): exit code $rc"
  fi
done

exit "$failures"
