#!/usr/bin/env bash
# Runs a Windows test program (the rest of the command line: the Wine runner and
# the program with its arguments) with the fixtures that only the Unix side can
# make: Wine makes no junctions or links itself, but shows a Unix link to a folder
# as a reparse point, and a folder of another Unix user as another owner's.
# QN_WINE_FIXTURES names the tree (as a Windows path) for the program:
#   updates/                      private to this user (0700)
#   updates/LustrelDemo-1/a/link  -> outside
#   updates/LustrelDemo-2         -> outside
#   linked/Quarnel Updates        -> elsewhere
#   outside/precious              "keep"
#   foreign/                      owned by nobody (only when run as root)
# The tree is made afresh for every run and removed after it.
set -euo pipefail
fx="$(mktemp -d "${TMPDIR:-/tmp}/qn-wine-fixtures-XXXXXX")"
trap 'rm -rf "$fx"' EXIT
mkdir -m 700 "$fx/updates" "$fx/updates/LustrelDemo-1" "$fx/updates/LustrelDemo-1/a" \
  "$fx/outside" "$fx/elsewhere" "$fx/linked"
printf keep > "$fx/outside/precious"
ln -s "$fx/outside" "$fx/updates/LustrelDemo-1/a/link"
ln -s "$fx/outside" "$fx/updates/LustrelDemo-2"
ln -s "$fx/elsewhere" "$fx/linked/Quarnel Updates"
if [ "$(id -u)" = 0 ]; then
  mkdir -m 700 "$fx/foreign"
  chown 65534:65534 "$fx/foreign"
fi
export QN_WINE_FIXTURES="Z:${fx//\//\\}"
"$@"
