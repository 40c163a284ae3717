#!/usr/bin/env bash
# The pluginval stage of tools/test.sh: builds pluginval 1.0.3 from its source release
# (by default ../shared/tools/pluginval-1.0.3.tar.gz beside this clone; it is a test
# tool, never part of the repository or the product) against the JUCE tree setup
# fetched, and validates the release bundle at strictness 10: headless, under Xvfb with
# the editor tests, and both again in random order. Then its allocation test must fail
# a build of the plug-in that allocates in every block.
# Run after tools/setup.sh has built the release folder.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLARO_BUILD_DIR:-$top/build/release}"
tarball="${QUILLARO_PLUGINVAL_TARBALL:-$top/../shared/tools/pluginval-1.0.3.tar.gz}"
source="$top/build/pluginval-src"
pluginval_build="$top/build/pluginval"
logs="$pluginval_build/logs"

bash "$top/tools/install-packages.sh" xvfb xauth ladspa-sdk

if [ ! -f "$source/.quillaro-unpacked" ]; then
  [ -f "$tarball" ] || { echo "pluginval: the source release $tarball is missing" >&2; exit 1; }
  rm -rf "$source"
  mkdir -p "$source"
  tar -xzf "$tarball" -C "$source" --strip-components=1
  touch "$source/.quillaro-unpacked"
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR="$top"
# The framework builds its juceaide tool anew in every build folder, with the same
# compiles; without the working folder in the hash they are compiled once. (A hit's
# debug information may then name another folder.)
export CCACHE_NOHASHDIR=true
# pluginval hosts the plug-in with the framework's VST3 host, whose run loop can call into
# its own freed state when a message deletes the last plug-in instance while the plug-in's
# descriptor is ready (a crash at random, about one run in fifty on a loaded machine).
# pluginval gets a copy of the framework with that mended; the plug-in's own stays as
# Debian ships it.
host_juce="$top/build/pluginval-juce"
host_patch="$top/tests/pluginval/juce-vst3-host-run-loop.patch"
patch_stamp=$(sha256sum "$host_patch" "$top/build/deps/juce/.quillaro-version" | sha256sum | cut -d' ' -f1)
if [ "$(cat "$host_juce/.quillaro-patched" 2>/dev/null)" != "$patch_stamp" ]; then
  rm -rf "$host_juce"
  cp -a "$top/build/deps/juce" "$host_juce"
  patch -s -p1 -d "$host_juce" <"$host_patch"
  echo "$patch_stamp" >"$host_juce/.quillaro-patched"
fi
if [ ! -f "$pluginval_build/build.ninja" ] \
  || [ "$(sed -n 's/^QUILLARO_JUCE_DIR:PATH=//p' "$pluginval_build/CMakeCache.txt")" != "$host_juce" ]; then
  rm -rf "$pluginval_build" # a build of another framework tree cannot be configured anew
  cmake -S "$top/tests/pluginval" -B "$pluginval_build" -G Ninja "${launcher[@]}" \
    -DQUILLARO_JUCE_DIR="$host_juce" -DPLUGINVAL_SOURCE_DIR="$source" >/dev/null
fi
cmake --build "$pluginval_build" --target pluginval
cmake --build "$build" --target Quillaro_VST3 QuillaroAllocatingProbe

pluginval="$pluginval_build/pluginval/pluginval_artefacts/Release/pluginval"
bundle="$build/Quillaro_artefacts/Release/VST3/Quillaro.vst3"
probe="$build/probe/QuillaroAllocatingProbe.vst3"
mkdir -p "$logs"

# Runs pluginval on a bundle through a runner (a command prefix, given by the name of an
# array); the log is kept and its summary shown.
validate() {
  local name="$1" plugin="$2"
  local -n runner="$3"
  shift 3
  local log="$logs/$name.txt"
  local status=0
  "${runner[@]}" "$pluginval" --strictness-level 10 --timeout-ms 120000 "$@" \
    --validate "$plugin" >"$log" 2>&1 || status=$?
  local groups failures
  groups=$(grep -c "^Starting tests in: " "$log" || true)
  failures=$(grep -c "^!!! Test [0-9]* failed" "$log" || true)
  echo "pluginval $name: exit $status, $groups test groups, $failures failed ($log)"
  return "$status"
}

headless=(env -u DISPLAY)
xvfb=(xvfb-run -a)

failed=0
validate headless "$bundle" headless --skip-gui-tests || failed=1
validate xvfb "$bundle" xvfb || failed=1
validate headless-randomised "$bundle" headless --skip-gui-tests --randomise || failed=1
validate xvfb-randomised "$bundle" xvfb --randomise || failed=1

# The allocation test is only worth its pass if it sees a plug-in's allocations.
if validate allocating-probe "$probe" headless --skip-gui-tests; then
  echo "pluginval: a plug-in that allocates in every block passed; the allocation test sees nothing" >&2
  failed=1
elif ! grep -q "Allocations occurred in audio thread" "$logs/allocating-probe.txt"; then
  echo "pluginval: the allocating plug-in failed, but not in the allocation test" >&2
  failed=1
else
  echo "pluginval: the allocation test fails a plug-in that allocates in every block, as it must"
fi

if ((failed)); then
  for log in "$logs"/*.txt; do
    grep -B2 -A12 "^!!! Test" "$log" | head -n 80 || true
  done
  exit 1
fi
echo "pluginval: all runs passed"
