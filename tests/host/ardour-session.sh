#!/usr/bin/env bash
# Plays the built module in a real host: a headless Ardour 7 session at
# 48 kHz (Dummy backend, 120 BPM) with TUNDRIX on a MIDI track. Its Auto Clock
# plays one kick per beat while the export rolls the transport. Checks the
# exported audio (with four outputs set up for side-chaining as
# docs/using.md has it, the master bus carries the main pair alone), then
# that a saved and reopened session restores the parameters and still plays.
# Skipped (exit 77) without Ardour or sox.
#   ardour-session.sh TUNDRIX.so               the VST module
#   ardour-session.sh --lv2 TUNDRIX.lv2 URI    the LV2 bundle, by its URI
#   ardour-session.sh --vst3 TUNDRIX.vst3      the VST 3 bundle
# TUNDRIX_HOST_PRELOAD, when set, is preloaded into Ardour's programs alone
# (tests/host/sanitized-host.sh gives a sanitizer build's runtime this way).
set -euo pipefail
format=LXVST
if [ "$1" = --lv2 ]; then
  format=LV2
  bundle=$(realpath "$2")
  uri=$3
elif [ "$1" = --vst3 ]; then
  format=VST3
  bundle=$(realpath "$2")
else
  module=$(realpath "$1")
fi
here=$(cd "$(dirname "$0")" && pwd)
scanner=/usr/lib/ardour7/ardour-vst-scanner
[ $format = VST3 ] && scanner=/usr/lib/ardour7/ardour-vst3-scanner
for tool in ardour7-lua sox; do
  command -v "$tool" > /dev/null || { echo "no $tool here"; exit 77; }
