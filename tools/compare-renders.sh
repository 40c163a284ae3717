#!/usr/bin/env bash
# Renders one table of settings with two builds of quillaro-render and compares the files
# byte for byte: the check that a change to the signal path's arrangement kept every
# output bit. Settings still and moving (Stepped, Glide, Crossfade), block sizes 1, 37, 64
# and 512, mono, stereo and mono -> stereo, the fast and the exact math.
#   tools/compare-renders.sh BASE_RENDER NEW_RENDER [WORK_DIR]
# NEW_OPTIONS adds options to the new build's renders only: NEW_OPTIONS='--space 0' compares a
# build that has a space against one from before spaces, in the fixed taps alone.
# BOTH_OPTIONS adds options to both builds' renders: BOTH_OPTIONS='--space 0' holds two builds
# to the same bits in the fixed taps, where a change to the spaces must leave them.
# Prints each file that differs and exits 1 if any does.
set -euo pipefail

base="$1"
new="$2"
work="${3:-$(mktemp -d)}"
mkdir -p "$work/base" "$work/new"

# Noise, a tone and bursts: onsets for the detectors, a tail for the suppressor.
sox -V1 -n -r 48000 -b 32 -e floating-point -c 1 "$work/noise.wav" synth 3 pinknoise gain -8
sox -V1 -n -r 48000 -b 32 -e floating-point -c 1 "$work/tone.wav" synth 3 sine 440 gain -10
sox -V1 -n -r 48000 -b 32 -e floating-point -c 1 "$work/bursts.wav" synth 0.05 sine 1000 pad 0 0.4 repeat 6 gain -3 trim 0 3
sox -V1 -M "$work/noise.wav" "$work/tone.wav" "$work/bursts.wav" -c 2 "$work/stereo.wav" remix 1,3 2,3v0.5
sox -V1 "$work/stereo.wav" -c 1 "$work/mono.wav" remix 1,2

settings=(
  "--move 1 --base 1"
  "--move 20 --base 1 --dereverb 1 --focus 1 --air 1 --room 1 --detail 1 --transient 1 --density 1 --character 10 --output-db 24"
  "--move 0.3 --base 8 --dereverb 0.5 --focus -1 --air -1 --room -1 --detail -1 --transient -1 --density -1 --character -5"
  "--move 6 --base 2 --dereverb 0.2 --auto-gain off --output-db -6 --transient 0.5"
  "--move 12 --base 0 --detail 0.7 --room 0.4 --motion stepped"
  "--ramp distanceOffset=1:20:0.2:2 --ramp deReverb=0:1:0:3 --focus 1 --motion glide"
  "--ramp distanceOffset=15:2:0.5:2.5 --motion crossfade --dereverb 0.7"
  "--ramp distanceOffset=2:18:0:3 --ramp focus=-1:1:0:3 --motion stepped --dereverb 1"
)

differ=0
count=0
for i in "${!settings[@]}"; do
  read -r -a options <<< "${settings[$i]}"
  for block in 1 37 64 512; do
    for layout in stereo mono mono-to-stereo; do
      for math in fast exact; do
        extra=()
        input="$work/stereo.wav"
        [ "$layout" != stereo ] && input="$work/mono.wav"
        [ "$layout" = mono-to-stereo ] && extra+=(--mono-to-stereo)
        [ "$math" = exact ] && extra+=(--exact-math)
        name="setting$i-block$block-$layout-$math.wav"
        for side in base new; do
          render="$base"
          read -r -a side_options <<< "${BOTH_OPTIONS:-}"
          if [ "$side" = new ]; then
            render="$new"
            read -r -a new_options <<< "${NEW_OPTIONS:-}"
            side_options+=("${new_options[@]}")
          fi
          "$render" -q "${options[@]}" "${side_options[@]}" --block "$block" --tail 0.5 "${extra[@]}" "$input" "$work/$side/$name"
        done
        count=$((count + 1))
        if ! cmp -s "$work/base/$name" "$work/new/$name"; then
          echo "differs: $name (${settings[$i]})"
          differ=$((differ + 1))
        fi
      done
    done
  done
done

echo "$count renders compared, $differ differ ($work)"
[ "$differ" -eq 0 ]
