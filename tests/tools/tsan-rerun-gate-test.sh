#!/usr/bin/env bash
# tools/tsan-rerun-gate.sh on logs ctest itself prints: a small CTest project of stand-in
# programs that print what a ThreadSanitizer program prints (the shadow it could not map,
# a race report) or fail, pass or hang otherwise; each case runs a few of them (in one,
# enough for ctest to pad the numbers of the first to end) as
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
  'one_unmapped|pass unmapped|0|could not map its shadow in every failed test (one_unmapped.2_unmapped)'
  'all_unmapped|unmapped pass unmapped_twice|0|(all_unmapped.1_unmapped, all_unmapped.3_unmapped_twice)'
  'one_unmapped_among_many|unmapped pass pass pass pass pass pass pass pass pass pass pass|0|(one_unmapped_among_many.1_unmapped)'
  'race_alone|pass race|1|a ThreadSanitizer report in the pass, in the output of race_alone.2_race'
  'unmapped_beside_a_failure|unmapped failure|1|unmapped_beside_a_failure.2_failure (#'
  'failure_alone|failure pass|1|failure_alone.1_failure (#'
  'unmapped_twice_beside_a_race|unmapped_twice race|1|a ThreadSanitizer report in the pass, in the output of unmapped_twice_beside_a_race.2_race'
  'unmapped_and_race_in_one|unmapped_and_race pass|1|a ThreadSanitizer report in the pass, in the output of unmapped_and_race_in_one.1_unmapped_and_race'
  'two_unmapped_lines_beside_a_timeout|unmapped_twice hang|1|a timeout in the pass: two_unmapped_lines_beside_a_timeout.2_hang'
  'unmapped_then_timeout|unmapped unmapped_then_hang|1|a timeout in the pass: unmapped_then_timeout.2_unmapped_then_hang'
)

{
  echo 'cmake_minimum_required(VERSION 3.16)'
  echo 'project(gate NONE)'
  echo 'enable_testing()'
  for c in "${cases[@]}"; do
    IFS='|' read -r name programs _ <<<"$c"
    i=0
    for p in $programs; do
      i=$((i + 1))
      printf 'add_test(NAME %s.%s_%s COMMAND sh -c [=[%s]=])\n' "$name" "$i" "$p" "${program[$p]}"
      printf 'set_tests_properties(%s.%s_%s PROPERTIES LABELS %s TIMEOUT 1)\n' "$name" "$i" "$p" "$name"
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
