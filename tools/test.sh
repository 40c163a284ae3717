#!/usr/bin/env bash
# Sets up everything (packages, JUCE, the VST3 validator), builds every target and runs all tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLARO_BUILD_DIR:-$top/build/release}"
export QUILLARO_BUILD_DIR="$build"

bash "$top/tools/setup.sh"
ctest --test-dir "$build" --output-on-failure --timeout 900 -j "$(nproc)"
