#!/usr/bin/env bash
# Lays out a build as its release archive does (cmake --install) and checks
# what a user unpacks: the module, the renderer, the factory presets, the
# factory sounds' table and list, the manual page and the documentation; and
# that the unpacked renderer runs from the archive as it is, from another
# folder and without arguments naming the module or the sounds: it loads
# lib/vst/TUNDRIX.so and finds the factory sounds beside itself.
#   check-install.sh BUILD_DIR SOUNDS [RUNNER...]
# RUNNER is how to start a program of the build (an emulator for a cross build).
set -euo pipefail
build=$1 sounds=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/TUNDRIX
cmake --install "$build" --prefix "$root" > /dev/null
fail() { echo "FAIL: $*"; exit 1; }
for file in lib/vst/TUNDRIX.so bin/tundrix-render share/doc/tundrix/README.md share/doc/tundrix/LICENSE \
            share/doc/tundrix/docs/using.md share/doc/tundrix/docs/parameters.md \
            share/doc/tundrix/docs/pictures/808-soft-sub.png share/tundrix/presets/factory.fxb \
            share/doc/tundrix/factory.txt share/doc/tundrix/factory-sounds.md share/man/man1/tundrix-render.1; do
  [ -f "$root/$file" ] || fail "the archive has no $file"
done
expected=$(grep -c '^\[' "$sounds")
found=$(find "$root/share/tundrix/presets" -name '*.fxp' | wc -l)
[ "$found" -eq "$expected" ] || fail "$found program files in the archive, not $expected"
while read -r name; do
  grep -q "^| $name | " "$root/share/doc/tundrix/factory-sounds.md" || fail "the table of factory sounds has no \"$name\""
done < <(sed -n 's/^\[\(.*\)\]$/\1/p' "$sounds")
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && "$@" "$root/bin/tundrix-render" soft.wav --preset "Soft Sub" --bars 1 --quiet) \
  || fail "the archive's renderer does not render the factory sound \"Soft Sub\" from the archive alone"
echo "ok: module, renderer, $found presets and the bank, the sounds' table, docs"
