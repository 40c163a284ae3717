#!/usr/bin/env bash
# The sanitizer stage of tools/test.sh, in two build folders of its own:
#   build/asan  clang with AddressSanitizer + UndefinedBehaviorSanitizer and libFuzzer
#               coverage: the unit, render, factory and host tests, Steinberg's validator
#               over the instrumented bundle, and each fuzz target for a fixed number of
#               inputs from its seeds (tests/fuzz).
#   build/tsan  clang with ThreadSanitizer: the tests that run more than one thread, then
#               the soak host (tests/soak) for 2 minutes: 64 instances of the instrumented
#               bundle automated, saved, restored and shown while an audio thread renders.
# Any sanitizer report fails its test; tests/sanitizers holds the suppressions.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
jobs="$(nproc)"

bash "$top/tools/install-packages.sh" clang libclang-rt-14-dev llvm

# Reports name functions and lines through llvm-symbolizer. Only the test runs get its
# folder first on their PATH: a build would find clang there for the framework's juceaide
# too, and compile it once more instead of taking the other folders' from the cache.
llvm_bin=$(dirname "$(readlink -f "$(command -v clang)")")
run_tests() {
  PATH="$llvm_bin:$PATH" ctest "$@"
}

# -O1 with line tables: what the sanitizers advise, and far quicker to build than -O3.
common='-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG"
  -DQUILLARO_BUILD_BENCH=OFF'

# Prints how long each step took, for the stage times in the note of a CI run.
step_start=$SECONDS
took() {
  echo "sanitizers: $1 took $((SECONDS - step_start)) s"
  step_start=$SECONDS
}

echo "sanitizers: AddressSanitizer + UndefinedBehaviorSanitizer, fuzz targets"
QUILLARO_BUILD_DIR="$top/build/asan" \
  QUILLARO_CMAKE_ARGS="$common -DQUILLARO_SANITIZE=address,undefined -DQUILLARO_BUILD_FUZZERS=ON" \
  bash "$top/tools/setup.sh"
took "the ASan + UBSan build"
run_tests --test-dir "$top/build/asan" --output-on-failure --timeout 900 -j "$jobs"
took "the ASan + UBSan tests"

echo "sanitizers: ThreadSanitizer"
QUILLARO_BUILD_DIR="$top/build/tsan" \
  QUILLARO_CMAKE_ARGS="$common -DQUILLARO_SANITIZE=thread -DQUILLARO_BUILD_TOOLS=OFF" \
  bash "$top/tools/setup.sh" QuillaroThreadTests
took "the TSan build"
run_tests --test-dir "$top/build/tsan" --output-on-failure --timeout 900 -j "$jobs"
took "the TSan tests"

# Its own summary line says what ran; the release build's quillaro-render replays one
# instance, so tools/test.sh's release stage comes first.
bash "$top/tools/soak.sh" --build tsan --minutes 2
took "the TSan soak"
