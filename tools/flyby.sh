#!/usr/bin/env bash
# Renders a fly-by with quillaro-render's moves and draws its spectrum over time:
# a 200 Hz buzz held at 20 m, brought to 1 m in 2 s and taken back to 20 m in 2 s,
# once in Glide and once in Stepped.
#   tools/flyby.sh RENDER OUTPUT_DIR [PICTURE_DIR]
# writes buzz.wav (the dry source) and flyby-glide.wav, flyby-stepped.wav into
# OUTPUT_DIR, and flyby-glide.png, flyby-stepped.png into PICTURE_DIR (default OUTPUT_DIR).
set -euo pipefail

render="$1"
out="$2"
pictures="${3:-$out}"
mkdir -p "$out" "$pictures"

# A sawtooth's harmonics, every 200 Hz, show a change of pitch at each harmonic's scale.
sox -V1 -n -r 48000 -b 32 -e floating-point -c 1 "$out/buzz.wav" synth 5 sawtooth 200 vol 0.25

for motion in glide stepped; do
  "$render" -q --motion "$motion" \
    --ramp distanceOffset=20:1:0.5:2.5 --ramp distanceOffset=1:20:2.5:4.5 \
    --tail 0.5 "$out/buzz.wav" "$out/flyby-$motion.wav"

  # Up to 6 kHz, where the bend of the upper harmonics spans many rows.
  sox -V1 "$out/flyby-$motion.wav" -n remix - rate 12k spectrogram -x 960 -y 400 -z 90 \
    -t "Quillaro fly-by, Motion: ${motion^}; Move 20 m -> 1 m -> 20 m, 2 s each way" \
    -c "tools/flyby.sh" -o "$pictures/flyby-$motion.png"
done
