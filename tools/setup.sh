#!/usr/bin/env bash
# Installs every Debian package the project needs on a Debian 12 machine.
# Idempotent: packages already present are left alone, and apt is only asked
# when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git patch
  juce-modules-source
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev
  libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
  libgl1-mesa-dev libcurl4-openssl-dev libpng-dev libjpeg-dev zlib1g-dev
  libsodium-dev libssl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-roboto-unhinted libxtst-dev openbox
  # tools/format.sh: the formatting check of every test run
  clang-format
  # plugin_process_tests: the plug-in's child processes, traced
  strace
  # bench_peer: Calf Exciter as the speed peer, hosted through lilv
  calf-plugins liblilv-dev lv2-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q "${missing[@]}"
