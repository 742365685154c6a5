#!/usr/bin/env bash
# Runs Steinberg's VST3 validator on the VST3 bundle of a build folder, in its three
# modes: the default set, the extensive set (-e) and the default set with a new
# instance per test (-l). Each run's summary line goes to the log and its whole output
# to <build>/vst3-validator/<mode>.log; a failed test shows with the validator's
# error lines, and makes this script exit non-zero, as does a run that prints no summary
# or is still running after 10 minutes.
# Usage: vst3-validate.sh [--wine] <build folder>
# --wine: the Windows bundle of a cross-built tree, checked by validator.exe under Wine
# (tools/wine-run.sh, with that tree's private prefix).
# The validator is not part of the project: it runs only when QN_VST3_VALIDATOR_DIR names
# the folder that holds it (validator, or validator.exe with --wine), built by whoever
# wants it outside the tree. Unset (or empty), the check is skipped with a one-line note,
# under CI too; the project's own conformance tests cover what a host calls either way.
# Set, it names a validator to run: a folder that is not there or holds no validator
# fails the script with the reason, as a failed test does.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
wine=0
if [ "${1:-}" = "--wine" ]; then
  wine=1
  shift
fi
build="$(cd "$1" && pwd)"
name=validator
if [ "$wine" = 1 ]; then name=validator.exe; fi
if [ -z "${QN_VST3_VALIDATOR_DIR:-}" ]; then
  echo "vst3-validate: skipped: QN_VST3_VALIDATOR_DIR names no folder with Steinberg's $name"
  exit 0
fi
dir="$(realpath -m "$QN_VST3_VALIDATOR_DIR")"
program="$dir/$name"
missing=""
if [ ! -d "$dir" ]; then
  missing="$dir is no folder"
elif [ -d "$program" ]; then
  missing="$program is a folder, not the program"
elif [ ! -f "$program" ]; then
  missing="$dir holds no $name"
elif [ "$wine" = 0 ] && [ ! -x "$program" ]; then
  missing="$program is not executable"
fi
if [ -n "$missing" ]; then
  echo "vst3-validate: QN_VST3_VALIDATOR_DIR names no folder with Steinberg's $name: $missing" >&2
  exit 1
fi

bundle="$(find "$build" -maxdepth 6 -path '*VST3/*.vst3' -type d 2>/dev/null | sort | head -n 1 || true)"
if [ -z "$bundle" ]; then
  echo "vst3-validate: no VST3 bundle under $build" >&2
  exit 1
fi

logs="$build/vst3-validator"
mkdir -p "$logs"
run=()
target="$bundle"
if [ "$wine" = 1 ]; then
  run=(env "QN_WINE_BUILD_DIR=$build" bash "$root/tools/wine-run.sh")
  target="Z:${bundle//\//\\}"
fi

failed=0
for mode in default -e -l; do
  args=()
  if [ "$mode" != default ]; then args=("$mode"); fi
  log="$logs/${mode#-}.log"
  rc=0
  # A hang guard only: each run takes seconds.
  (cd "$logs" && timeout --kill-after=10 600 "${run[@]}" "$program" "${args[@]}" "$target") >"$log" 2>&1 || rc=$?
  summary="$(tr -d '\r' <"$log" | grep -m 1 '^Result: ' || true)"
  echo "vst3-validate: $(basename "$program") ($mode): ${summary:-no summary (exit code $rc)}"
  if [ "$rc" != 0 ] || [ -z "$summary" ] || ! grep -q ', 0 tests failed' <<<"$summary"; then
    failed=1
    # Each failed test's name and its error lines; the whole output is in the log.
    tr -d '\r' <"$log" | awk '
      /^\[/ && !/^\[(Succeeded|XXXXXXX Failed)\]/ { name = $0; errors = "" }
      /^ERROR/ { errors = errors "    " $0 "\n" }
      /^\[XXXXXXX Failed\]/ { printf "  failed: %s\n%s", name, errors }'
    if [ -z "$summary" ]; then tr -d '\r' <"$log" | grep -v '^\s*$' | tail -n 5 | sed 's/^/    /'; fi
    echo "  exit code $rc; the whole output: $log"
  fi
done
if [ "$failed" != 0 ]; then
  echo "vst3-validate: $bundle fails Steinberg's validator" >&2
  exit 1
fi
