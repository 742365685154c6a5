#!/usr/bin/env bash
# tools/check-includes.sh passes the tree as it is and fails on an include planted
# above its layer: in a copy of the libraries' folders, one planted include at a time,
# each must fail the check with a line that names the file and the header.
# Usage: check-includes-test.sh <path of check-includes.sh> <source root>
set -euo pipefail
checker="$1"
root="$2"
failures=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for d in base client unit update plugin; do
  cp -r "$root/$d" "$work/"
done

if ! out=$(bash "$checker" "$work" 2>&1); then
  echo "FAIL: the unchanged copy of the tree does not pass:" >&2
  echo "$out" >&2
  exit 1
fi

# file | the line planted at its top | what the failure must say
cases=(
  'update/UpdateVersion.cpp|#include "client/hw/HwIds.h"|"client/hw/HwIds.h" is of the layer hw, above update'
  'base/HwSafeXml.h|#include "update/UpdateVersion.h"|"update/UpdateVersion.h" is of the layer update, above base'
  'client/hw/HwFloatParameter.cpp|#include "client/hw/face/HwTheme.h"|is of the layer face, above hw'
  'client/hw/face/HwTheme.h|#include "update/UpdateConfig.h"|is of the layer update, above face'
  'client/hw/displays/HwDisplays.cpp|#include "client/hw/editor/HwEditor.h"|is of the layer editor, above displays'
  'client/hw/editor/HwEditor.cpp|#include "unit/LustrelUnit.h"|is of the layer product, above editor'
  'client/hw/HwResources.cpp|#include "LustrelData.h"|is of the layer product_pack, above hw'
  'unit/Engine.cpp|#include "unit/LustrelPort.h"|is of the layer product, above engine'
  'unit/bass/BassRowSet.h|#include "unit/Engine.h"|is of the layer engine, above bass'
  'unit/Engine.cpp|#include <juce_core/juce_core.h>|the engine and the bass model are plain C++ without JUCE'
  'update/UpdateVersion.cpp|#include "tests/support/HangGuard.h"|"tests/support/HangGuard.h" is no header of a library'
  'update/UpdateVersion.cpp|  #  include  "client/hw/HwIds.h"|"client/hw/HwIds.h" is of the layer hw, above update'
  'update/UpdateVersion.cpp|#include <client/hw/HwIds.h>|<client/hw/HwIds.h> is of the layer hw, above update'
  'base/HwSafeXml.h|#include <client/hw/HwIds.h>|<client/hw/HwIds.h> is of the layer hw, above base'
  'client/hw/HwFloatParameter.cpp|#include <client/hw/face/HwTheme.h>|<client/hw/face/HwTheme.h> is of the layer face, above hw'
  'base/HwSafeXml.h|#include "base/../client/hw/HwIds.h"|"base/../client/hw/HwIds.h" (client/hw/HwIds.h) is of the layer hw, above base'
  'client/hw/face/HwTheme.h|#include "../../../update/UpdateConfig.h"|(update/UpdateConfig.h) is of the layer update, above face'
)

for c in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$c"
  target="$work/$file"
  if [ ! -f "$target" ]; then
    echo "FAIL: $file is not in the tree (update the case)" >&2
    failures=$((failures + 1))
    continue
  fi
  cp "$target" "$work/saved"
  { echo "$line"; cat "$work/saved"; } >"$target"
  if out=$(bash "$checker" "$work" 2>&1); then
    echo "FAIL: $line in $file passes the check" >&2
    failures=$((failures + 1))
  elif [[ "$out" != *"$file:1: "*"$expected"* ]]; then
    echo "FAIL: $line in $file fails without naming it: $out" >&2
    failures=$((failures + 1))
  else
    echo "ok: $line in $file fails the check"
  fi
  cp "$work/saved" "$target"
done

# A folder the check knows no layer of is refused too, so a new library cannot slip past.
mkdir -p "$work/client/hw/newlayer"
echo '#pragma once' >"$work/client/hw/newlayer/X.h"
if out=$(bash "$checker" "$work" 2>&1) || [[ "$out" != *"client/hw/newlayer/X.h lies in no layer"* ]]; then
  echo "FAIL: a file in a folder of no layer is not refused: $out" >&2
  failures=$((failures + 1))
else
  echo "ok: a file in a folder of no layer fails the check"
fi

exit "$failures"
