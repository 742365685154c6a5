#!/usr/bin/env bash
# GCC's -wrapper for the links of the Windows cross-build (cmake/QnMingwLink.cmake):
# the link step (collect2) runs LLVM's linker with the same arguments instead, without
# GCC's linker-plugin options, which only GNU ld takes (nothing here is built with LTO).
# Any other step GCC starts through the wrapper runs as it is.
# Debian's MinGW GCC is built with its GNU linker's path fixed, so -fuse-ld=lld is not
# heard; GNU ld takes 10 to 20 s for each static link of JUCE, lld a fraction of a
# second. lld's own default stack reserve is 1 MB: the 2 MB of GNU ld's is kept, so the
# programs see the stack they had (a program that sets its own still gets it).
# Usage (by GCC): mingw-lld.sh <ld.lld> <program> <arguments...>
set -euo pipefail
lld="$1"
shift
if [ "$(basename "$1")" != collect2 ]; then
  exec "$@"
fi
shift
args=()
skip=0
for a in "$@"; do
  if [ "$skip" = 1 ]; then
    skip=0
    continue
  fi
  case "$a" in
    -plugin) skip=1 ;;
    -plugin-opt=*) ;;
    *) args+=("$a") ;;
  esac
done
exec "$lld" --stack 2097152 "${args[@]}"
