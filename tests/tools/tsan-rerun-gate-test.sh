#!/usr/bin/env bash
# tools/tsan-rerun-gate.sh on logs ctest itself prints: a small CTest project of stand-in
# programs that print what a ThreadSanitizer program prints (the shadow it could not map,
# a race report) or fail, pass or hang otherwise; each case runs a few of them as
# `ctest --output-on-failure --parallel 2` and hands the log to the gate, which must allow
# the rerun, naming the tests, or refuse it with the reason.
# Usage: tsan-rerun-gate-test.sh <path of tsan-rerun-gate.sh>
set -euo pipefail
gate="$1"
failures=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

unmapped='echo "==4242==ERROR: ThreadSanitizer failed to allocate 0x1000 (4096) bytes at address 7b0400000000 (errno: 12)"'
race='echo "=================="; echo "WARNING: ThreadSanitizer: data race (pid=4243)"; echo "  Write of size 4 at 0x7b0400000010 by thread T1:"; echo "SUMMARY: ThreadSanitizer: data race HwProbe.cpp:10 in run"; echo "=================="; echo "ThreadSanitizer: reported 1 warnings"'
declare -A program=(
  [pass]='echo "[  PASSED  ] 1 test."'
  [unmapped]="$unmapped; exit 66"
  [unmapped_twice]="$unmapped; $unmapped; exit 66"
  [race]="$race; exit 66"
  [unmapped_and_race]="$unmapped; $race; exit 66"
  [failure]='echo "Failure: Expected equality of these values"; echo "[  FAILED  ] Probe.Measures"; exit 1'
  [hang]='exec sleep 60'
  [unmapped_then_hang]="$unmapped; exec sleep 60"
)

# case | its stand-in programs | the gate's exit code | what it must print
cases=(
  'one_unmapped|pass unmapped|0|could not map its shadow in every failed test (one_unmapped.unmapped)'
  'all_unmapped|unmapped pass unmapped_twice|0|(all_unmapped.unmapped, all_unmapped.unmapped_twice)'
  'race_alone|pass race|1|a ThreadSanitizer report in the pass, in the output of race_alone.race'
  'unmapped_beside_a_failure|unmapped failure|1|unmapped_beside_a_failure.failure (#'
  'failure_alone|failure pass|1|failure_alone.failure (#'
  'unmapped_twice_beside_a_race|unmapped_twice race|1|a ThreadSanitizer report in the pass, in the output of unmapped_twice_beside_a_race.race'
  'unmapped_and_race_in_one|unmapped_and_race pass|1|a ThreadSanitizer report in the pass, in the output of unmapped_and_race_in_one.unmapped_and_race'
  'two_unmapped_lines_beside_a_timeout|unmapped_twice hang|1|a timeout in the pass: two_unmapped_lines_beside_a_timeout.hang'
  'unmapped_then_timeout|unmapped unmapped_then_hang|1|a timeout in the pass: unmapped_then_timeout.unmapped_then_hang'
)

{
  echo 'cmake_minimum_required(VERSION 3.16)'
  echo 'project(gate NONE)'
  echo 'enable_testing()'
  for c in "${cases[@]}"; do
    IFS='|' read -r name programs _ <<<"$c"
    for p in $programs; do
      printf 'add_test(NAME %s.%s COMMAND sh -c [=[%s]=])\n' "$name" "$p" "${program[$p]}"
      printf 'set_tests_properties(%s.%s PROPERTIES LABELS %s TIMEOUT 1)\n' "$name" "$p" "$name"
    done
  done
} >"$work/CMakeLists.txt"
cmake -S "$work" -B "$work/b" >/dev/null

for c in "${cases[@]}"; do
  IFS='|' read -r name _ expected_rc expected <<<"$c"
  if (cd "$work/b" && ctest --output-on-failure --parallel 2 -L "^$name\$" >"$work/$name.log" 2>&1); then
    echo "FAIL ($name): the stand-ins' pass did not fail" >&2
    failures=$((failures + 1))
    continue
  fi
  rc=0
  out=$(bash "$gate" "$work/$name.log" 2>&1) || rc=$?
  if [ "$rc" != "$expected_rc" ] || [[ "$out" != *"$expected"* ]]; then
    echo "FAIL ($name): the gate gave $rc, not $expected_rc with \"$expected\":" >&2
    echo "$out" | sed 's/^/  /' >&2
    echo "  on this log:" >&2
    sed 's/^/    /' "$work/$name.log" >&2
    failures=$((failures + 1))
  else
    echo "ok ($name): $out"
  fi
done

# A log that stops before ctest's list of failed tests (a pass cut short) names none.
sed '/^The following tests FAILED:/,$d' "$work/one_unmapped.log" >"$work/cut.log"
rc=0
out=$(bash "$gate" "$work/cut.log" 2>&1) || rc=$?
if [ "$rc" != 1 ] || [[ "$out" != *"the log lists no failed test"* ]]; then
  echo "FAIL (cut short): the gate gave $rc: $out" >&2
  failures=$((failures + 1))
else
  echo "ok (cut short): $out"
fi

exit "$failures"
