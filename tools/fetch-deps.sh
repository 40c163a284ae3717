#!/usr/bin/env bash
# Fetches the pinned JUCE and VST3 SDK source packages from Debian's archive into
# build/deps, without touching the system's apt configuration. Idempotent: a tree
# that is already unpacked at the pinned version is left alone.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
deps="${QUILLARO_DEPS_DIR:-$top/build/deps}"
juce_version="8.0.6+ds-2"
juce_dir="$deps/juce"
sdk_dir="$deps/vst3sdk"
apt_dir="$deps/apt"

archive_uri() {
  # The same Debian archive the machine already uses, read from its own sources.
  local uri=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    uri=$(awk '/^URIs:/ {for (i = 2; i <= NF; i++) if ($i !~ /security/) {print $i; exit}}' \
      /etc/apt/sources.list.d/debian.sources)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1 ~ /^deb(-src)?$/ && $0 !~ /security/ {for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) {print $i; exit}}' \
      /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || { echo "fetch-deps: cannot find the Debian archive address in /etc/apt" >&2; exit 1; }
  echo "$uri"
}

private_apt() {
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  if [ ! -f "$apt_dir/trixie.sources" ]; then
    cat > "$apt_dir/trixie.sources" <<SRC
Types: deb-src
URIs: $(archive_uri)
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  fi
  apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/trixie.sources" -o Dir::Etc::SourceParts=/dev/null
            -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
  if [ ! -f "$apt_dir/lists.stamp" ]; then
    apt-get "${apt_opts[@]}" update -qq
    touch "$apt_dir/lists.stamp"
  fi
}

fetch_juce() {
  if [ -f "$juce_dir/.quillaro-version" ] && [ "$(cat "$juce_dir/.quillaro-version")" = "$juce_version" ]; then
    return
  fi
  private_apt
  local dl="$deps/juce-src"
  rm -rf "$dl" "$juce_dir"; mkdir -p "$dl"
  (cd "$dl" && apt-get "${apt_opts[@]}" source --download-only "juce=$juce_version")
  local dsc; dsc=$(ls "$dl"/juce_*.dsc)
  (cd "$dl" && dpkg-source -x "$(basename "$dsc")" "$juce_dir" >/dev/null)
  echo "$juce_version" > "$juce_dir/.quillaro-version"
  rm -rf "$dl" "$deps"/juce_*.orig.tar.*
}

fetch_vst3sdk() {
  if [ -f "$sdk_dir/.quillaro-fetched" ]; then
    return
  fi
  private_apt
  local dl="$deps/vst3sdk-src"
  rm -rf "$dl" "$sdk_dir"; mkdir -p "$dl" "$sdk_dir"
  # The .dsc may be missing from the archive while the upstream tarballs are there,
  # so judge by the files, not by apt's exit status.
  (cd "$dl" && apt-get "${apt_opts[@]}" source --download-only vst3sdk >"$deps/vst3sdk-fetch.log" 2>&1) || true
  local main; main=$(ls "$dl"/vst3sdk_*.orig.tar.* 2>/dev/null | head -n 1)
  [ -n "$main" ] || { echo "fetch-deps: the vst3sdk source tarballs did not arrive" >&2; exit 1; }
  tar -xf "$main" -C "$sdk_dir" --strip-components=1
  local part tarball
  for part in base cmake pluginterfaces public.sdk vstgui4; do
    tarball=$(ls "$dl"/vst3sdk_*.orig-"${part//./-}".tar.* 2>/dev/null | head -n 1)
    [ -n "$tarball" ] || { echo "fetch-deps: vst3sdk component $part is missing" >&2; exit 1; }
    mkdir -p "$sdk_dir/$part"
    tar -xf "$tarball" -C "$sdk_dir/$part" --strip-components=1
  done
  touch "$sdk_dir/.quillaro-fetched"
  rm -rf "$dl"
}

mkdir -p "$deps"
fetch_juce
fetch_vst3sdk