done
[ -x "$scanner" ] || { echo "no Ardour scanner here"; exit 77; }
. "$here/ardour-fpu.sh"
preload=()
[ -n "${TUNDRIX_HOST_PRELOAD:-}" ] && preload=("LD_PRELOAD=$TUNDRIX_HOST_PRELOAD")
host() { env "${preload[@]}" "$@"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cache" "$work/config" "$work/home" "$work/formats" "$work/export"
export HOME=$work/home XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config
export ARDOUR_EXPORT_FORMATS_PATH=$work/formats
cp "$here"/ardour-export/* "$work/formats/"

if [ $format = LV2 ]; then
  # One user's install: the bundle in ~/.lv2, where LV2 hosts look by
  # themselves; no scan is needed.
  unset LV2_PATH
  plugins=$HOME/.lv2
  mkdir -p "$plugins"
  cp -r "$bundle" "$plugins/"
  phase_args=(LV2 "$uri")
elif [ $format = VST3 ]; then
  # One user's install: the bundle in ~/.vst3, where VST 3 hosts look by
  # themselves. The session program only reads the scanner's cache, and
  # trusts it only when it is newer than the bundle.
  plugins=$HOME/.vst3
  phase_args=(VST3 TUNDRIX)
  mkdir -p "$plugins"
  cp -r "$bundle" "$plugins/"
  find "$plugins/TUNDRIX.vst3" -exec touch -d '-1 minute' {} +
  host LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$plugins/TUNDRIX.vst3" > "$work/scan.log" 2>&1 \
    || { cat "$work/scan.log"; exit 1; }
  [ -n "$(find "$work/cache" -name '*.v3i')" ] || { echo "the scanner wrote no cache entry:"; cat "$work/scan.log"; exit 1; }
else
  # One user's install as docs/using.md gives it: the module in ~/.vst, and
  # that folder put on the host's search path with the system folders.
  plugins=$HOME/.vst
  export LXVST_PATH="$HOME/.vst:/usr/local/lib/lxvst:/usr/lib/lxvst:/usr/local/lib/vst:/usr/lib/vst"
  phase_args=()
  mkdir -p ~/.vst
  cp "$module" ~/.vst/
  # The session program only reads the scanner's cache, and trusts it only
  # when it is newer than the module.
  touch -d '-1 minute' "$plugins/TUNDRIX.so"
  host LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$plugins/TUNDRIX.so" > "$work/scan.log" 2>&1 \
    || { cat "$work/scan.log"; exit 1; }
  [ -n "$(find "$work/cache" -name '*.v2i')" ] || { echo "the scanner wrote no cache entry:"; cat "$work/scan.log"; exit 1; }
fi

# Runs one phase of the script; its output is line-buffered so that a crash
# keeps it. Ardour 7.3 now and then crashes right after it makes the track
# (about 1 session in 100 under load): its auto-connect thread goes over the
# new track's ports and their connections while the script's thread changes
# them, with no lock in common. A crash before the plug-in's checks begin is
# that race: the phase is tried once more, and says so.
run_phase() {
  local log=$work/$1.log status=0 attempt
  for attempt in 1 2; do
    status=0
    host stdbuf -oL -eL ardour7-lua "$here/ardour-session.lua" "$1" "$plugins" "$work/session" kick "$work/export" \
      "${phase_args[@]}" \
      > "$log" 2>&1 || status=$?
    [ $status -ge 128 ] && [ $attempt -eq 1 ] && ! grep -q '^instrument ready' "$log" || break
    echo "retrying the $1 phase: Ardour crashed (status $status) while it set up the track:"
    cat "$log"
    [ "$1" = create ] && rm -rf "$work/session"
  done
  if [ $status -ne 0 ]; then
    echo "the $1 phase failed (status $status); Ardour's log:"; cat "$log"; exit 1
  fi
  grep -E '^(param|exported|maker) ' "$log" | sed "s/^/$1: /"
}

# Peak of FILE over LENGTH samples from START, of channel CHANNEL or of all.
peak() {
  sox "$1" -n ${4:+remix "$4"} trim "$2s" "$3s" stat 2>&1 \
    | awk '/^Maximum amplitude/ { hi = $3 } /^Minimum amplitude/ { lo = -$3 } END { print (hi > lo ? hi : lo) }'
}
holds() { awk -v a="$1" -v b="$3" "BEGIN { exit !(a $2 b) }"; }
fail() { echo "FAIL: $*"; exit 1; }

rate=48000
beat=$((rate / 2))

check_file() {
  local file=$work/export/$1.wav seconds=$2
  [ -f "$file" ] || fail "no export $1.wav"
  local info
  info=$(soxi "$file" 2> /dev/null)
  grep -q 'Sample Rate *: 48000' <<< "$info" || fail "$1.wav is not at 48 kHz"
  grep -q 'Sample Encoding: 32-bit Floating Point PCM' <<< "$info" || fail "$1.wav is not 32-bit float"
  [ "$(soxi -s "$file" 2> /dev/null)" -eq $((seconds * rate)) ] || fail "$1.wav does not last $seconds s"
}

# One hit per beat: loud at the start of each beat, faded at its end.
check_beats() {
  local file=$work/export/$1.wav b onset tail
  for ((b = 0; b < 8; b++)); do
    for channel in 1 2; do
      onset=$(peak "$file" $((b * beat)) $((rate / 20)) $channel)
      tail=$(peak "$file" $((b * beat + beat - rate / 10)) $((rate / 10)) $channel)
      [ $channel -eq 1 ] && echo "$1: beat $b onset peak $onset, tail peak $tail"
      holds "$onset" '>=' 0.05 || fail "beat $b of $1.wav (channel $channel) has no hit"
      holds "$tail" '<' "$(awk -v o="$onset" 'BEGIN { print o / 4 }')" \
        || fail "beat $b of $1.wav (channel $channel) does not fade before the next"
    done
  done
}

run_phase create

check_file ghosted 2
ghosted=$(peak "$work/export/ghosted.wav" 0 $((2 * rate)))
echo "ghosted: peak $ghosted"
holds "$ghosted" '==' 0 || fail "the main pair sounds while Ghost is on"

check_file default 4
default=$(peak "$work/export/default.wav" 0 $((4 * rate)))
echo "default: peak $default"
holds "$default" '<' 1.0 || fail "the default export clips"
check_beats default

# Four outputs for side-chaining with the key pair taken off the master bus:
# the master carries the main pair alone, silent while Ghost is on.
check_file flexible-ghosted 2
holds "$(peak "$work/export/flexible-ghosted.wav" 0 $((2 * rate)))" '==' 0 \
  || fail "with four outputs and Ghost on the master bus is not silent"
check_file flexible 4
flexible=$(peak "$work/export/flexible.wav" 0 $((4 * rate)))
echo "flexible: peak $flexible"
holds "$(awk -v a="$flexible" -v b="$default" 'BEGIN { d = a - b; print d < 0 ? -d : d }')" '<' 0.001 \
  || fail "with four outputs the master bus does not carry the main pair alone"

# Level at its top drives the limiter: the peak holds at its -1 dB ceiling.
ceiling=0.8913
check_file loud 4
loud=$(peak "$work/export/loud.wav" 0 $((4 * rate)))
echo "loud: peak $loud (ceiling $ceiling)"
holds "$loud" '<=' $ceiling || fail "the loud export passes the limiter's ceiling"
holds "$loud" '>' "$default" || fail "Level at its top is not louder"
check_beats loud

# VST 3: the factory sound chosen by name plays, otherwise than the loud export.
saved=$loud
if [ $format = VST3 ]; then
  check_file preset 4
  saved=$(peak "$work/export/preset.wav" 0 $((4 * rate)))
  echo "preset: peak $saved"
  holds "$(awk -v a="$saved" -v b="$loud" 'BEGIN { d = a - b; print d < 0 ? -d : d }')" '>' 0.01 \
    || fail "the chosen factory sound plays as the loud export"
  check_beats preset
fi

run_phase reopen

check_file reopened 4
reopened=$(peak "$work/export/reopened.wav" 0 $((4 * rate)))
echo "reopened: peak $reopened"
holds "$(awk -v a="$reopened" -v b="$saved" 'BEGIN { d = a - b; print d < 0 ? -d : d }')" '<' 0.001 \
  || fail "the reopened session does not play as it was saved"
echo "ok"
