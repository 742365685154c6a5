#!/usr/bin/env bash
# Installs what the Windows x64 cross-build and its Wine tests need on a Debian 12
# machine beside what tools/setup.sh installs (tools/build-win.sh runs both): the
# MinGW-w64 compilers (posix threads), LLVM's linker, MinGW's zlib, Wine, and Debian's source
# packages of the libraries that Debian ships no MinGW build of (a deb-src entry
# beside the deb one).
# Idempotent: apt is only asked when something is missing.
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev libz-mingw-w64-dev wine64 dpkg-dev
  # LLVM's linker, for the cross-build's test programs (cmake/QnMingwLink.cmake)
  lld
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# Source packages: the deb-src twin of every deb822 entry of Debian's own list.
srclist=/etc/apt/sources.list.d/qn-deb-src.sources
need_update=0
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$srclist" >/dev/null
  else
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee /etc/apt/sources.list.d/qn-deb-src.list >/dev/null
  fi
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ] || [ "$need_update" = 1 ]; then
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup-win: installing ${missing[*]}"
  $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
else
  echo "setup-win: all ${#packages[@]} packages present"
fi
