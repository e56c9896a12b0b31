#!/usr/bin/env bash
# Installs the build into a fresh prefix, as `cmake --install` lays out the
# release archives, and checks that lib/clap holds the built CLAP file and
# nothing else.
#   installed-file.sh BUILD_DIR MODULE
set -euo pipefail
build=${1:?usage: installed-file.sh BUILD_DIR MODULE}
module=${2:?usage: installed-file.sh BUILD_DIR MODULE}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
fail() { echo "FAIL: $*"; exit 1; }
cmp -s "$prefix/lib/clap/TUNDRIX.clap" "$module" || fail "lib/clap/TUNDRIX.clap is not the built file"
found=$(find "$prefix/lib/clap" -mindepth 1 | sed "s|^$prefix/||")
[ "$found" = "lib/clap/TUNDRIX.clap" ] || fail "lib/clap holds:"$'\n'"$found"
echo "ok: $found"
