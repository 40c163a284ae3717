#!/usr/bin/env bash
# Runs the soak host (tests/soak): many instances of the VST3 bundle in one process for
# minutes, rendered, automated, saved and restored, their windows opened under Xvfb and
# their layouts switched, then one instance replayed through quillaro-render. It ends
# with one summary line, and fails if any check failed.
#   tools/soak.sh [--minutes M] [--instances N] [--build release|tsan|asan] [--windows on|off|desktop]
# --build picks the build folder (build/release, build/tsan, build/asan), configured as
# tools/test-sanitizers.sh configures it; the replay always renders with the release
# build's quillaro-render. QUILLARO_BUILD_DIR names the release folder.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
release="${QUILLARO_BUILD_DIR:-$top/build/release}"
minutes=2 instances=64 kind=release windows=on
while (($#)); do
  case "$1" in
    --minutes) minutes="$2"; shift 2 ;;
    --instances) instances="$2"; shift 2 ;;
    --build) kind="$2"; shift 2 ;;
    --windows) windows="$2"; shift 2 ;;
    *) echo "soak: unknown option $1" >&2; exit 2 ;;
  esac
done

bash "$top/tools/install-packages.sh" xvfb xauth

# -O1 with line tables, as for the sanitizer tests.
sanitizer_args='-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG"
  -DQUILLARO_BUILD_BENCH=OFF -DQUILLARO_BUILD_TOOLS=OFF'
case "$kind" in
  release) build="$release" ;;
  tsan) build="$top/build/tsan" args="$sanitizer_args -DQUILLARO_SANITIZE=thread" ;;
  asan) build="$top/build/asan-soak" args="$sanitizer_args -DQUILLARO_SANITIZE=address,undefined" ;;
  *) echo "soak: --build takes release, tsan or asan, got $kind" >&2; exit 2 ;;
esac

QUILLARO_BUILD_DIR="$release" bash "$top/tools/setup.sh" quillaro-render >/dev/null
if [ "$kind" != release ]; then
  bash "$top/tools/install-packages.sh" clang libclang-rt-14-dev llvm
  QUILLARO_BUILD_DIR="$build" QUILLARO_CMAKE_ARGS="$args" bash "$top/tools/setup.sh" QuillaroSoakHost >/dev/null
  # Reports name functions and lines through llvm-symbolizer.
  PATH="$(dirname "$(readlink -f "$(command -v clang)")"):$PATH"
else
  QUILLARO_BUILD_DIR="$build" bash "$top/tools/setup.sh" QuillaroSoakHost >/dev/null
fi

host=$(find "$build/tests/soak/QuillaroSoakHost_artefacts" -type f -name QuillaroSoakHost | head -n 1)
work="$build/soak"
rm -rf "$work"
mkdir -p "$work"
log="$work/soak.log"
status=0
xvfb-run -a "$host" --minutes "$minutes" --instances "$instances" --windows "$windows" \
  --render "$release/bin/quillaro-render" --work "$work" >"$log" 2>&1 || status=$?

grep -v "^soak: [0-9]* instances" "$log" | tail -n 60 >&2 || true
if ! grep "^soak: [0-9]* instances" "$log"; then
  # A sanitizer report ends the process before its summary.
  echo "soak: $instances instances, $kind build: failed: the host ended with status $status before its summary ($log)"
  exit 1
fi
exit "$status"
