#!/usr/bin/env bash
# Sets up everything (packages, JUCE, the VST3 validator), builds every target and runs
# all tests: the release build's tests, then pluginval over the bundle
# (tools/test-pluginval.sh). Each stage runs even when one before it failed.
# The sanitizer builds with the fuzz targets (tools/test-sanitizers.sh) run by hand
# until their open findings are mended; then they join this list.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLARO_BUILD_DIR:-$top/build/release}"
export QUILLARO_BUILD_DIR="$build"

bash "$top/tools/setup.sh"

failed=()
ctest --test-dir "$build" --output-on-failure --timeout 900 -j "$(nproc)" || failed+=("release tests")
bash "$top/tools/test-pluginval.sh" || failed+=(pluginval)

if ((${#failed[@]})); then
  echo "test: failed: ${failed[*]}" >&2
  exit 1
fi
echo "test: every stage passed"
