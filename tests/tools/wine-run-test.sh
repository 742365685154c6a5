#!/usr/bin/env bash
# tools/wine-run.sh with a stand-in Wine: a start that Wine's client could not make (only
# "wine client error:" on stderr, nothing on stdout, a failure) runs once more, and only
# once; a program that printed anything, failed otherwise or passed runs once and keeps
# its exit code. Both without a display and with one (where the prefix's server is
# ended after the program).
# Usage: wine-run-test.sh <path of wine-run.sh>
set -euo pipefail
script="$1"
failures=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build="$work/build"
mkdir -p "$build/wine" "$build/wine-display" "$work/bin"
touch "$build/CMakeCache.txt" "$build/wine/.qn-ready" "$build/wine-display/.qn-ready"

# The stand-in Wine runs the "program" (a shell script) and counts its starts; the
# stand-in server counts the calls that end it.
printf '#!/bin/sh\necho start >>"%s/starts"\nprogram="$1"\nshift\nexec sh "$program" "$@"\n' "$work" >"$work/bin/wine64"
printf '#!/bin/sh\necho "$*" >>"%s/server"\n' "$work" >"$work/bin/wineserver"
chmod +x "$work/bin/wine64" "$work/bin/wineserver"

lost='echo "wine client error:0: recvmsg: Connection reset by peer" >&2; exit 1'
# Lost on its first start only (the count is the stand-in Wine's).
lost_once='if [ "$(wc -l <"'"$work"'/starts")" -lt 2 ]; then '"$lost"'; fi; echo "[  PASSED  ] 1 test."'

# case | --display or not | the program | exit code | starts | what the output must hold
cases=(
  "passes|-|echo '[  PASSED  ] 1 test.'|0|1|PASSED"
  "fails|-|echo '[  FAILED  ] 1 test.'; exit 1|1|1|FAILED"
  "fails with 255|-|echo oops >&2; exit 255|255|1|oops"
  "lost once|-|$lost_once|0|2|once more"
  "lost twice|-|$lost|1|2|once more"
  "printed, then Wine's error|-|echo '[ RUN      ] A.B'; $lost|1|1|[ RUN      ] A.B"
  "Wine's error beside another line|-|echo 'err:module:import_dll' >&2; $lost|1|1|import_dll"
  "Wine's error, passing|-|echo 'wine client error:0: noise' >&2; exit 0|0|1|noise"
  "lost once, display|--display|$lost_once|0|2|once more"
)

for c in "${cases[@]}"; do
  IFS='|' read -r name display body expected_rc expected_starts expected <<<"$c"
  rm -f "$work/starts" "$work/server"
  touch "$work/starts"
  printf '%s\n' "$body" >"$build/program.exe"
  args=()
  [ "$display" = - ] || args=("$display")
  rc=0
  out=$(QN_WINE="$work/bin/wine64" bash "$script" "${args[@]}" "$build/program.exe" 2>&1) || rc=$?
  starts=$(wc -l <"$work/starts")
  problems=()
  [ "$rc" = "$expected_rc" ] || problems+=("exit code $rc, not $expected_rc")
  [ "$starts" = "$expected_starts" ] || problems+=("$starts starts, not $expected_starts")
  [[ "$out" == *"$expected"* ]] || problems+=("no \"$expected\" in the output")
  if [ "$expected_starts" = 1 ] && [[ "$out" == *"once more"* ]]; then problems+=("it said it ran once more"); fi
  if [ "$display" = --display ] && ! grep -qx -- -k "$work/server" 2>/dev/null; then
    problems+=("the prefix's server was not ended")
  fi
  if [ "$display" = - ] && [ -f "$work/server" ]; then problems+=("the shared prefix's server was ended"); fi
  if [ ${#problems[@]} -gt 0 ]; then
    echo "FAIL $name: $(IFS=';'; echo "${problems[*]}")"
    printf '%s\n' "$out" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
done

[ "$failures" = 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "all ${#cases[@]} cases passed"
