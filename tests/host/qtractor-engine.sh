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

work=$(mktemp -d)
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export JACK_DEFAULT_SERVER="tundrix-qtractor-$$" JACK_NO_AUDIO_RESERVATION=1
jackd_pid="" xvfb_pid="" host_pid=""
cleanup() {
  # Qtractor leaves on SIGTERM only through its GUI: it is killed.
  [ -n "$host_pid" ] && kill -KILL "$host_pid" 2> /dev/null || true
  [ -n "$jackd_pid" ] && kill "$jackd_pid" 2> /dev/null && wait "$jackd_pid" 2> /dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null && wait "$xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Polls a condition for up to 20 s.
await() {
  local what=$1; shift
  for _ in $(seq 400); do
    if "$@" > /dev/null 2>&1; then return 0; fi
    sleep 0.05
  done
  fail "no $what within 20 s"
}

found=$(echo "VST:$module" | timeout 20 "$scanner" 2> /dev/null | grep '^VST|' || true)
echo "Qtractor's scanner: $found"
IFS='|' read -r _ name audio midi params _ <<< "$found"
[ "$name" = TUNDRIX ] || fail "Qtractor's scanner does not load the module"
[ "$audio" = 0:4 ] && [ "$midi" = 1:0 ] && [ "${params%%:*}" = 32 ] || fail "Qtractor sees $audio audio, $midi MIDI, $params"

Xvfb -displayfd 3 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
await "display" test -s "$work/display"
export DISPLAY=:$(cat "$work/display")
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
jackd_pid=$!
await "JACK server" jack_lsp
log=$work/qtractor.log
LD_PRELOAD=$standIn qtractor > "$log" 2>&1 &
host_pid=$!
await "Qtractor engine on JACK" sh -c 'jack_lsp | grep -q "^Qtractor:Master/out_1$"'
echo "Qtractor's engine is up: $(jack_lsp | grep -c '^Qtractor:') ports"
echo ok
