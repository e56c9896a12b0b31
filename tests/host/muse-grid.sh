#!/usr/bin/env bash
# Where MusE, playing live, puts the pattern's hits on its own grid: a song
# written here holds a wave track playing a ramp clip (its sample n is
# n / 2^20, so the recorded ramp tells for every sample which song frame MusE
# played) on one output and TUNDRIX as synths on outputs of their own: the
# LV2 bundle and the VST 2.4 module, Four Floor and Half Time, Ghost off and a short kick, so that
# exact silence lies between hits. Under a private display on a JACK server
# of the test's own (dummy driver, PERIOD frames), a JACK client locates the
# transport to bar 1, bar 3 beat 2 and beat 9.3, starts it, records and
# stops it; each hit's first sample must lie within one sample of MusE's grid
# plus the plug-in's 64 samples of latency, none missing and none extra.
# Skipped (exit 77) where MusE, Xvfb, jackd or the probe is missing or MusE
# does not start.
#   muse-grid.sh TEMPO PERIOD TUNDRIX.so TUNDRIX.lv2 URI PROBE
set -euo pipefail
usage="usage: muse-grid.sh TEMPO PERIOD TUNDRIX.so TUNDRIX.lv2 URI PROBE"
tempo=${1:?$usage} period=${2:?$usage}
module=$(realpath "${3:?$usage}")
bundle=$(realpath "${4:?$usage}")
uri=${5:?$usage}
probe=${6:?$usage}
for tool in muse Xvfb jackd jack_lsp; do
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
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/vst" "$work/lv2"
chmod 700 "$XDG_RUNTIME_DIR"
cp "$module" "$work/vst/"
cp -r "$bundle" "$work/lv2/"
# MusE takes an LV2 instrument for an effect unless it finds core.lv2.
export LV2_PATH=$work/lv2:/usr/lib/lv2
export LXVST_PATH=$work/vst VST_PATH=$work/vst
export JACK_DEFAULT_SERVER="tundrix-mgrid-$$" JACK_NO_AUDIO_RESERVATION=1
xvfb_pid="" host_pid=""
source "$(dirname "$0")/grid-takes.sh"
trap end_grid_test EXIT

rate=48000
# MusE keeps its tempo as whole microseconds a beat: its grid is that one.
microseconds=$(awk -v t="$tempo" 'BEGIN { printf "%d", 60000000 / t + 0.5 }')
framesPerBeat=$(awk -v u="$microseconds" -v r=$rate 'BEGIN { printf "%.9f", u * r / 1000000 }')
beats=6
record=$(awk -v f="$framesPerBeat" -v b=$beats 'BEGIN { printf "%d", b * f + 1024 }')
rampFrames=$((rate * 20))
"$probe" ramp "$work/ramp.wav" $rampFrames || fail "cannot write the ramp"

# One synth with TUNDRIX on an output of its own: NAME TYPE URI KICK PATTERN
# DECAY (LV2 ports take plain values, VST 2.4 parameters normalised ones).
# Its controllers are the plug-in's parameters from 36864 on: Kick (1) 909
# Snap, Ghost (2) off, Pattern (4), Decay (6) 30 %.
synth() {
  cat << EOF
    <AudioOutput>
      <name>$1</name>
      <channels>2</channels>
      </AudioOutput>
    <SynthI>
      <name>kick-$1</name>
      <channels>2</channels>
      <synthType>$2</synthType>
      <uri>$3</uri>
      <class>TUNDRIX</class>
      <label>TUNDRIX</label>
      <controller id="36865" cur="$4"></controller>
      <controller id="36866" cur="0"></controller>
      <controller id="36868" cur="$5"></controller>
      <controller id="36870" cur="$6"></controller>
      </SynthI>
    <Route channel="0" channels="2">
      <source name="kick-$1"/>
      <dest name="$1"/>
      </Route>
EOF
}
cat > "$work/grid.med" << EOF
<?xml version="1.0"?>
<muse version="3.3">
  <song>
    <cpos>0</cpos>
    <master>1</master>
    <len>$rampFrames</len>
    <sampleRate>$rate</sampleRate>
    <AudioOutput>
      <name>Ramp</name>
      <channels>2</channels>
      </AudioOutput>
    <wavetrack>
      <name>ramp</name>
      <channels>2</channels>
      <part>
        <name>ramp</name>
        <poslen sample="0" len="$rampFrames" />
        <event>
          <poslen sample="0" len="$rampFrames" />
          <frame>0</frame>
          <file>$work/ramp.wav</file>
          </event>
        </part>
      </wavetrack>
    <Route channel="0" channels="2">
      <source name="ramp"/>
      <dest name="Ramp"/>
      </Route>
$(synth lv2-p0 "LV2 (synths)" "$uri" 9 0 30)
$(synth lv2-p2 "LV2 (synths)" "$uri" 9 2 30)
$(synth vst-p0 "Native VST (synths)" "" 1 0 0)
$(synth vst-p2 "Native VST (synths)" "" 1 0.5 0)
    <tempolist fix="$microseconds">
      <tempo at="21474837">
        <tick>0</tick>
        <val>$microseconds</val>
        </tempo>
      </tempolist>
    <siglist>
      <sig at="21474836">
        <tick>0</tick>
        <nom>4</nom>
        <denom>4</denom>
        </sig>
      </siglist>
    </song>
  </muse>
EOF

Xvfb -displayfd 3 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
await "display" test -s "$work/display"
export DISPLAY=:$(cat "$work/display")
# Synchronous: the server waits for every client in each period, so that a
# busy machine delays the test instead of dropping a period.
start_jackd --no-realtime --sync --timeout 5000 -d dummy -r $rate -p "$period"
log=$work/muse.log
muse -J "$work/grid.med" > "$log" 2>&1 &
host_pid=$!
buses=(lv2-p0 lv2-p2 vst-p0 vst-p2)
ready() {
  local ports
  ports=$(jack_lsp) || return 1
  grep -qx "MusE:Ramp-0" <<< "$ports" || return 1
  for bus in "${buses[@]}"; do grep -qx "MusE:$bus-0" <<< "$ports" || return 1; done
}
for _ in $(seq 600); do
  ready && break
  kill -0 "$host_pid" 2> /dev/null || { echo "MusE did not start:"; tail -n 5 "$log"; exit 77; }
  sleep 0.05
done
ready || fail "MusE's song did not show its outputs on JACK within 30 s"

# MusE plays from the JACK frame.
play_takes MusE 0 MusE:Ramp-0 - MusE: -0 "${buses[@]}"
