#!/usr/bin/env bash
# The maker's name and site are build settings: configured with -DQN_MAKER_NAME and
# -DQN_MANUAL_SITE, every part of the build that carries them carries the set values
# (the product, the editor, the plug-in's company name, site and bundle id, the update
# checker, the art generator, the notices), and none the defaults. A name or a site the
# build cannot carry stops the configure with the setting's name.
#
# Usage: maker-settings-test.sh <source root>
set -uo pipefail
root="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
gen=()
if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

tree="$scratch/other"
if ! cmake -S "$root" -B "$tree" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DQN_MAKER_NAME=Other -DQN_MANUAL_SITE=https://other.test >"$scratch/configure.log" 2>&1; then
  cat "$scratch/configure.log"
  echo "FAIL: the configure with QN_MAKER_NAME=Other and QN_MANUAL_SITE=https://other.test failed"
  exit 1
fi

# The compile definitions and settings of every target, as the generator wrote them.
defs="$scratch/defs.txt"
find "$tree" \( -name build.ninja -o -name flags.make -o -name Defs.txt \) -exec cat {} + >"$defs"
for expected in 'LUSTREL_MAKER=\"Other\"' 'QN_MANUAL_SITE=\"https://other.test\"' \
  'QN_MAKER_SITE=\"https://other.test\"' 'QN_ARTGEN_MAKER=\"Other\"' \
  'JucePlugin_Manufacturer=\"Other\"' 'JucePlugin_ManufacturerWebsite=\"https://other.test\"' \
  'JucePlugin_CFBundleIdentifier=com.Other.LustrelFreeDemo'; do
  grep -qF -- "$expected" "$defs" || fail "no target is built with $expected"
done
if grep -E -o '[A-Za-z_]+=(\\")?(Quarnel|https://www\.quarnel\.com)\b|com\.Quarnel\.[A-Za-z0-9.]*' "$defs" | sort -u | grep .; then
  fail "the definitions above still carry the default maker or site"
fi
grep -qF '#define QN_UPDATE_MAKER "Other"' "$tree/update/generated/update/UpdateBuildSettings.h" ||
  fail "the update checker's settings do not carry the maker's name"
notices="$tree/resources/notices/THIRD-PARTY-NOTICES.txt"
grep -qF 'QN-R38 Enhancer by Other is free software' "$notices" || fail "the notices do not name the set maker"
if grep -n 'Quarnel\|@QN_' "$notices"; then fail "the notices keep the default maker or a placeholder"; fi

# Refused whole, with the setting named.
refused() {
  local setting="$1"
  shift
  if cmake -S "$root" -B "$scratch/refused" "${gen[@]}" "$@" >"$scratch/refused.log" 2>&1; then
    fail "the configure with $* went through"
  elif ! grep -q "$setting" "$scratch/refused.log"; then
    fail "the configure with $* failed without naming $setting"
  fi
  rm -rf "$scratch/refused"
}
refused QN_MAKER_NAME -DQN_MAKER_NAME=
refused QN_MAKER_NAME '-DQN_MAKER_NAME=Other"Name'
refused QN_MANUAL_SITE -DQN_MANUAL_SITE=http://other.test
refused QN_MANUAL_SITE '-DQN_MANUAL_SITE=https://other.test/a b'

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "the maker's settings reach every part of the build; bad ones are refused"
