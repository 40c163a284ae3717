#!/usr/bin/env bash
# Makes the distance estimator's training material and trains its model again, from
# one seed, and writes listen/EstimatorModel.cpp. Deterministic: the same seed and the
# same package versions give the same tables. Takes about 45 minutes on two cores, 35 of
# them for the 23000 clips.
#   tools/listen/regenerate-model.sh [--seed N] [--test]
# --test also measures the test split, once, at the end. The material (dry sources and
# exported features, no audio of the clips) goes to build/listen-data.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
data="$top/build/listen-data"
. "$top/tools/listen/prepare-material.sh"

# Each split its own rooms (seeds) and its own sources. A part of a split is made in two
# halves side by side; each clip depends only on the seed, its index and the list.
export_part() { # NAME SEED FIRST COUNT LIST OUT
  local name=$1 split_seed=$2 first=$3 count=$4 list=$5 out=$6 half=$(($4 / 2))
  nice -n 19 "$corpus" --split "$name" --seed "$split_seed" --first "$first" --count "$half" \
    --sources "$data/sources/$list.list" --out "$out.1" &
  local job=$!
  nice -n 19 "$corpus" --split "$name" --seed "$split_seed" --first $((first + half)) --count $((count - half)) \
    --sources "$data/sources/$list.list" --out "$out.2"
  wait "$job"
  { cat "$out.1"; tail -n +2 "$out.2"; } > "$out"
  rm "$out.1" "$out.2"
}
export_part validation $((seed * 22)) 0 1800 validation "$data/validation.csv"
# Training: 10000 clips from the first sources, then 10000 more that also draw on
# train-more's voices and instruments.
export_part train $((seed * 11)) 0 10000 train "$data/train.part1.csv"
export_part train $((seed * 11)) 10000 10000 train-more "$data/train.part2.csv"
{ cat "$data/train.part1.csv"; tail -n +2 "$data/train.part2.csv"; } > "$data/train.csv"
rm "$data/train.part1.csv" "$data/train.part2.csv"
# The test split's rooms come from seed 66 and its sources from nowhere else: the
# earlier test splits (33, 44, then 55) were each measured before.
export_part test $((seed * 66)) 0 1200 test "$data/test.csv"

nice -n 19 /usr/bin/python3 "$top/tools/listen/train.py" "$data" --seed "$seed" --out "$top/listen/EstimatorModel.cpp"

# The tables as compiled must predict what was trained.
QUILLARO_BUILD_DIR="$build" bash "$top/tools/setup.sh" quillaro-listen-corpus
"$corpus" --split validation --seed $((seed * 22)) --count 100 --sources "$data/sources/validation.list" --out "$data/check.csv"
nice -n 19 /usr/bin/python3 "$top/tools/listen/train.py" "$data" --seed "$seed" --check "$data/check.csv" "${test_flag[@]}"
