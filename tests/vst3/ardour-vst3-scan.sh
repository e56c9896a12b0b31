#!/usr/bin/env bash
# Scans the built VST 3 bundle with a real host's scanner (Ardour 7's) and
# checks what the host recorded about its one class. Skipped (exit 77)
# without Ardour.
#   ardour-vst3-scan.sh TUNDRIX.vst3 CLASS-ID
set -euo pipefail
bundle=$(realpath "$1")
class_id=$2
scanner=/usr/lib/ardour7/ardour-vst3-scanner
[ -x "$scanner" ] || { echo "no Ardour VST 3 scanner here"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/vst3" "$work/cache" "$work/config"
cp -r "$bundle" "$work/vst3/"
# A cache counts only when it is newer than the bundle.
find "$work/vst3/TUNDRIX.vst3" -exec touch -d '-1 minute' {} +

XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config LD_LIBRARY_PATH=/usr/lib/ardour7 \
  "$scanner" -v -f "$work/vst3/TUNDRIX.vst3" > "$work/scan.log" 2>&1 || { cat "$work/scan.log"; exit 1; }

cache=$(find "$work/cache" -name '*.v3i' | head -n 1)
if [ -z "$cache" ]; then
  echo "the scanner wrote no cache entry:"; cat "$work/scan.log"
  exit 1
fi
cat "$cache"
grep -q 'Found Plugin: TUNDRIX' "$work/scan.log" || { cat "$work/scan.log"; exit 1; }
[ "$(grep -c '<VST3Info ' "$cache")" -eq 1 ] || { echo "not exactly one class"; exit 1; }
for expected in "uid=\"$class_id\"" 'name="TUNDRIX"' 'vendor="Vazuved"' 'category="Instrument|Drum"' \
                'version="1.0.1"' 'n_inputs="0"' 'n_outputs="2"' 'n_aux_inputs="0"' 'n_aux_outputs="2"' \
                'n_midi_inputs="1"' 'n_midi_outputs="0"'; do
  grep -q "$expected" "$cache" || { echo "missing $expected"; exit 1; }
done
