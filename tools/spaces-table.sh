#!/usr/bin/env bash
# Prints the table of spaces that README.md shows: quillaro-render --spaces, its columns
# (apart by two or more spaces) made a Markdown table.
#   tools/spaces-table.sh QUILLARO_RENDER
set -euo pipefail
"$1" --spaces | awk -F '  +' '
  /^index / { header = 1 }
  ! header { next }
  {
    line = "|"
    for (i = 1; i <= NF; i++) line = line " " $i " |"
    print line
  }
  header == 1 {
    line = "|"
    for (i = 1; i <= NF; i++) line = line "---|"
    print line
    header = 2
  }'
