#!/usr/bin/env bash
# Makes the distance estimator's training material and trains its model again, from
# one seed, and writes listen/EstimatorModel.cpp. Deterministic: the same seed and the
# same package versions give the same tables. Takes about 45 minutes on two cores, 25 of
# them for the 11200 clips.
#   tools/listen/regenerate-model.sh [--seed N] [--test]
# --test also measures the test split, once, at the end. The material (dry sources and
# exported features, no audio of the clips) goes to build/listen-data.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
seed=1
test_flag=()
while (($#)); do
  case "$1" in
    --seed) seed="$2"; shift 2 ;;
    --test) test_flag=(--test); shift ;;
    *) echo "usage: $0 [--seed N] [--test]" >&2; exit 2 ;;
  esac
done

# The training tools only: the plug-in's build and CI need none of them.
bash "$top/tools/install-packages.sh" espeak-ng fluidsynth fluid-soundfont-gm python3-numpy python3-scipy python3-sklearn

build="${QUILLARO_BUILD_DIR:-$top/build/release}"
data="$top/build/listen-data"
mkdir -p "$data"
QUILLARO_BUILD_DIR="$build" bash "$top/tools/setup.sh" quillaro-listen-corpus
corpus="$build/bin/quillaro-listen-corpus"

/usr/bin/python3 "$top/tools/listen/make_sources.py" "$data/sources" --seed "$seed"

# Each split its own rooms (seeds) and its own sources, made in two parts side by side
# and joined.
export_split() { # NAME SEED COUNT
  local name=$1 split_seed=$2 count=$3 half=$(($3 / 2))
  nice -n 19 "$corpus" --split "$name" --seed "$split_seed" --count "$half" \
    --sources "$data/sources/$name.list" --out "$data/$name.part1.csv" &
  local job=$!
  nice -n 19 "$corpus" --split "$name" --seed "$split_seed" --first "$half" --count $((count - half)) \
    --sources "$data/sources/$name.list" --out "$data/$name.part2.csv"
  wait "$job"
  { cat "$data/$name.part1.csv"; tail -n +2 "$data/$name.part2.csv"; } > "$data/$name.csv"
  rm "$data/$name.part1.csv" "$data/$name.part2.csv"
}
export_split validation $((seed * 22)) 600
export_split train $((seed * 11)) 10000
# The test split's rooms come from seed 44: the earlier test split (33) was looked at
# while the model was being chosen.
export_split test $((seed * 44)) 600

nice -n 19 /usr/bin/python3 "$top/tools/listen/train.py" "$data" --seed "$seed" --out "$top/listen/EstimatorModel.cpp"

# The tables as compiled must predict what was trained.
QUILLARO_BUILD_DIR="$build" bash "$top/tools/setup.sh" quillaro-listen-corpus
"$corpus" --split validation --seed $((seed * 22)) --count 100 --sources "$data/sources/validation.list" --out "$data/check.csv"
nice -n 19 /usr/bin/python3 "$top/tools/listen/train.py" "$data" --seed "$seed" --check "$data/check.csv" "${test_flag[@]}"
