#!/usr/bin/env bash
# Cross-builds the Windows programs, the Windows test suite and the installer into build-windows/ with
# Debian's mingw-w64. libsodium and Brotli (which Debian does not ship for mingw) are built once from
# Debian's own source packages, and the WebView2 SDK is restored once from NuGet with dotnet; all of it is
# kept under build-windows/deps, where later runs reuse it.
#   WINDOWS_BUILD_DIR    build folder (default build-windows)
#   WINDOWS_CMAKE_ARGS   further CMake arguments, e.g. the operator's -DUPDATER_API_BASE=... settings
#   WINDOWS_DEPS_DIR     where the cross-built libraries and the SDK are kept (default: the build folder's
#                        deps/), so that another build folder can share them
#   BUILD_TYPE           CMake build type (default RelWithDebInfo, with the test hooks; Release for players)
#   WINDOWS_CONFIGURE_ONLY=1  configure the build folder and build nothing (its generated files only)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${WINDOWS_BUILD_DIR:-build-windows}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
deps=${WINDOWS_DEPS_DIR:-$build/deps}
case "$deps" in /*) ;; *) deps="$root/$deps" ;; esac
triple=x86_64-w64-mingw32
jobs=${JOBS:-$(nproc)}
# The one WebView2 SDK the window is built against.
webview2_version=1.0.2903.40
webview2_sdk="$deps/nuget/microsoft.web.webview2/$webview2_version"

if ! command -v "$triple-g++-posix" >/dev/null 2>&1; then
  echo "build-windows: $triple-g++-posix is missing (scripts/setup.sh --windows installs it)" >&2
  exit 1
fi

# Fetches a Debian source package into $deps/src/tree with Debian's patches (security fixes among them)
# applied in the order of their series file. When the security archive does not serve the sources, the
# release's own archive is asked.
debian_source() {
  local package=$1 src="$deps/src"
  rm -rf "$src" && mkdir -p "$src"
  if ! (cd "$src" && apt-get source --download-only -qq "$package" >/dev/null 2>&1); then
    local parts="$deps/apt-main"
    mkdir -p "$parts"
    awk 'BEGIN{RS="";ORS="\n\n"} !/security/' /etc/apt/sources.list.d/debian.sources 2>/dev/null |
      sed 's/^Types: deb$/Types: deb-src/' > "$parts/main.sources"
    rm -f "$src"/*
    if ! (cd "$src" && apt-get source --download-only -qq -o Dir::Etc::SourceParts="$parts" -o Dir::Etc::SourceList=/dev/null \
          "$package" >/dev/null 2>&1); then
      echo "build-windows: 'apt-get source $package' failed (deb-src entries missing? scripts/setup.sh --windows adds them)" >&2
      exit 1
    fi
    echo "build-windows: $package's sources from the release archive (the security archive did not serve them)"
  fi
  local orig debian_tar
  orig=$(ls "$src"/"$package"_*.orig.tar.* | head -n1)
  upstream_version=$(basename "$orig" | sed 's/^[^_]*_\(.*\)\.orig\.tar\..*$/\1/')
  debian_tar=$(ls "$src"/"$package"_*.debian.tar.* | head -n1)
  mkdir -p "$src/tree"
  tar -xf "$orig" -C "$src/tree" --strip-components=1
  tar -xf "$debian_tar" -C "$src/tree"
  if [ -f "$src/tree/debian/patches/series" ]; then
    while read -r p; do
      case "$p" in ''|'#'*) continue ;; esac
      patch -d "$src/tree" -p1 -s < "$src/tree/debian/patches/$p"
    done < "$src/tree/debian/patches/series"
  fi
}

# A library from Debian's source package, configured for mingw as a static library under $deps/prefix.
# The source package is the plain source tree: its configure script is made here, as Debian's build does.
build_static_library() {
  local package=$1 stamp=$2
  [ -f "$deps/prefix/lib/$stamp" ] && return 0
  echo "build-windows: cross-building $package from Debian's source package"
  debian_source "$package"
  (cd "$deps/src/tree" && autoreconf -fi >/dev/null 2>&1 && ./configure -q --host="$triple" --prefix="$deps/prefix" --disable-shared --enable-static \
      --disable-dependency-tracking CC="$triple-gcc-posix" >/dev/null && make -s -j"$jobs" >/dev/null 2>&1 && make -s install >/dev/null)
  # Brotli's autotools build takes its version from git and writes 0.0.0 into its pkg-config files.
  sed -i "s/^Version: 0\.0\.0$/Version: $upstream_version/" "$deps/prefix/lib/pkgconfig/"*.pc
  rm -rf "$deps/src"
}

# The WebView2 SDK (headers and the x64 loader) from NuGet, restored once by the machine's dotnet into
# $deps/nuget: a project that only downloads the package, built nowhere.
restore_webview2_sdk() {
  [ -f "$webview2_sdk/build/native/include/WebView2.h" ] && return 0
  if ! command -v dotnet >/dev/null 2>&1; then
    echo "build-windows: dotnet is missing; it restores the WebView2 SDK $webview2_version from NuGet (scripts/setup.sh --windows)" >&2
    exit 1
  fi
  echo "build-windows: restoring the WebView2 SDK $webview2_version with dotnet"
  local project="$deps/webview2-restore"
  mkdir -p "$project"
  cat > "$project/restore.csproj" <<PROJ
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <TargetFramework>net\$(BundledNETCoreAppTargetFrameworkVersion)</TargetFramework>
  </PropertyGroup>
  <ItemGroup>
    <PackageDownload Include="Microsoft.Web.WebView2" Version="[$webview2_version]" />
  </ItemGroup>
</Project>
PROJ
  if ! DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore "$project/restore.csproj" --packages "$deps/nuget" >"$project/restore.log" 2>&1; then
    cat "$project/restore.log" >&2
    echo "build-windows: dotnet could not restore Microsoft.Web.WebView2 $webview2_version from NuGet (is the registry reachable?)" >&2
    exit 1
  fi
}

# embed-assets runs on the build machine while the Windows build compresses the UI into updater.exe.
build_embed_assets() {
  local tool="$deps/host/embed-assets"
  [ "$tool" -nt tools/embed-assets/main.cpp ] && return 0
  mkdir -p "$deps/host"
  # shellcheck disable=SC2046
  g++ -std=c++20 -O2 tools/embed-assets/main.cpp -o "$tool" $(pkg-config --cflags --libs libbrotlienc)
}

mkdir -p "$deps"
build_static_library libsodium libsodium.a
# Brotli decodes the UI embedded in updater.exe.
build_static_library brotli libbrotlidec.a
restore_webview2_sdk
build_embed_assets
if [ ! -f ui/dist/index.html ] && [ -f ui/package.json ]; then
  (cd ui && { [ -d node_modules ] || npm ci --no-audit --no-fund; } && npm run build --silent)
fi

# shellcheck disable=SC2086
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DUPDATER_WINDOWS_DEPS="$deps/prefix" -DUPDATER_WEBVIEW2_SDK="$webview2_sdk" -DUPDATER_EMBED_ASSETS="$deps/host/embed-assets" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${WINDOWS_CMAKE_ARGS:-} >/dev/null
[ "${WINDOWS_CONFIGURE_ONLY:-}" = 1 ] && exit 0
# shellcheck disable=SC2086
cmake --build "$build" -j"$jobs" ${WINDOWS_TARGETS:+--target $WINDOWS_TARGETS}
# The installer, of the programs just built (velquo-launcher-setup-{VERSION}.exe in the build folder).
if [ -z "${WINDOWS_TARGETS:-}" ]; then
  if ! command -v makensis >/dev/null 2>&1; then
    echo "build-windows: makensis is missing for the installer (scripts/setup.sh --windows installs NSIS)" >&2
    exit 1
  fi
  cmake --build "$build" --target installer
fi
