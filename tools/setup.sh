#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and builds Quillaro. Safe to run again:
# installed packages, fetched sources and finished build steps are reused.
#   tools/setup.sh [cmake build targets...]
# QUILLARO_BUILD_DIR picks the build folder (build/release); QUILLARO_CMAKE_ARGS adds
# CMake arguments when the folder is first configured, quoted as in a shell, e.g.
#   QUILLARO_CMAKE_ARGS='-DQUILLARO_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS=-O1 -g"'
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLARO_BUILD_DIR:-$top/build/release}"

packages=(
  g++ cmake ninja-build pkg-config dpkg-dev patch ccache
  libfreetype-dev libfontconfig-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libcurl4-openssl-dev libjpeg-dev libpng-dev zlib1g-dev libflac-dev libsleef-dev libasound2-dev
  libgtest-dev libbenchmark-dev python3 debian-archive-keyring xz-utils
  fonts-dejavu-core
  lv2-dev lilv-utils sordi
  sox espeak-ng
)

bash "$top/tools/install-packages.sh" "${packages[@]}"

bash "$top/tools/fetch-deps.sh"

# Steinberg's validator, built once from the SDK sources.
sdk="$top/build/deps/vst3sdk"
sdk_build="$top/build/vst3sdk"
if [ ! -x "$sdk_build/bin/Release/validator" ]; then
  echo "setup: building the VST3 validator"
  cmake -S "$sdk" -B "$sdk_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF \
    -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF -DSMTG_RUN_VST_VALIDATOR=OFF >/dev/null
  cmake --build "$sdk_build" --target validator >/dev/null
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR="$top"
# The framework builds its juceaide tool anew in every build folder, with the same
# compiles; without the working folder in the hash they are compiled once. (A hit's
# debug information may then name another folder.)
export CCACHE_NOHASHDIR=true

# Split as a shell would, quotes and backslashes included, without running anything in it.
extra_args=()
if [ -n "${QUILLARO_CMAKE_ARGS:-}" ]; then
  mapfile -d '' -t extra_args < <(printf '%s' "$QUILLARO_CMAKE_ARGS" | xargs -r printf '%s\0')
fi

# A build folder configured before a requested target existed does not know it yet.
if [ -f "$build/build.ninja" ]; then
  for target in "$@"; do
    grep -q "^build $target:" "$build/build.ninja" || { cmake "$build" >/dev/null; break; }
  done
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DQUILLARO_VST3_VALIDATOR="$sdk_build/bin/Release/validator" "${extra_args[@]}"
fi
cmake --build "$build" ${1:+--target "$@"}
