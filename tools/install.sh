#!/usr/bin/env bash
# Sets up everything, builds the plug-in and installs it for this user: Quillaro.vst3
# into ~/.vst3, Quillaro.lv2 into ~/.lv2, and the factory presets where VST3 hosts
# list them, ~/.vst3/presets/<maker>/Quillaro/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLARO_BUILD_DIR:-$top/build/release}"
export QUILLARO_BUILD_DIR="$build"

bash "$top/tools/setup.sh" Quillaro_VST3 Quillaro_LV2 quillaro-factory-presets

# The maker's name as the build gives it to hosts.
maker=$(sed -n 's/^ *COMPANY_NAME "\(.*\)"$/\1/p' "$top/CMakeLists.txt")
[ -n "$maker" ] || { echo "install: no COMPANY_NAME in $top/CMakeLists.txt" >&2; exit 1; }

# Copies a bundle under a temporary name first, so an interrupted copy never
# replaces a working installation with half of one.
install_bundle() {
  local bundle=$1 destination=$2 name
  name=$(basename "$bundle")
  mkdir -p "$destination"
  rm -rf "$destination/.$name.new"
  cp -r "$bundle" "$destination/.$name.new"
  rm -rf "$destination/$name"
  mv "$destination/.$name.new" "$destination/$name"
  echo "Installed $name to $destination/$name"
}

install_bundle "$build/Quillaro_artefacts/Release/VST3/Quillaro.vst3" "$HOME/.vst3"
install_bundle "$build/Quillaro_artefacts/Release/LV2/Quillaro.lv2" "$HOME/.lv2"

presets="$HOME/.vst3/presets/$maker/Quillaro"
mkdir -p "$presets"
cp "$build/presets/"*.vstpreset "$presets/"
echo "Installed $(ls "$build/presets/"*.vstpreset | wc -l) factory presets to $presets"
