#!/usr/bin/env bash
# tools/xvfb-test.sh leaves nothing running however it ends: its X server (and its
# window manager) go when the command ends, whose exit code it passes on, when
# the script is sent TERM, and when the script alone is killed with SIGKILL, as a
# runner that gives up on it may do.
# Usage: xvfb-test-cleanup.sh <path of xvfb-test.sh> [window manager]
set -euo pipefail
launcher="$1"
wm="${2:-}"
failures=0

# The command the launcher runs in the checks below: sleep under a name of its own, so
# that it is not mistaken for a sleep of the launcher's (its wait for the window
# manager polls with sleep), and with its output in a file, so that a command left
# behind would hold no pipe of the test runner's open.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$(command -v sleep)" "$work/qnprobe"

# A process still running: there, and not a zombie waiting to be reaped.
alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat="${stat##*) }"
  [ "${stat%% *}" != Z ]
}

# The first child of <pid> named <name>, waited for up to 30 s.
child_named() {
  local pid
  for _ in $(seq 1 300); do
    pid=$(pgrep -P "$1" -x "$2" | head -n 1 || true)
    if [ -n "$pid" ]; then echo "$pid"; return; fi
    sleep 0.1
  done
  return 1
}

check() {
  local signal="$1" wm_args=() script server manager="" command
  shift
  if [ "$#" -gt 0 ]; then wm_args=(--window-manager "$1"); fi
  local what="$signal${1:+ with $1}"
  "$launcher" --screen 640x480x24 "${wm_args[@]}" "$work/qnprobe" 300 >"$work/launcher.log" 2>&1 &
  script=$!
  if ! server=$(child_named "$script" Xvfb) || ! command=$(child_named "$script" qnprobe); then
    echo "FAIL ($what): the launcher did not start its server and command" >&2
    cat "$work/launcher.log" >&2
    kill -KILL "$script" 2>/dev/null || true
    failures=$((failures + 1))
    return
  fi
  if [ "$#" -gt 0 ]; then manager=$(child_named "$script" "$(basename "$1")" || true); fi
  kill "-$signal" "$script"
  wait "$script" 2>/dev/null || true
  local left=""
  for _ in $(seq 1 100); do
    left=""
    for pid in $server $manager; do
      if alive "$pid"; then left="$left $pid"; fi
    done
    [ -z "$left" ] && break
    sleep 0.1
  done
  if [ -n "$left" ]; then
    echo "FAIL ($what): still running after the launcher went:$left" >&2
    kill -KILL $left 2>/dev/null || true
    failures=$((failures + 1))
  else
    echo "ok ($what): server${manager:+ and window manager} gone"
  fi
  kill -KILL "$command" 2>/dev/null || true
}

# The command's own end: its exit code comes back, and it saw the private display.
rc=0
"$launcher" --screen 640x480x24 sh -c 'case "$DISPLAY" in :[1-9]*) exit 7 ;; esac; exit 1' || rc=$?
if [ "$rc" -ne 7 ]; then
  echo "FAIL: the command's exit code came back as $rc, not 7" >&2
  failures=$((failures + 1))
else
  echo "ok (command's end): exit code passed on"
fi

for signal in TERM KILL; do
  check "$signal"
  if [ -n "$wm" ]; then check "$signal" "$wm"; fi
done

exit "$failures"
