# Sourced by the scripts that make the estimator's material: reads [--seed N] [--test] from
# the arguments, installs the training tools (the plug-in's build and CI need none of
# them), builds quillaro-listen-corpus and writes the dry sources into $data/sources.
# Needs top and data set; sets seed, test_flag, build and corpus.
seed=1
test_flag=()
while (($#)); do
  case "$1" in
    --seed) seed="$2"; shift 2 ;;
    --test) test_flag=(--test); shift ;;
    *) echo "usage: $0 [--seed N] [--test]" >&2; exit 2 ;;
  esac
done

bash "$top/tools/install-packages.sh" espeak-ng fluidsynth fluid-soundfont-gm timgm6mb-soundfont python3-numpy python3-scipy python3-sklearn

build="${QUILLARO_BUILD_DIR:-$top/build/release}"
mkdir -p "$data"
QUILLARO_BUILD_DIR="$build" bash "$top/tools/setup.sh" quillaro-listen-corpus
corpus="$build/bin/quillaro-listen-corpus"

/usr/bin/python3 "$top/tools/listen/make_sources.py" "$data/sources" --seed "$seed"
