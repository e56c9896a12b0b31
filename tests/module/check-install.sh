#!/usr/bin/env bash
# Lays out a build as its release archive does (cmake --install) and checks
# what a user unpacks: the module, the renderer, the factory presets and the
# documentation; and that the unpacked renderer finds the factory sounds
# beside it by name.
set -euo pipefail
build=$1 sounds=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/TUNDRIX
cmake --install "$build" --prefix "$root" > /dev/null
fail() { echo "FAIL: $*"; exit 1; }
for file in lib/vst/TUNDRIX.so bin/tundrix-render share/doc/tundrix/README.md share/doc/tundrix/LICENSE \
            share/doc/tundrix/docs/using.md share/doc/tundrix/docs/parameters.md \
            share/doc/tundrix/docs/pictures/808-soft-sub.png share/tundrix/presets/factory.fxb; do
  [ -f "$root/$file" ] || fail "the archive has no $file"
done
expected=$(grep -c '^\[' "$sounds")
found=$(find "$root/share/tundrix/presets" -name '*.fxp' | wc -l)
[ "$found" -eq "$expected" ] || fail "$found program files in the archive, not $expected"
"$root/bin/tundrix-render" "$root/lib/vst/TUNDRIX.so" "$work/soft.wav" --preset "Soft Sub" --bars 1 --quiet \
  || fail "the archive's renderer does not find the factory sound \"Soft Sub\""
echo "ok: module, renderer, $found presets and the bank, docs"
