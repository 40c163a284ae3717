#!/usr/bin/env bash
# Sets up everything (packages, JUCE, the VST3 validator), builds every target and runs
# all tests, stage by stage: the release build's tests, pluginval over the bundle
# (tools/test-pluginval.sh), then the sanitizer builds with the fuzz targets
# (tools/test-sanitizers.sh). Each stage runs even when one before it failed, and the
# time each took is printed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLARO_BUILD_DIR:-$top/build/release}"
export QUILLARO_BUILD_DIR="$build"

setup_start=$SECONDS
bash "$top/tools/setup.sh"
setup_seconds=$((SECONDS - setup_start))

failed=()
times=()
stage() {
  local name="$1" start=$SECONDS
  shift
  "$@" || failed+=("$name")
  times+=("$name $((SECONDS - start)) s")
}

stage "release tests" ctest --test-dir "$build" --output-on-failure --timeout 900 -j "$(nproc)"
stage pluginval bash "$top/tools/test-pluginval.sh"
stage sanitizers bash "$top/tools/test-sanitizers.sh"

echo "test: stage times: setup and release build $setup_seconds s, $(IFS=,; echo "${times[*]}" | sed 's/,/, /g')"
if ((${#failed[@]})); then
  echo "test: failed: ${failed[*]}" >&2
  exit 1
fi
echo "test: every stage passed"
