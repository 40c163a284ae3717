#!/usr/bin/env bash
# Measures the distance estimator on material of rooms it never learnt: both room
# simulators, every take through a varied recording chain, half of them with a cardioid
# microphone, drums among the sources. Writes the material's features (no audio) to
# build/listen-other-rooms and reports with tools/listen/other_rooms.py. The shipped model
# and its material are untouched. QUILLARO_LISTEN_JOBS (2 unless set) clips are made at a
# time: about 50 minutes on two cores, 6 on fourteen, then about 10 for the fits of --test.
#   tools/listen/measure-other-rooms.sh [--seed N] [--test]
# --test also measures the cross and test splits, once, at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
data="$top/build/listen-other-rooms"
. "$top/tools/listen/prepare-material.sh"

# A part of a split is made in $jobs pieces side by side and joined; each clip depends only
# on the seed, its index and the list.
jobs="${QUILLARO_LISTEN_JOBS:-2}"
export_part() { # NAME SIMULATOR SEED FIRST COUNT LIST OUT
  local name=$1 simulator=$2 split_seed=$3 first=$4 count=$5 list=$6 out=$7 pids=() j
  for ((j = 0; j < jobs; j++)); do
    local from=$((first + count * j / jobs)) to=$((first + count * (j + 1) / jobs))
    nice -n 19 "$corpus" --split "$name" --simulator "$simulator" --chain varied --seed "$split_seed" --first "$from" \
      --count $((to - from)) --sources "$data/sources/$list-and-drums.list" --out "$out.$j" &
    pids+=($!)
  done
  for j in "${pids[@]}"; do wait "$j"; done
  { cat "$out.0"; for ((j = 1; j < jobs; j++)); do tail -n +2 "$out.$j"; done; } > "$out"
  for ((j = 0; j < jobs; j++)); do rm "$out.$j"; done
}
# Per simulator: training, 10000 clips from the first sources and 10000 that also draw on
# train-more's; validation; a cross split, for a model trained on the other simulator alone;
# and a test split. The cross and test splits play the test sources alone. Their rooms' seeds
# had not been measured on before the figures in docs/listen.md (141 to 251 had); those
# figures have used them, so a model chosen after them needs seeds of its own.
export_simulator() { # SIMULATOR TRAIN-SEED VALIDATION-SEED CROSS-SEED TEST-SEED
  local sim=$1
  export_part validation "$sim" $((seed * $3)) 0 1500 validation "$data/validation-$sim.csv"
  export_part train "$sim" $((seed * $2)) 0 10000 train "$data/train-$sim.part1.csv"
  export_part train "$sim" $((seed * $2)) 10000 10000 train-more "$data/train-$sim.part2.csv"
  { cat "$data/train-$sim.part1.csv"; tail -n +2 "$data/train-$sim.part2.csv"; } > "$data/train-$sim.csv"
  rm "$data/train-$sim.part1.csv" "$data/train-$sim.part2.csv"
  export_part cross "$sim" $((seed * $4)) 0 800 test "$data/cross-$sim.csv"
  export_part test "$sim" $((seed * $5)) 0 1000 test "$data/test-$sim.csv"
}
export_simulator image 11 22 281 261
export_simulator stochastic 77 88 291 271

nice -n 19 /usr/bin/python3 "$top/tools/listen/other_rooms.py" "$data" --seed "$seed" "${test_flag[@]}"
