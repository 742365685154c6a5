#!/usr/bin/env bash
# Checks that every library's files include only headers of their own layer and of the
# layers below it. The link checks (<library>_layer_check) catch a call into a layer
# above; this catches the include itself, which builds unnoticed when all it takes from
# the header is inline (a constant, a type, an inline function).
#   bash tools/check-includes.sh [root]   checks the tree at root (default: this one),
#                                         lists every include that reaches too high and
#                                         fails if there is one
# From the bottom up (a layer may include its own headers and those listed after it):
#   unit/bass/           kestrune_bass        the standard library only
#   unit/ (not Lustrel*) kestrune_engine      unit/bass/
#   base/                quarnel_hw_base      JUCE
#   client/hw/           quarnel_hw           base/, the framework's resource packs
#   update/              quarnel_update       base/
#   client/hw/face/      quarnel_hw_face      client/hw/ and below
#   client/hw/displays/  quarnel_hw_displays  client/hw/face/ and below
#   client/hw/editor/    quarnel_hw_editor    client/hw/displays/, update/ and below
#   unit/Lustrel*        lustrel_unit         everything above, the product's resource pack
# An include is resolved as the compiler resolves it, the root being an include folder
# of every library: a quoted name beside the file first, then from the root; a name in
# angle brackets from the root. Either is taken with its "." and ".." steps resolved.
# What it reaches that is of no layer (tests/, a header of no library) is refused; an
# angle-bracket name that is nowhere under the root is a system or library header, and
# a JUCE one is refused in the engine and the bass model.
set -euo pipefail
root="$(cd "${1:-$(dirname "$0")/..}" && pwd)"
cd "$root"

# Sets layer to the layer of a path below the root, or to nothing. (Functions that set
# a variable, not command substitutions: the check reads some 1500 lines.)
layer_of() {
  case "$1" in
    unit/bass/*) layer=bass ;;
    unit/Lustrel*) layer=product ;;
    unit/*) layer=engine ;;
    base/*) layer=base ;;
    client/hw/face/*) layer=face ;;
    client/hw/displays/*) layer=displays ;;
    client/hw/editor/*) layer=editor ;;
    client/hw/*/*) layer= ;;
    client/hw/*) layer=hw ;;
    update/*) layer=update ;;
    plugin/*) layer=plugin ;;
    # The generated resource packs (resources/), each with its own header.
    QuarnHwBrand.h | QuarnNoticesData.h) layer=packs ;;
    LustrelData.h) layer=product_pack ;;
    *) layer= ;;
  esac
}

# Sets path to a relative path with its "." and ".." steps resolved (leading ".." kept:
# that is outside the root, of no layer).
normalise() {
  local part parts out=()
  local IFS=/
  read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    case "$part" in
      "" | .) ;;
      ..)
        if [ ${#out[@]} -gt 0 ] && [ "${out[-1]}" != .. ]; then unset 'out[-1]'; else out+=(..); fi
        ;;
      *) out+=("$part") ;;
    esac
  done
  path="${out[*]}"
}

# Sets allowed to the layers a layer's files may include, its own first.
allowed_for() {
  case "$1" in
    bass) allowed="bass" ;;
    engine) allowed="engine bass" ;;
    base) allowed="base" ;;
    hw) allowed="hw base packs" ;;
    update) allowed="update base" ;;
    face) allowed="face hw base packs" ;;
    displays) allowed="displays face hw base packs" ;;
    editor) allowed="editor displays face hw update base packs" ;;
    product) allowed="product product_pack engine bass editor displays face hw update base packs" ;;
    plugin) allowed="plugin product product_pack engine bass editor displays face hw update base packs" ;;
  esac
}

folders=()
for d in base client unit update plugin; do
  if [ -d "$d" ]; then folders+=("$d"); fi
done
if [ ${#folders[@]} -eq 0 ]; then
  echo "includes: no source folders under $root" >&2
  exit 2
fi

mapfile -t files < <(find "${folders[@]}" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.h.in' \) | LC_ALL=C sort)
bad=0
for file in "${files[@]}"; do
  layer_of "$file"
  if [ -z "$layer" ]; then
    echo "includes: $file lies in no layer (add its folder to tools/check-includes.sh)" >&2
    bad=$((bad + 1))
  fi
done

# Every include line of every file, as file:line:text.
while IFS= read -r hit; do
  file="${hit%%:*}" rest="${hit#*:}"
  n="${rest%%:*}" line="${rest#*:}"
  layer_of "$file"
  from="$layer"
  if [ -z "$from" ]; then continue; fi
  allowed_for "$from"
  if [[ ! "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]*)[\"\>] ]]; then
    continue
  fi
  kind="${BASH_REMATCH[1]}" name="${BASH_REMATCH[2]}"
  if [ "$kind" = "<" ]; then
    spelled="<$name>"
  else
    spelled="\"$name\""
  fi
  if [ "$kind" = '"' ] && [ -f "${file%/*}/$name" ]; then
    normalise "${file%/*}/$name"
  elif [ "$kind" = '"' ] || [ -f "$name" ]; then
    normalise "$name"
  else
    # System and library headers; JUCE's stay out of the engine and the bass model.
    if [[ ( "$from" = engine || "$from" = bass ) && "$name" == juce* ]]; then
      echo "includes: $file:$n: $spelled: the engine and the bass model are plain C++ without JUCE" >&2
      bad=$((bad + 1))
    fi
    continue
  fi
  target="$path"
  if [ "$target" != "$name" ]; then spelled="$spelled ($target)"; fi
  layer_of "$target"
  if [ -z "$layer" ]; then
    echo "includes: $file:$n: $spelled is no header of a library's layer" >&2
    bad=$((bad + 1))
  elif [[ " $allowed " != *" $layer "* ]]; then
    echo "includes: $file:$n: $spelled is of the layer $layer, above $from (which may include: $allowed)" >&2
    bad=$((bad + 1))
  fi
done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include' "${files[@]}" || true)

if [ "$bad" -ne 0 ]; then
  echo "includes: $bad includes reach above their layer" >&2
  exit 1
fi
echo "includes: the ${#files[@]} files of the libraries include only their own layer and the layers below"
