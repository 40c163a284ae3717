#!/usr/bin/env bash
# Sets up the machine, builds the offline renderer and hears Quillaro without a
# host: writes the demo sources into out/demo, the dry source through one of the
# factory presets, a plot of a 1 m -> 12 m move, a fly-by with its spectrum, and one
# voice moved to 2, 8 and 16 m in the concert hall with its spectrogram.
#   bash tools/demo.sh
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLARO_BUILD_DIR:-$top/build/release}"
export QUILLARO_BUILD_DIR="$build"

bash "$top/tools/setup.sh" quillaro-render quillaro-factory-presets

render="$build/bin/quillaro-render"
cd "$top"
"$render" --demo out/demo
"$render" --preset "$build/presets/Voice - Across the Street.vstpreset" out/demo/dry.wav out/demo/dry-preset-voice-across-the-street.wav
"$render" --base 1 --move 12 --plot out/demo/plot-1m-to-12m.png
bash "$top/tools/flyby.sh" "$render" out/demo
bash "$top/tools/voice-in-room.sh" "$render" out/demo
bash "$top/tools/roomy-take-brought-close.sh" "$render" out/demo

echo "demo: wrote $(ls out/demo | tr '\n' ' ')into $top/out/demo"
