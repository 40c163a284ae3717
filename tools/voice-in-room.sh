#!/usr/bin/env bash
# The same dry voice (espeak-ng) moved from 0.3 m to 2, 8 and 16 m in one room, the three
# renders one after another, and their spectrogram: the room takes over as the voice goes.
#   tools/voice-in-room.sh RENDER OUTPUT_DIR [PICTURE_DIR] [SPACE]
# writes voice.wav (the dry voice) and voice-in-room.wav into OUTPUT_DIR, and
# voice-in-room.png into PICTURE_DIR (default OUTPUT_DIR); SPACE defaults to the concert hall.
set -euo pipefail

render="$1"
out="$2"
pictures="${3:-$out}"
space="${4:-concert hall}"
mkdir -p "$out" "$pictures"

espeak-ng -v en-us -s 140 -w "$out/voice-22k.wav" "She sells sea shells by the sea shore."
sox -V1 "$out/voice-22k.wav" -r 48000 -b 32 -e floating-point "$out/voice.wav"
rm "$out/voice-22k.wav"

parts=()
for metres in 2 8 16; do
  "$render" -q --space "$space" --base 0.3 --move "$metres" --tail 1.5 "$out/voice.wav" "$out/voice-$metres-m.wav"
  parts+=("$out/voice-$metres-m.wav")
done
sox -V1 "${parts[@]}" "$out/voice-in-room.wav"
rm "${parts[@]}"

sox -V1 "$out/voice-in-room.wav" -n remix - rate 16k spectrogram -x 1200 -y 360 -z 80 \
  -t "Quillaro: one voice recorded at 0.3 m, moved to 2 m, 8 m and 16 m in the ${space^}" \
  -c "tools/voice-in-room.sh" -o "$pictures/voice-in-room.png"
