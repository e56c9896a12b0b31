#!/usr/bin/env bash
# The bundle in jalv, a second LV2 host, on a JACK server of the test's own
# (dummy driver, a private name): one note over JACK MIDI with Ghost on, then
# Ghost set off from jalv's console, then a factory preset, each time the four
# outputs recorded by a small JACK client; then jalv leaves when its console
# closes. Skipped (exit 77) where jalv or jackd is missing, or the probe
# could not be built (no JACK development files).
#   jalv-session.sh BUNDLE_DIR URI PROBE|none
set -euo pipefail
bundle=$(realpath "${1:?usage: jalv-session.sh TUNDRIX.lv2 URI PROBE}")
uri=${2:?usage: jalv-session.sh TUNDRIX.lv2 URI PROBE}
probe=${3:?usage: jalv-session.sh TUNDRIX.lv2 URI PROBE}
for tool in jalv jackd jack_lsp stdbuf; do
  command -v "$tool" > /dev/null || { echo "no $tool here"; exit 77; }
done
[ -x "$probe" ] || { echo "no JACK probe (Debian: libjack-jackd2-dev)"; exit 77; }
fail() { echo "FAIL: $*"; [ -f "${log:-}" ] && tail -n 20 "$log"; exit 1; }
source "$(dirname "$0")/../support/jack-server.sh"

work=$(mktemp -d)
export JACK_DEFAULT_SERVER="tundrix-test-$$"
export LV2_PATH=$(dirname "$bundle"):/usr/lib/lv2
export JACK_NO_AUDIO_RESERVATION=1
jalv_pid=""
cleanup() {
  exec 3>&- 2> /dev/null || true
  if [ -n "$jalv_pid" ] && kill "$jalv_pid" 2> /dev/null; then
    # A server stopped while jalv still leaves it waits 50 s for the client.
    for _ in $(seq 100); do kill -0 "$jalv_pid" 2> /dev/null || break; sleep 0.05; done
  fi
  stop_jackd
  rm -rf "$work"
}
trap cleanup EXIT

period=256
# Synchronous: the server waits for every client in each period, so that
# a busy machine delays the test instead of dropping a period.
start_jackd --no-realtime --sync --timeout 5000 -d dummy -r 48000 -p $period

log=$work/jalv.log
mkfifo "$work/console"
# jalv writes its console answers through stdio: line buffering lets them be read as they come.
stdbuf -oL -eL jalv -n tundrix-jalv "$uri" < "$work/console" > "$log" 2>&1 &
jalv_pid=$!
exec 3> "$work/console"
# jalv lists its controls when it has opened; the probe waits for its ports
# itself. No JACK client comes and goes meanwhile, as a jack_lsp poll would:
# JACK may leave a client that is opening a stale wake-up for the next client
# to take the freed place.
await "jalv's controls" grep -q '^step16 = ' "$log"

# One note at frame 1000 of 12000; what the probe heard, as KEY=VALUE lines.
listen() {
  "$probe" tundrix-jalv 12000 1000 > "$work/heard" || fail "the probe failed"
  cat "$work/heard"
}
field() { awk -v port="$1" -v key="$2" '$1 == port { for (i = 2; i < NF; i += 2) if ($i == key) print $(i + 1) }' "$work/heard"; }
# A hit 64 samples after the note, give or take the JACK cycle the loop
# through the probe adds.
hit_in_time() {
  local start=$1
  [ "$start" -ge 64 ] && [ "$start" -le $((64 + 2 * period + 1)) ]
}

echo "== Ghost on (the default)"
listen
grep -qE "^latency capture (64|[0-9]+) playback (64|[0-9]+)$" "$work/heard" || fail "no latency line"
[ "$(awk '$1 == "latency" { print ($3 == 64 || $5 == 64) }' "$work/heard")" = 1 ] ||
  fail "jalv does not report the plug-in's 64-sample latency"
[ "$(field main_left start)" = -1 ] && [ "$(field main_right start)" = -1 ] || fail "the main pair sounds with Ghost on"
hit_in_time "$(field key_left start)" || fail "no key hit in time"

echo "== Ghost off from the console"
echo "set ghost 0" >&3
await "console answer" grep -qE '(^|> )ghost = 0\.0*$' "$log"
listen
for port in main_left main_right key_left key_right; do
  hit_in_time "$(field $port start)" || fail "$port: no hit in time"
done
[ "$(field main_left start)" = "$(field key_left start)" ] && [ "$(field main_right start)" = "$(field key_right start)" ] ||
  fail "the key pair is not aligned with the main pair"
awk '$1 == "main_left" && $5 + 0 > 0.05 { ok = 1 } END { exit !ok }' "$work/heard" || fail "the main pair is too quiet"

echo "== Factory preset Side-chain Pulse"
printf 'presets\npreset %s#preset-side-chain-pulse\n' "$uri" >&3
await "preset" grep -qE '(^|> )keykind = 1\.0*$' "$log"
listen
hit_in_time "$(field key_left start)" || fail "no key hit in time after the preset"
# The pulse holds its height from 0.8 ms to 10 ms after it starts; a kick does not.
[ "$(field key_left at100)" = "$(field key_left at400)" ] && [ "$(field key_left at100)" != 0.000000 ] ||
  fail "the key pair carries no pulse after the preset"

echo "== jalv leaves when its console closes"
exec 3>&-
await "exit of jalv" bash -c "! kill -0 $jalv_pid 2> /dev/null"
status=0
wait "$jalv_pid" || status=$?
jalv_pid=""
[ "$status" -eq 0 ] || fail "jalv exited with status $status"
grep -qiE "error|assert|segmentation" "$log" && fail "jalv reported an error"
echo "ok: jalv played $uri, took a console control and a preset, and exited cleanly"
