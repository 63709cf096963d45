#!/usr/bin/env bash
# Cross-builds the Windows programs and the Windows test suite into build-windows/ with Debian's
# mingw-w64. libsodium (which Debian does not ship for mingw) is built once from Debian's own source
# package and kept under build-windows/deps; later runs reuse it.
#   WINDOWS_BUILD_DIR   build folder (default build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${WINDOWS_BUILD_DIR:-build-windows}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
deps="$build/deps"
triple=x86_64-w64-mingw32
jobs=${JOBS:-$(nproc)}

if ! command -v "$triple-g++-posix" >/dev/null 2>&1; then
  echo "build-windows: $triple-g++-posix is missing (scripts/setup.sh --windows installs it)" >&2
  exit 1
fi

build_libsodium() {
  local stamp="$deps/prefix/lib/libsodium.a"
  [ -f "$stamp" ] && return 0
  echo "build-windows: cross-building libsodium from Debian's source package"
  local src="$deps/src"
  rm -rf "$src" && mkdir -p "$src"
  if ! (cd "$src" && apt-get source --download-only -qq libsodium >/dev/null 2>&1); then
    echo "build-windows: 'apt-get source libsodium' failed (deb-src entries missing? scripts/setup.sh --windows adds them)" >&2
    exit 1
  fi
  local orig debian_tar
  orig=$(ls "$src"/libsodium_*.orig.tar.* | head -n1)
  debian_tar=$(ls "$src"/libsodium_*.debian.tar.* | head -n1)
  mkdir -p "$src/tree"
  tar -xf "$orig" -C "$src/tree" --strip-components=1
  tar -xf "$debian_tar" -C "$src/tree"
  # Debian's patches (security fixes among them), in the order of their series file.
  if [ -f "$src/tree/debian/patches/series" ]; then
    while read -r p; do
      case "$p" in ''|'#'*) continue ;; esac
      patch -d "$src/tree" -p1 -s < "$src/tree/debian/patches/$p"
    done < "$src/tree/debian/patches/series"
  fi
  # The source package is the plain source tree: its configure script is made here, as Debian's build does.
  (cd "$src/tree" && autoreconf -fi >/dev/null 2>&1 && ./configure -q --host="$triple" --prefix="$deps/prefix" --disable-shared --enable-static \
      --disable-dependency-tracking CC="$triple-gcc-posix" >/dev/null && make -s -j"$jobs" >/dev/null && make -s install >/dev/null)
  rm -rf "$src"
}

mkdir -p "$deps"
build_libsodium

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DUPDATER_WINDOWS_DEPS="$deps/prefix" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j"$jobs" ${WINDOWS_TARGETS:+--target $WINDOWS_TARGETS}
