#!/usr/bin/env bash
# Where a real host puts the pattern's hits: a headless Ardour 7 session at
# 48 kHz plays TUNDRIX's step pattern from bar 1, from bar 3 beat 2 and from
# beat 9.3, Four Floor and Custom 16 with swing, and exports its key pair
# (Pulse, 0 dB); the first sample of each pulse must lie within one sample
# of Ardour's grid plus the plug-in's 64 samples of latency, none doubled and
# none missing. Prints the offsets found. Skipped (exit 77) without Ardour or sox.
#   ardour-grid.sh TEMPO TUNDRIX.so             the VST module
#   ardour-grid.sh TEMPO --lv2 TUNDRIX.lv2 URI  the LV2 bundle, by its URI
#   ardour-grid.sh TEMPO --vst3 TUNDRIX.vst3    the VST 3 bundle
set -euo pipefail
tempo=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
for tool in ardour7-lua sox; do
  command -v "$tool" > /dev/null || { echo "no $tool here"; exit 77; }
done
. "$here/ardour-fpu.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cache" "$work/config" "$work/home" "$work/formats" "$work/export" "$work/plugins"
export HOME=$work/home XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config
export ARDOUR_EXPORT_FORMATS_PATH=$work/formats
cp "$here"/ardour-export/* "$work/formats/"
plugins=$work/plugins

# The session program only reads a scanner's cache, and trusts it only when
# it is newer than the plug-in.
scan() {
  LD_LIBRARY_PATH=/usr/lib/ardour7 "$1" -f "$2" > "$work/scan.log" 2>&1 || { cat "$work/scan.log"; exit 1; }
  [ -n "$(find "$work/cache" -name "$3")" ] || { echo "the scanner wrote no cache entry:"; cat "$work/scan.log"; exit 1; }
}
case "$1" in
  --lv2)
    format=(LV2 "$3")
    cp -r "$(realpath "$2")" "$plugins/"
    export LV2_PATH=$plugins:/usr/lib/lv2
    label=LV2 ;;
  --vst3)
    format=(VST3 TUNDRIX)
    [ -x /usr/lib/ardour7/ardour-vst3-scanner ] || { echo "no Ardour VST 3 scanner here"; exit 77; }
    cp -r "$(realpath "$2")" "$plugins/"
    find "$plugins/TUNDRIX.vst3" -exec touch -d '-1 minute' {} +
    scan /usr/lib/ardour7/ardour-vst3-scanner "$plugins/TUNDRIX.vst3" '*.v3i'
    label="VST 3" ;;
  *)
    format=(LXVST TUNDRIX)
    [ -x /usr/lib/ardour7/ardour-vst-scanner ] || { echo "no Ardour scanner here"; exit 77; }
    cp "$(realpath "$1")" "$plugins/"
    touch -d '-1 minute' "$plugins/TUNDRIX.so"
    scan /usr/lib/ardour7/ardour-vst-scanner "$plugins/TUNDRIX.so" '*.v2i'
    label="VST 2.4" ;;
esac

beats=6
exports=()
for pattern in 0 4; do
  for start in 0 9 9.3; do exports+=("p$pattern-s$start:$pattern:$start"); done
done

# Ardour 7.3 now and then crashes while it sets up the track (see
# ardour-session.sh): a crash before the instrument is ready is tried once more.
status=0
for attempt in 1 2; do
  status=0
  rm -rf "$work/session"
  stdbuf -oL -eL ardour7-lua "$here/ardour-grid.lua" "$plugins" "$work/session" grid "$work/export" "${format[@]}" \
    "$tempo" "$beats" "${exports[@]}" > "$work/ardour.log" 2>&1 || status=$?
  [ $status -ge 128 ] && [ $attempt -eq 1 ] && ! grep -q '^instrument ready' "$work/ardour.log" || break
  echo "retrying: Ardour crashed (status $status) while it set up the track"
done
if [ $status -ne 0 ] || grep -q '^FAIL' "$work/ardour.log"; then
  echo "the session failed (status $status); Ardour's log:"; cat "$work/ardour.log"; exit 1
fi
framesPerBeat=$(awk '/^frames per beat/ { print $4 }' "$work/ardour.log")

failed=0
for entry in "${exports[@]}"; do
  IFS=: read -r name pattern start <<< "$entry"
  file=$work/export/$name.wav
  [ -f "$file" ] || { echo "FAIL: no export $name.wav"; exit 1; }
  from=$(awk -v n="$name" '$1 == "exported" && $2 == n { print $5 }' "$work/ardour.log")
  # The first channel's samples, one a line; the hits where a pulse rises
  # from exact silence, and the grid of the pattern from the start on.
  sox -V1 "$file" -t f32 - remix 1 | od -An -v -tf4 -w4 | awk -v fpb="$framesPerBeat" -v from="$from" \
    -v pattern="$pattern" -v what="$label at $tempo BPM, $name" '
    { x[NR - 1] = $1 + 0 }
    END {
      n = NR; hits = 0
      for (i = 1; i < n; i++) if (x[i] != 0 && x[i - 1] == 0) hit[hits++] = i - 1
      split("0 1 3 6 9 10 15", on, " "); for (k in on) custom[on[k]] = 1
      grid = 0
      for (s = 0; s < 4 * 64; s++) {
        slot = s % 16
        if (pattern == 0 ? (slot % 4 != 0) : !(slot in custom)) continue
        at = ((s % 2 == 0) ? s : s - 1 + 1.24) / 4 * fpb - from
        if (at < -1e-6 || at + 65 >= n) continue
        g[grid++] = at
      }
      lo = 1e9; hi = -1e9; bad = (hits != grid)
      for (k = 0; k < hits && k < grid; k++) {
        d = hit[k] - g[k]
        if (d < lo) lo = d; if (d > hi) hi = d
        if (d < 63 - 1e-6 || d > 65 + 1e-6) bad = 1
      }
      printf "%s: %d hits for %d on the grid, %.2f to %.2f samples after it%s\n", what, hits, grid, lo, hi, bad ? "  FAIL" : ""
      exit bad
    }' || failed=1
done
exit $failed
