#!/usr/bin/env bash
# Where Qtractor, playing live, puts the pattern's hits on its own grid: a
# session written here holds an audio track playing a ramp clip (its sample
# n is n / 2^20, so the recorded ramp tells for every sample which song frame
# Qtractor played, its play-head running ahead of the JACK frame) and four
# MIDI tracks, each with TUNDRIX on an audio bus of its own: the LV2 bundle
# and the VST 2.4 module, Four Floor and Half Time, Ghost off and a short
# kick, so that exact silence lies between hits. Under a private display on
# a JACK server of the test's own (dummy driver, PERIOD frames), a JACK client
# locates the transport so that Qtractor plays from bar 1, from bar 3 beat 2
# and from beat 9.3, starts it, records all five buses and stops it; each
# hit's first sample must lie within one sample of Qtractor's grid plus the
# plug-in's 64 samples of latency, none missing and none extra. A sixth
# track plays the position echo, which sounds the position Qtractor tells
# its LV2 plug-ins: Qtractor tells them only when the beat changes, and
# started from rest it may move its play-head a few periods within the first
# beat without telling them, so the LV2 hits are measured against what LV2
# plug-ins were told (within bounds, see grid-takes.sh). Prints the offsets
# found. Skipped (exit 77) where Qtractor, Xvfb, jackd or the probe
# is missing or Qtractor's engine does not start.
#   qtractor-grid.sh TEMPO PERIOD TUNDRIX.so TUNDRIX.lv2 URI STAND_IN.so PROBE ECHO.lv2
set -euo pipefail
usage="usage: qtractor-grid.sh TEMPO PERIOD TUNDRIX.so TUNDRIX.lv2 URI STAND_IN.so PROBE ECHO.lv2"
tempo=${1:?$usage} period=${2:?$usage}
module=$(realpath "${3:?$usage}")
bundle=$(realpath "${4:?$usage}")
uri=${5:?$usage}
standIn=$(realpath "${6:?$usage}")
probe=${7:?$usage}
echo=$(realpath "${8:?$usage}")
for tool in qtractor Xvfb jackd jack_lsp; do
  command -v "$tool" > /dev/null || { echo "no $tool here"; exit 77; }
done
[ -x "$probe" ] || { echo "no JACK probe (Debian: libjack-jackd2-dev)"; exit 77; }
fail() {
  echo "FAIL: $*"
  [ -n "${host_pid:-}" ] && ! kill -0 "$host_pid" 2> /dev/null && echo "(the host has ended)"
  for f in "${log:-}" "${work:-}/jackd.log"; do [ -f "$f" ] && tail -n 10 "$f"; done
  exit 1
}
source "$(dirname "$0")/../support/jack-server.sh"

work=$(mktemp -d)
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$work/lv2"
chmod 700 "$XDG_RUNTIME_DIR"
cp -r "$bundle" "$echo" "$work/lv2/"
export LV2_PATH=$work/lv2:/usr/lib/lv2
export JACK_DEFAULT_SERVER="tundrix-qgrid-$$" JACK_NO_AUDIO_RESERVATION=1
xvfb_pid="" host_pid=""
source "$(dirname "$0")/grid-takes.sh"
trap end_grid_test EXIT

rate=48000
framesPerBeat=$(awk -v t="$tempo" -v r=$rate 'BEGIN { printf "%.9f", 60 * r / t }')
beats=6
record=$(awk -v f="$framesPerBeat" -v b=$beats 'BEGIN { printf "%d", b * f + 1024 }')
rampFrames=$((rate * 20))
"$probe" ramp "$work/ramp.wav" $rampFrames || fail "cannot write the ramp"

# One MIDI track with TUNDRIX: NAME TYPE FILE PATTERN KICK DECAY (plug-in values:
# LV2 ports take plain values, VST 2.4 parameters normalised ones). Ghost (2)
# off, Kick (1) 909 Snap, Decay (6) 30 %, Pattern (4).
instrument() {
  cat << EOF
  <track name="$1" type="midi">
   <properties><input-bus>Master</input-bus><output-bus>Master</output-bus><midi-omni>1</midi-omni><midi-channel>0</midi-channel></properties>
   <state><mute>0</mute><solo>0</solo><record>0</record><monitor>0</monitor><gain>1</gain><panning>0</panning></state>
   <plugins>
    <plugin type="$2"><filename>$3</filename><index>0</index><activated>1</activated>
     <params><param index="2">0</param><param index="1">$5</param><param index="6">$6</param><param index="4">$4</param></params>
    </plugin>
    <audio-output-bus>1</audio-output-bus>
    <audio-output-auto-connect>0</audio-output-auto-connect>
   </plugins>
  </track>
EOF
}
cat > "$work/grid.qtr" << EOF
<!DOCTYPE qtractorSession>
<session name="grid">
 <properties><sample-rate>$rate</sample-rate><tempo>$tempo</tempo><ticks-per-beat>960</ticks-per-beat><beats-per-bar>4</beats-per-bar><beat-divisor>2</beat-divisor></properties>
 <tracks>
  <track name="Ramp" type="audio">
   <properties><input-bus>Master</input-bus><output-bus>Master</output-bus></properties>
   <state><mute>0</mute><solo>0</solo><record>0</record><monitor>0</monitor><gain>1</gain><panning>0</panning></state>
   <clips><clip name="ramp"><properties><name>ramp</name><start>0</start><offset>0</offset><length>$rampFrames</length><gain>1</gain><panning>0</panning></properties>
    <audio-clip><filename>$work/ramp.wav</filename></audio-clip></clip></clips>
  </track>
$(instrument lv2-p0 LV2 "$uri" 0 9 30)
$(instrument lv2-p2 LV2 "$uri" 2 9 30)
$(instrument vst-p0 VST "$module" 0 1 0)
$(instrument vst-p2 VST "$module" 0.5 1 0)
$(instrument told LV2 urn:tundrix:test:position-echo 0 0 0 | grep -v '<param ')
 </tracks>
</session>
EOF

Xvfb -displayfd 3 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
await "display" test -s "$work/display"
export DISPLAY=:$(cat "$work/display")
# Synchronous: the server waits for every client in each period, so that a
# busy machine delays the test instead of dropping a period.
start_jackd --no-realtime --sync --timeout 5000 -d dummy -r $rate -p "$period"
log=$work/qtractor.log
LD_PRELOAD=$standIn qtractor "$work/grid.qtr" > "$log" 2>&1 &
host_pid=$!
buses=(lv2-p0 lv2-p2 vst-p0 vst-p2)
ready() {
  local ports
  ports=$(jack_lsp) || return 1
  grep -qx "Qtractor:Master/out_1" <<< "$ports" || return 1
  for bus in "${buses[@]}" told; do grep -qx "Qtractor:$bus/out_1" <<< "$ports" || return 1; done
}
for _ in $(seq 600); do
  ready && break
  kill -0 "$host_pid" 2> /dev/null || { echo "Qtractor did not start:"; tail -n 5 "$log"; exit 77; }
  sleep 0.05
done
ready || fail "Qtractor's session did not show its buses on JACK within 30 s"

# Qtractor, started over JACK, plays a period or more from elsewhere and then
# moves its play-head to two periods ahead of the JACK frame (it corrects a
# play-head more than two periods off the transport, once or more in the
# first periods): each take is measured from its last move on.
play_takes Qtractor $((2 * period)) Qtractor:Master/out_1 Qtractor:told/out_1 Qtractor: /out_1 "${buses[@]}"
