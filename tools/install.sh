#!/usr/bin/env bash
# Fresh machine to installed plug-in: dependencies, Release build of the VST3 and of
# what it links only (no tests, no benchmarks: tools/build.sh builds those in the same
# tree later), and the bundle copied to ~/.vst3 where Linux hosts look for it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/setup.sh"
QN_BUILD_TARGETS=LustrelPlugin_VST3 "$root/tools/build.sh"
build="${QN_BUILD_DIR:-$root/build}"
bundle="$(find "$build" -maxdepth 6 -path '*VST3/*.vst3' -type d 2>/dev/null | head -n 1 || true)"
if [ -z "$bundle" ]; then
  echo "install: the build produced no VST3 bundle under $build" >&2
  exit 1
fi
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/$(basename "$bundle")"
cp -r "$bundle" "$HOME/.vst3/"
echo "install: $(basename "$bundle") -> $HOME/.vst3"
