#!/usr/bin/env bash
# Installs the build into a fresh prefix, as `cmake --install` lays out the
# release archives, and checks that lib/clap holds the built CLAP file, the
# built editor module beside it where the build makes one, and nothing else.
#   installed-file.sh BUILD_DIR MODULE [EDITOR]
set -euo pipefail
build=${1:?usage: installed-file.sh BUILD_DIR MODULE}
module=${2:?usage: installed-file.sh BUILD_DIR MODULE [EDITOR]}
editor=${3:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
fail() { echo "FAIL: $*"; exit 1; }
cmp -s "$prefix/lib/clap/TUNDRIX.clap" "$module" || fail "lib/clap/TUNDRIX.clap is not the built file"
expected=lib/clap/TUNDRIX.clap
if [ -n "$editor" ]; then
  cmp -s "$prefix/lib/clap/TUNDRIX-editor.so" "$editor" || fail "lib/clap/TUNDRIX-editor.so is not the built editor module"
  expected=$'lib/clap/TUNDRIX-editor.so\nlib/clap/TUNDRIX.clap'
fi
found=$(find "$prefix/lib/clap" -mindepth 1 | LC_ALL=C sort | sed "s|^$prefix/||")
[ "$found" = "$expected" ] || fail "lib/clap holds:"$'\n'"$found"
echo "ok: $found"
