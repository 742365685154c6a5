#!/usr/bin/env bash
# Runs one command on a private Xvfb server of its own. The display number is
# drawn at random from 100..9999 and the server itself claims it (its lock file
# is created exclusively), reporting through -displayfd once it is ready; a
# number already taken makes it exit at once and another is tried. So any number
# of these may start together (unlike `xvfb-run -a`, whose free-number search
# races), and none of them takes :0, where JUCE connects when DISPLAY is unset.
# Usage: xvfb-test.sh [--screen WIDTHxHEIGHTxDEPTH] [--window-manager PROGRAM] command...
# (1920x1080x24 unless given). With --window-manager (openbox, say) that program
# is started on the server and the command runs once it has taken the screen
# over; without it the server has no window manager.
#
# The server and the window manager go whenever this script does: on every exit
# (the command's end, an error, INT, TERM or HUP) it stops them and the command,
# and both are started with the kernel's parent-death signal (setpriv
# --pdeathsig), so a SIGKILL of this script alone (a runner's timeout) takes them
# with it too. The command runs in the background and is waited for, so that a
# signal is acted on at once rather than when the command ends.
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

# Prefixes a program so that it is killed when this script ends, where util-linux's
# setpriv is there (it is on every Debian system).
with_parent=()
if command -v setpriv >/dev/null 2>&1; then with_parent=(setpriv --pdeathsig KILL); fi

server=""
wm_pid=""
command_pid=""
ready=""
# (A command still running is sent TERM but not waited for: one that ignores it must
# not keep the server up.)
stop() {
  local pid
  for pid in "$command_pid" "$wm_pid" "$server"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  done
  for pid in "$wm_pid" "$server"; do
    if [ -n "$pid" ]; then wait "$pid" 2>/dev/null || true; fi
  done
  command_pid="" wm_pid="" server=""
  if [ -n "$ready" ]; then rm -f "$ready"; fi
}
trap stop EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

for attempt in $(seq 1 20); do
  number=$((100 + RANDOM % 9900))
  coproc XVFB { exec "${with_parent[@]}" Xvfb ":$number" -displayfd 1 -screen 0 "$screen" -nolisten tcp 2>/dev/null; }
  server=$XVFB_PID
  if read -r -t 30 display <&"${XVFB[0]}"; then
    rc=0
    if [ -n "$wm" ]; then
      ready="$(mktemp -u)"
      DISPLAY=":$display" "${with_parent[@]}" "$wm" --startup "touch $ready" >/dev/null 2>&1 &
      wm_pid=$!
      for _ in $(seq 1 300); do [ -e "$ready" ] && break; sleep 0.1; done
      rm -f "$ready"
      ready=""
    fi
    # Standard input stays the command's own (a background job would get /dev/null).
    DISPLAY=":$display" "$@" <&0 &
    command_pid=$!
    wait "$command_pid" || rc=$?
    command_pid=""
    stop
    exit "$rc"
  fi
  wait "$server" 2>/dev/null || true
  server=""
done
echo "xvfb-test: no X server could be started" >&2
exit 1
