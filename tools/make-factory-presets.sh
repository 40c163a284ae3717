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
  # The options are words without quotes, so plain splitting is exact.
  read -r -a words <<< "$options"
  "$render" -q "${words[@]}" --save-preset "$folder/$name.vstpreset"
done < "$table"
