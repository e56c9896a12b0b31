#!/usr/bin/env bash
# Qtractor, a real host, on this machine: its own plug-in loader takes the
# VST 2.4 module as an instrument (no audio input, four outputs, one MIDI
# input, 32 parameters); and its audio/MIDI engine starts under a private
# display (Xvfb) on a JACK server of the test's own (dummy driver, a private
# name), the ALSA sequencer it insists on answered by a preloaded stand-in
# where the machine has none. The engine is up when its Master bus shows on
# the JACK server. Skipped (exit 77) where Qtractor, Xvfb or jackd is missing.
#   qtractor-engine.sh TUNDRIX.so SEQUENCER_STAND_IN.so
set -euo pipefail
module=$(realpath "${1:?usage: qtractor-engine.sh TUNDRIX.so STAND_IN.so}")
standIn=$(realpath "${2:?usage: qtractor-engine.sh TUNDRIX.so STAND_IN.so}")
scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
for tool in qtractor Xvfb jackd jack_lsp; do
  command -v "$tool" > /dev/null || { echo "no $tool here"; exit 77; }
done
[ -x "$scanner" ] || { echo "no Qtractor plug-in scanner here"; exit 77; }
fail() { echo "FAIL: $*"; [ -f "${log:-}" ] && tail -n 20 "$log"; exit 1; }
source "$(dirname "$0")/../support/jack-server.sh"

work=$(mktemp -d)
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export JACK_DEFAULT_SERVER="tundrix-qtractor-$$" JACK_NO_AUDIO_RESERVATION=1
xvfb_pid="" host_pid=""
cleanup() {
  # Qtractor leaves on SIGTERM only through its GUI: it is killed.
  [ -n "$host_pid" ] && kill -KILL "$host_pid" 2> /dev/null || true
  stop_jackd
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null && wait "$xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

found=$(echo "VST:$module" | timeout 20 "$scanner" 2> /dev/null | grep '^VST|' || true)
echo "Qtractor's scanner: $found"
IFS='|' read -r _ name audio midi params _ <<< "$found"
[ "$name" = TUNDRIX ] || fail "Qtractor's scanner does not load the module"
[ "$audio" = 0:4 ] && [ "$midi" = 1:0 ] && [ "${params%%:*}" = 32 ] || fail "Qtractor sees $audio audio, $midi MIDI, $params"

Xvfb -displayfd 3 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
await "display" test -s "$work/display"
export DISPLAY=:$(cat "$work/display")
start_jackd -d dummy -r 48000 -p 256
log=$work/qtractor.log
LD_PRELOAD=$standIn qtractor > "$log" 2>&1 &
host_pid=$!
await "Qtractor engine on JACK" sh -c 'jack_lsp | grep -q "^Qtractor:Master/out_1$"'
echo "Qtractor's engine is up: $(jack_lsp | grep -c '^Qtractor:') ports"
echo ok
