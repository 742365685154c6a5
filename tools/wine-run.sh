#!/usr/bin/env bash
# Runs one Windows program of the cross-built tree (build-win) under Wine, in a
# private Wine prefix kept in that build folder, created on first use (concurrent
# callers wait for it), with HOME set to a folder of the build folder (Wine links
# the prefix's Documents there). Without a window server: DISPLAY is cleared, so
# nothing the program does can reach a desktop. --display keeps the caller's
# DISPLAY (a private Xvfb server of tools/xvfb-test.sh) and uses a prefix of its
# own, for programs that open windows. --new-prefix (after --display) makes a
# prefix for this one run instead, and runs the program in the Wine session that
# made it, as a new user's first start of a program finds Wine; it is removed
# afterwards. --prefix NAME (without --display) uses the prefix NAME of the build
# folder instead of the shared one, for programs that change the prefix's settings
# for themselves and so cannot run beside the others'.
# The build folder is the nearest folder above the program holding a CMakeCache.txt,
# or QN_WINE_BUILD_DIR.
# Wine runs with the address space laid out as without randomisation, where the
# system allows it (below).
# Usage: wine-run.sh [--display [--new-prefix] | --prefix NAME] program.exe [arguments...]
set -euo pipefail
wine="${QN_WINE:-/usr/lib/wine/wine64}"
display=0
new_prefix=0
prefix=wine
if [ "${1:-}" = "--display" ]; then
  display=1
  shift
  if [ "${1:-}" = "--new-prefix" ]; then
    new_prefix=1
    shift
  fi
elif [ "${1:-}" = "--prefix" ]; then
  prefix="$2"
  shift 2
fi
program="$1"
shift
build="${QN_WINE_BUILD_DIR:-}"
if [ -z "$build" ]; then
  d="$(cd "$(dirname "$program")" && pwd)"
  while [ "$d" != "/" ] && [ ! -f "$d/CMakeCache.txt" ]; do d="$(dirname "$d")"; done
  if [ "$d" = "/" ]; then
    echo "wine-run: $program is not inside a build folder; set QN_WINE_BUILD_DIR" >&2
    exit 2
  fi
  build="$d"
fi

# Wine links the prefix's Documents, Desktop and Downloads to HOME: a home of its
# own keeps the user's real ones out of the tests' reach.
export HOME="$build/wine-home"
mkdir -p "$HOME"
unset XDG_DOCUMENTS_DIR XDG_DESKTOP_DIR XDG_DOWNLOAD_DIR XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
if [ "$new_prefix" = 1 ]; then
  export WINEPREFIX="$build/wine-new-$$"
elif [ "$display" = 1 ]; then
  export WINEPREFIX="$build/wine-display"
else
  export WINEPREFIX="$build/$prefix"
  unset DISPLAY WAYLAND_DISPLAY
fi

# Debian's wine64 comes without Wine's preloader, which holds Wine's fixed
# addresses (the shared user data page at 0x7ffe0000 among them) before anything
# else is mapped. With the address space randomised, about one start in a thousand
# here found that page taken and ended with status 1 within a few milliseconds,
# before the program ran, saying only "failed to map the shared user data" in an
# error line that WINEDEBUG=-all hides. Laid out as without randomisation
# (tools/no-aslr.sh), no start has failed.
no_aslr=(bash "$(cd "$(dirname "$0")" && pwd)/no-aslr.sh")

# A new prefix: made here and used at once, in the Wine session wineboot started,
# as on a new user's first start (in that session Wine 8 could not start its COM
# service for a program that asked for it: docs/windows.md).
if [ "$new_prefix" = 1 ]; then
  rm -rf "$WINEPREFIX"
  trap '"$(dirname "$wine")/wineserver" -k 2>/dev/null || true; "$(dirname "$wine")/wineserver" -w 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
  "${no_aslr[@]}" "$wine" wineboot --init >/dev/null 2>&1 || true
  # (The registry reaches its files only when the session ends.)
  if [ ! -d "$WINEPREFIX/drive_c/windows/system32" ]; then
    echo "wine-run: wineboot could not create $WINEPREFIX" >&2
    exit 2
  fi
# One wineboot for the prefix, whoever comes first; the others wait for it.
elif [ ! -f "$WINEPREFIX/.qn-ready" ]; then
  mkdir -p "$build"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.qn-ready" ]; then
    rm -rf "$WINEPREFIX"
    "${no_aslr[@]}" "$wine" wineboot --init >/dev/null 2>&1 || true
    "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "wine-run: wineboot could not create $WINEPREFIX" >&2
      exit 2
    fi
    touch "$WINEPREFIX/.qn-ready"
  fi
  flock -u 9
  exec 9>&-
fi

# Runs the program once, or twice where the first start never reached it: now and then
# (once in the 271 Wine tests of a clean run) a program ended within milliseconds,
# printing nothing of its own, with only Wine's "wine client error:0: recvmsg: Connection reset
# by peer" from its loader talking to the prefix's server. Only that start runs once
# more: a program that printed anything, or failed without Wine's client error, keeps
# its failure.
run() {
  local out err rc=0
  out=$(mktemp)
  err=$(mktemp)
  "${no_aslr[@]}" "$wine" "$program" "$@" > >(tee "$out") 2> >(tee "$err" >&2) || rc=$?
  wait
  lost=0
  if [ "$rc" != 0 ] && [ ! -s "$out" ] && grep -q '^wine client error:' "$err" \
     && ! grep -qv -e '^wine client error:' -e '^$' "$err"; then
    lost=1
  fi
  rm -f "$out" "$err"
  return "$rc"
}
start() {
  local rc=0
  run "$@" || rc=$?
  if [ "$lost" = 1 ]; then
    echo "wine-run: Wine could not start $program (its client lost the server): once more" >&2
    rc=0
    run "$@" || rc=$?
  fi
  return "$rc"
}

rc=0
start "$@" || rc=$?
# Wine's desktop process stays bound to the X server it first met, which goes away
# with its caller: end this prefix's Wine processes with the program, so the next
# caller's server is the one used. Programs of this prefix must not run together.
if [ "$display" = 1 ]; then
  "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
fi
exit "$rc"
