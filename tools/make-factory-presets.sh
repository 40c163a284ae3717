#!/usr/bin/env bash
# Writes the factory presets listed in tools/factory-presets.tsv into a folder,
# each made by quillaro-render --save-preset; presets no longer listed are removed.
#   tools/make-factory-presets.sh QUILLARO_RENDER TABLE FOLDER
set -euo pipefail
render=$1 table=$2 folder=$3

mkdir -p "$folder"
rm -f "$folder"/*.vstpreset
while IFS=$'\t' read -r name description options; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  [ -n "$options" ] || { echo "make-factory-presets: '$name' has no options column in $table" >&2; exit 1; }
  # Words apart by spaces, a name of two words in double quotes: xargs splits them as
  # a shell would, without running anything they say.
  mapfile -d '' words < <(xargs printf '%s\0' <<< "$options")
  "$render" -q "${words[@]}" --save-preset "$folder/$name.vstpreset"
done < "$table"
