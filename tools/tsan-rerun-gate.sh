#!/usr/bin/env bash
# Decides from the log of a failed `ctest --output-on-failure` pass under ThreadSanitizer
# whether its failed tests may run once more: only where every one of them is a program
# ThreadSanitizer could not start ("==<pid>==ERROR: ThreadSanitizer failed to allocate",
# printed as it maps its shadow, before anything of ours runs), in that test's own
# output, and the pass holds no ThreadSanitizer report ("WARNING: ThreadSanitizer:") and
# no timeout anywhere. Anything else is a failure of the pass as it stands.
#   bash tools/tsan-rerun-gate.sh <ctest log>
#   exit 0: the failed tests may run once more (they are named); 1: they may not (the
#   reason is given); 2: no log.
# The log is read as ctest prints it: a line "<i>/<n> Test #<k>: <name> ...<status>"
# for each test as it ends (the numbers padded to the widest), a failed test's output after its line, and at the end
# "The following tests FAILED:" with a line "<k> - <name> (<status>)" for each. A
# test's output ends at the next such line, a "Start <k>: <name>" line (what follows one
# of those is ctest's own, or a program it could not start) or the summary.
set -euo pipefail
log="${1:-}"
if [ -z "$log" ] || [ ! -f "$log" ]; then
  echo "tsan-rerun-gate: usage: tsan-rerun-gate.sh <ctest log>" >&2
  exit 2
fi

tr -d '\r' <"$log" | awk '
  function fail(why) { print "tsan-rerun-gate: no rerun: " why; refused = 1 }
  function test(k) { return k == "-" ? "no test" : (k in failed ? failed[k] " (#" k ")" : "#" k) }
  /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / {
    k = $0; sub(/^ *[0-9]+\/[0-9]+ +Test +#/, "", k); sub(/:.*/, "", k)
    section = k
    if ($0 ~ /\*\*\*Timeout/) timedout[k] = 1
    list = 0
    next
  }
  /^ *Start +[0-9]+: / { section = ""; list = 0; next }
  /^[0-9]+% tests passed/ { section = ""; list = 0; next }
  /^The following tests FAILED:/ { section = ""; list = 1; next }
  list && /^[[:space:]]+[0-9]+ - / {
    k = $1; name = $0
    sub(/^[[:space:]]+[0-9]+ - /, "", name); sub(/ \([^()]*\)$/, "", name)
    failed[k] = name; order[++nfailed] = k
    if ($0 ~ /\(Timeout\)$/) timedout[k] = 1
    next
  }
  /WARNING: ThreadSanitizer:/ { raced[section != "" ? section : "-"] = 1 }
  /^==[0-9]+==ERROR: ThreadSanitizer failed to allocate/ { if (section != "") unmapped[section] = 1 }
  END {
    if (nfailed == 0) fail("the log lists no failed test")
    for (k in raced) fail("a ThreadSanitizer report in the pass, in the output of " test(k))
    for (k in timedout) fail("a timeout in the pass: " test(k))
    for (i = 1; i <= nfailed; i++) {
      k = order[i]
      if (! (k in unmapped)) fail(test(k) " failed and its output holds no \"ThreadSanitizer failed to allocate\"")
    }
    if (refused) exit 1
    for (i = 1; i <= nfailed; i++) names = names (i > 1 ? ", " : "") failed[order[i]]
    print "tsan-rerun-gate: ThreadSanitizer could not map its shadow in every failed test (" names "): those once more"
  }'
