#!/usr/bin/env bash
# Fresh machine to installed plug-in: dependencies, Release build, and the VST3
# bundle copied to ~/.vst3 where Linux hosts look for it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh"
build="${QN_BUILD_DIR:-$root/build}"
bundle="$(find "$build" -path '*VST3/*.vst3' -maxdepth 6 -type d 2>/dev/null | head -n 1 || true)"
if [ -n "$bundle" ]; then
  mkdir -p "$HOME/.vst3"
  rm -rf "$HOME/.vst3/$(basename "$bundle")"
  cp -r "$bundle" "$HOME/.vst3/"
  echo "install: $(basename "$bundle") -> $HOME/.vst3"
else
  echo "install: no VST3 bundle was built"
fi
