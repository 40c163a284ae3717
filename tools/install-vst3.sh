#!/usr/bin/env bash
# The older name of tools/install.sh, which installs the VST3 and LV2 bundles and the
# factory presets.
exec bash "$(dirname "$0")/install.sh" "$@"
