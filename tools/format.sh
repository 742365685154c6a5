#!/usr/bin/env bash
# Formats the project's own C++ sources with Debian's clang-format, or checks them.
#   bash tools/format.sh           rewrites every file that is not formatted
#   bash tools/format.sh --check   changes nothing; lists the files that are not
#                                  formatted and fails if there are any
# Each file takes the nearest .clang-format above it: the root file (JUCE's layout), its
# variant for tests, benchmarks and tools, or the engine's (unit/, tests/unit/,
# bench/unit/, bench/bass/). The product's files among the engine's (Lustrel*) take the
# root file or, for their tests, the tests' file. A table or other hand layout that
# reads better as it is stands between "// clang-format off" and "// clang-format on".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
check=0
if [ "${1:-}" = "--check" ]; then check=1; fi
if ! command -v clang-format >/dev/null 2>&1; then
  echo "format: clang-format is not installed (Debian's clang-format package; tools/setup.sh installs it)" >&2
  exit 1
fi

bad=()
while IFS= read -r f; do
  style=(--style=file)
  case "$f" in
    unit/Lustrel*) style=("--style=file:$root/.clang-format") ;;
    tests/unit/Lustrel*) style=("--style=file:$root/tests/.clang-format") ;;
  esac
  if [ "$check" = 1 ]; then
    if ! clang-format "${style[@]}" --dry-run -Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
  else
    clang-format "${style[@]}" -i "$f"
  fi
done < <(git ls-files -- '*.cpp' '*.h' | grep -v '^cmake/')

if [ "$check" = 1 ]; then
  if [ ${#bad[@]} -ne 0 ]; then
    echo "format: ${#bad[@]} files are not formatted (bash tools/format.sh rewrites them):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
  fi
  echo "format: every file is formatted"
fi
