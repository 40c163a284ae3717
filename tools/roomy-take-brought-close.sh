#!/usr/bin/env bash
# A roomy take brought close: one voice (espeak-ng) placed 6 m away in the studio hall, as a
# room microphone would have taken it, then moved to 1 m with DeReverb at 1, and the
# spectrogram of the two one after the other: the room that filled the gaps between the
# words is gone, the words stay.
#   tools/roomy-take-brought-close.sh RENDER OUTPUT_DIR [PICTURE_DIR]
# writes roomy-take.wav and brought-close.wav into OUTPUT_DIR, and roomy-take-brought-close.png
# into PICTURE_DIR (default OUTPUT_DIR).
set -euo pipefail

render="$1"
out="$2"
pictures="${3:-$out}"
mkdir -p "$out" "$pictures"

espeak-ng -v en-us -s 140 -w "$out/take-22k.wav" "Bring the microphone closer. Now the room is gone, and every word is clear."
sox -V1 "$out/take-22k.wav" -r 48000 -b 32 -e floating-point "$out/take-dry.wav"
rm "$out/take-22k.wav"

"$render" -q --space "studio hall" --base 0.3 --move 6 --tail 1.5 "$out/take-dry.wav" "$out/roomy-take.wav"
"$render" -q --base 6 --move 1 --dereverb 1 --tail 0 "$out/roomy-take.wav" "$out/brought-close.wav"
rm "$out/take-dry.wav"

sox -V1 "$out/roomy-take.wav" "$out/brought-close.wav" -n remix - rate 16k spectrogram -x 1200 -y 360 -z 80 \
  -t "Quillaro: a take 6 m away in the Studio Hall, then brought to 1 m with DeReverb 1" \
  -c "tools/roomy-take-brought-close.sh" -o "$pictures/roomy-take-brought-close.png"
