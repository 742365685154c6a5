#!/usr/bin/env bash
# Cross-builds the Windows x64 VST3 ("QN-R38 Enhancer Free Demo.vst3") and the test
# programs that run under Wine, with MinGW-w64, in ./build-win:
#   1. installs everything it needs on a fresh Debian 12 machine: the native tools
#      and JUCE's sources (tools/setup.sh), then MinGW-w64, Wine and the source
#      package entries (tools/setup-win.sh); both ask apt only for what is missing;
#   2. builds the static libraries Debian has no MinGW build of, once, from Debian's
#      source packages, into build-win/deps (libpng, libjpeg-turbo, libsodium, libcurl
#      with Schannel, GoogleTest); zlib is MinGW's own;
#   3. configures and builds the project with cmake/mingw-w64-x86_64.cmake.
# The bundle lands in build-win/plugin/LustrelPlugin_artefacts/Release/VST3/.
# Extra arguments go to the project's CMake configure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QN_WIN_BUILD_DIR:-$root/build-win}"
jobs="${QN_JOBS:-$(nproc)}"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
bash "$root/tools/setup.sh"
bash "$root/tools/setup-win.sh"

deps="$build/deps"
prefix="$deps/prefix"
mkdir -p "$deps/src" "$prefix"
gen=()
if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Unpacks Debian's source package <name> into deps/src once; prints its folder.
# The newest version the lists name comes first; one the archive no longer holds
# is skipped for the next.
fetch_source() {
  local name="$1" dir
  dir=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$name-*" | head -n 1)
  if [ -n "$dir" ]; then echo "$dir"; return; fi
  local v
  for v in $(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | sort -rV | uniq); do
    if (cd "$deps/src" && apt-get source -q "$name=$v" >"$deps/src/$name.log" 2>&1); then
      dir=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$name-*" | head -n 1)
      if [ -n "$dir" ]; then echo "$dir"; return; fi
    fi
  done
  echo "build-win: could not fetch Debian's source package $name (see $deps/src/$name.log)" >&2
  exit 1
}

# Builds one dependency with CMake, static, into the prefix, unless its stamp says
# it was built already with the same recipe.
build_dep() {
  local name="$1" source="$2"
  shift 2
  local recipe="$source $* $(sha256sum "$toolchain" | cut -c1-16)"
  if [ -f "$deps/$name.stamp" ] && [ "$(cat "$deps/$name.stamp")" = "$recipe" ]; then
    return
  fi
  echo "== build-win: $name"
  rm -rf "$deps/build-$name"
  cmake -S "$source" -B "$deps/build-$name" "${gen[@]}" "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQN_WIN_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$deps/build-$name.log"
  cmake --build "$deps/build-$name" --parallel "$jobs" >>"$deps/build-$name.log"
  cmake --install "$deps/build-$name" >>"$deps/build-$name.log"
  echo "$recipe" >"$deps/$name.stamp"
}

# libcurl's configure, most of the dependencies' time, runs its checks one at a time: it
# goes on beside the others, which it needs none of.
curl=$(fetch_source curl)
build_dep libcurl "$curl" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON \
  -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
  -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_UNIX_SOCKETS=OFF -DCURL_DISABLE_LDAP=ON \
  -DENABLE_MANUAL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none &
curl_job=$!
trap 'kill "$curl_job" 2>/dev/null || true' EXIT

png=$(fetch_source libpng1.6)
build_dep libpng "$png" -DZLIB_USE_STATIC_LIBS=ON -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
  -DPNG_HARDWARE_OPTIMIZATIONS=OFF -Dld-version-script=OFF

jpeg=$(fetch_source libjpeg-turbo)
# (-Wno-dev: its CMake code predates a Ninja policy, which CMake would remind of.)
build_dep libjpeg "$jpeg" -Wno-dev -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
  -DWITH_JPEG8=OFF
# JUCE reads the library's internal header too (it defines JPEG_INTERNALS).
cp "$jpeg/jpegint.h" "$prefix/include/"

sodium=$(fetch_source libsodium)
build_dep libsodium "$root/cmake/win-deps/libsodium" -DSODIUM_SOURCE_DIR="$sodium"

build_dep googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

if ! wait "$curl_job"; then
  echo "build-win: libcurl did not build (see $deps/build-libcurl.log)" >&2
  exit 1
fi
trap - EXIT

# The project. Only the dependency prefix's pkg-config files are seen.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
export PKG_CONFIG_PATH=""
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${gen[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQN_WIN_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DJUCE_DIR="$(dirname "$(find /usr/lib -path '*cmake/JUCE-*/JUCEConfig.cmake' | head -n 1)")" \
    -DZLIB_USE_STATIC_LIBS=ON -DQN_BUILD_WIN_VST3=ON -DQN_BUILD_BENCH=OFF "$@"
else
  cmake "$build" "$@" >/dev/null
fi
cmake --build "$build" --parallel "$jobs"
