#!/usr/bin/env bash
# Sets up everything, builds the plug-in and installs Quillaro.vst3 for this user.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLARO_BUILD_DIR:-$top/build/release}"
export QUILLARO_BUILD_DIR="$build"

bash "$top/tools/setup.sh" Quillaro_VST3
bundle="$build/Quillaro_artefacts/Release/VST3/Quillaro.vst3"
destination="$HOME/.vst3"
mkdir -p "$destination"
rm -rf "$destination/Quillaro.vst3"
cp -r "$bundle" "$destination/"
echo "Installed Quillaro.vst3 to $destination/Quillaro.vst3"
