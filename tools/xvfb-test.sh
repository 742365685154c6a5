#!/usr/bin/env bash
# Runs one command on a private Xvfb server of its own. The display number is
# drawn at random from 100..9999 and the server itself claims it (its lock file
# is created exclusively), reporting through -displayfd once it is ready; a
# number already taken makes it exit at once and another is tried. So any number
# of these may start together (unlike `xvfb-run -a`, whose free-number search
# races), and none of them takes :0, where JUCE connects when DISPLAY is unset.
# Usage: xvfb-test.sh [--screen WIDTHxHEIGHTxDEPTH] [--window-manager PROGRAM] command...
# (1920x1080x24 unless given). A window manager (openbox) is started on the server
# and the command runs once it has taken the screen over.
set -euo pipefail
screen=1920x1080x24
wm=""
while [ $# -gt 0 ]; do
  case "$1" in
    --screen) screen="$2"; shift 2 ;;
    --window-manager) wm="$2"; shift 2 ;;
    *) break ;;
  esac
done
for attempt in $(seq 1 20); do
  number=$((100 + RANDOM % 9900))
  coproc XVFB { exec Xvfb ":$number" -displayfd 1 -screen 0 "$screen" -nolisten tcp 2>/dev/null; }
  server=$XVFB_PID
  if read -r -t 30 display <&"${XVFB[0]}"; then
    rc=0
    wm_pid=""
    if [ -n "$wm" ]; then
      ready="$(mktemp -u)"
      DISPLAY=":$display" "$wm" --startup "touch $ready" >/dev/null 2>&1 &
      wm_pid=$!
      for _ in $(seq 1 300); do [ -e "$ready" ] && break; sleep 0.1; done
      rm -f "$ready"
    fi
    DISPLAY=":$display" "$@" || rc=$?
    if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; fi
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    exit "$rc"
  fi
  wait "$server" 2>/dev/null || true
done
echo "xvfb-test: no X server could be started" >&2
exit 1
