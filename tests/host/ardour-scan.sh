#!/usr/bin/env bash
# Scans the built module with a real host's plug-in scanner (Ardour 7) and
# checks what the host recorded about it. Skipped (exit 77) without Ardour.
set -euo pipefail
module=$1
scanner=/usr/lib/ardour7/ardour-vst-scanner
[ -x "$scanner" ] || { echo "no Ardour scanner here"; exit 77; }
. "$(dirname "$0")/ardour-fpu.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/vst" "$work/cache" "$work/config"
cp "$module" "$work/vst/TUNDRIX.so"
touch -d '-1 minute' "$work/vst/TUNDRIX.so"

XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config LD_LIBRARY_PATH=/usr/lib/ardour7 \
  "$scanner" -f "$work/vst/TUNDRIX.so" > "$work/scan.log" 2>&1 || { cat "$work/scan.log"; exit 1; }

cache=$(find "$work/cache" -name '*.v2i' -print -quit)
if [ -z "$cache" ]; then
  echo "the scanner wrote no cache entry:"; cat "$work/scan.log"
  find "$work/cache" -type f -exec sh -c 'echo "== $1"; cat "$1"' _ {} \;
  exit 1
fi
cat "$cache"
for expected in 'name="TUNDRIX"' 'creator="Vazuved"' 'n_inputs="0"' 'n_outputs="4"' 'is_instrument="1"' \
                'can_process_replace="1"' 'has_editor="0"' 'n_midi_outputs="0"'; do
  grep -q "$expected" "$cache" || { echo "missing $expected"; exit 1; }
done
