#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for building and testing, then the UI's packages.
#   --windows   installs only what the Windows cross build and its Wine run need (scripts/test-windows.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

# The Windows cross build: the mingw-w64 compiler, Wine to run the tests, the tools that make the
# configure scripts of libsodium and Brotli from Debian's source packages, the build machine's Brotli for
# the asset compressor, and NSIS for the installer. The WebView2 SDK comes from NuGet through dotnet.
WINDOWS_APT_PACKAGES=(
  g++-mingw-w64-x86-64-posix wine64 autoconf automake libtool patch nsis
  cmake g++ pkg-config libbrotli-dev
)

if [ "${1:-}" = "--windows" ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  # Source packages (libsodium) come from deb-src entries beside apt's own.
  if [ -f /etc/apt/sources.list.d/debian.sources ] && [ ! -f /etc/apt/sources.list.d/debian-src.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
    updated=""
  fi
  missing=()
  for p in "${WINDOWS_APT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ "${#missing[@]}" -gt 0 ] || [ -n "${updated+x}" ]; then
    $SUDO apt-get update -qq
  fi
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  # The WebView2 SDK is restored by scripts/build-windows.sh with dotnet from the NuGet registry; neither
  # comes from apt. Once restored (build-windows/deps/nuget), the registry is not asked again.
  if ! command -v dotnet >/dev/null 2>&1; then
    echo "setup: dotnet (the .NET SDK) is missing: the Windows build restores the WebView2 SDK from NuGet with it;" \
      "install the .NET SDK and run this again" >&2
    exit 1
  fi
  if [ ! -d "${WINDOWS_BUILD_DIR:-build-windows}/deps/nuget/microsoft.web.webview2" ] &&
    ! DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 timeout 120 dotnet package search Microsoft.Web.WebView2 --exact-match --take 1 >/dev/null 2>&1; then
    echo "setup: the NuGet registry does not answer dotnet: the Windows build needs it once to restore" \
      "the WebView2 SDK (Microsoft.Web.WebView2)" >&2
    exit 1
  fi
  exit 0
fi

APT_PACKAGES=(
  build-essential cmake pkg-config
  nlohmann-json3-dev libgtest-dev libgmock-dev
  libcurl4-openssl-dev libssl-dev libsodium-dev libbrotli-dev
  libcpp-httplib-dev zlib1g-dev libsqlite3-dev libpq-dev
  libwebkit2gtk-4.1-dev libxtst-dev webkit2gtk-driver xvfb xauth imagemagick
  minisign curl time nodejs npm
  clang libclang-rt-14-dev
  nginx openssl
  # bench/patch measures the delta road beside these two.
  rsync zsync
  # The Linux players' apt repository (tools/release-tool/apt-repository.sh and its test): apt-ftparchive, gpg.
  apt-utils gnupg
  # The game service's tests start a throwaway PostgreSQL cluster of their own; the demo never needs it.
  postgresql-15
  # The end-to-end suite's Chromium road: the UI in the engine under WebView2 (e2e/lib/chromium.js).
  chromium chromium-driver
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  # node/npm may come from elsewhere on a developer machine; only ask apt for them if absent.
  filtered=()
  for p in "${missing[@]}"; do
    case "$p" in nodejs|npm) command -v "${p/nodejs/node}" >/dev/null 2>&1 && continue ;; esac
    filtered+=("$p")
  done
  if [ "${#filtered[@]}" -gt 0 ]; then
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    echo "setup: installing ${filtered[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${filtered[@]}"
  fi
fi

if [ -f ui/package-lock.json ]; then
  stamp=ui/node_modules/.lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s ui/package-lock.json "$stamp"; then
    # The lock file carries no download addresses; a transient registry miss is retried once.
    (cd ui && (npm ci --no-audit --no-fund || npm ci --no-audit --no-fund)) && cp ui/package-lock.json "$stamp"
  fi
fi
