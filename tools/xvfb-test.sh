#!/usr/bin/env bash
# Runs one command on a private Xvfb server of its own. The server picks a free
# display itself (-displayfd), so any number of these may start at once; unlike
# `xvfb-run -a`, two of them never race for the same display number.
set -euo pipefail
coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null; }
server=$XVFB_PID
read -r -t 30 display <&"${XVFB[0]}"
rc=0
DISPLAY=":$display" "$@" || rc=$?
kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true
exit "$rc"
