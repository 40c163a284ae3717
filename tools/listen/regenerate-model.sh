#!/usr/bin/env bash
# Makes the distance estimator's training material and trains its model again, from
# one seed, and writes listen/EstimatorModel.cpp. Deterministic: the same seed and the
# same package versions give the same tables. Takes about half an hour on two cores.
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

# Each split its own rooms (seeds) and its own sources; two at a time.
nice -n 19 "$corpus" --split train --seed $((seed * 11)) --count 3000 --sources "$data/sources/train.list" --out "$data/train.csv" &
train_job=$!
nice -n 19 "$corpus" --split validation --seed $((seed * 22)) --count 600 --sources "$data/sources/validation.list" --out "$data/validation.csv"
nice -n 19 "$corpus" --split test --seed $((seed * 33)) --count 600 --sources "$data/sources/test.list" --out "$data/test.csv"
wait "$train_job"

nice -n 19 /usr/bin/python3 "$top/tools/listen/train.py" "$data" --seed "$seed" --out "$top/listen/EstimatorModel.cpp"

# The tables as compiled must predict what was trained.
QUILLARO_BUILD_DIR="$build" bash "$top/tools/setup.sh" quillaro-listen-corpus
"$corpus" --split validation --seed $((seed * 22)) --count 100 --sources "$data/sources/validation.list" --out "$data/check.csv"
nice -n 19 /usr/bin/python3 "$top/tools/listen/train.py" "$data" --seed "$seed" --check "$data/check.csv" "${test_flag[@]}"
