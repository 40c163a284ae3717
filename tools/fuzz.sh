#!/usr/bin/env bash
# Runs one fuzz target from the sanitizer build for as long as asked, on a corpus of its
# own under build/fuzz-corpus that starts from the target's seeds. Crashing inputs are
# written to build/fuzz-crashes; a fixed bug's input belongs in tests/fuzz/seeds.
#   tools/fuzz.sh state|manifest|options [libFuzzer options, e.g. -runs=10000000]
# Run bash tools/test-sanitizers.sh (or tools/test.sh) once before, to build the targets.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
target="${1:?usage: tools/fuzz.sh state|manifest|options [libFuzzer options]}"
shift
case "$target" in
  state) binary=QuillaroStateFuzzer ;;
  manifest) binary=QuillaroManifestFuzzer ;;
  options) binary=QuillaroOptionFuzzer ;;
  *) echo "fuzz: unknown target '$target' (state, manifest or options)" >&2; exit 2 ;;
esac

executable="$top/build/asan/tests/fuzz/$binary"
[ -x "$executable" ] || { echo "fuzz: $executable is not built; run tools/test-sanitizers.sh" >&2; exit 1; }

llvm_bin=$(dirname "$(readlink -f "$(command -v clang)")")
export PATH="$llvm_bin:$PATH"

corpus="$top/build/fuzz-corpus/$target"
crashes="$top/build/fuzz-crashes"
mkdir -p "$corpus" "$crashes"
# libFuzzer times an input by the clock: a long run at low priority beside other work can
# stall for seconds, so an input counts as hanging only after a minute.
exec "$executable" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
  "-artifact_prefix=$crashes/$target-" "$@" "$corpus" "$top/tests/fuzz/seeds/$target"
