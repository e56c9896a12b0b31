#!/usr/bin/env bash
# The LV2 UI in a real host: jalv.gtk3 on a private X server and a private
# JACK server opens the plug-in with its UI embedded; the screen then shows
# the editor's own colours. With a third argument the screen is also saved
# as a PNG (the picture in docs/). The screen is read by tundrix-screen.
# Skipped (exit 77) where jalv.gtk3, jackd or Xvfb is missing.
#   jalv-editor.sh BUNDLE_DIR URI SCREEN_TOOL [SHOT.png]
set -euo pipefail
bundle=$(realpath "${1:?usage: jalv-editor.sh TUNDRIX.lv2 URI SCREEN_TOOL [SHOT.png]}")
uri=${2:?usage: jalv-editor.sh TUNDRIX.lv2 URI SCREEN_TOOL [SHOT.png]}
screen=${3:?usage: jalv-editor.sh TUNDRIX.lv2 URI SCREEN_TOOL [SHOT.png]}
shot=${4:-}
for tool in jalv.gtk3 jackd jack_lsp Xvfb; do
  command -v "$tool" > /dev/null || { echo "no $tool here"; exit 77; }
done
fail() { echo "FAIL: $*"; [ -f "${work:-}/jalv.log" ] && tail -n 20 "$work/jalv.log"; exit 1; }
source "$(dirname "$0")/../support/jack-server.sh"

work=$(mktemp -d)
export JACK_DEFAULT_SERVER="tundrix-editor-$$"
export LV2_PATH=$(dirname "$bundle"):/usr/lib/lv2
export JACK_NO_AUDIO_RESERVATION=1
xvfb_pid="" jalv_pid=""
cleanup() {
  [ -n "$jalv_pid" ] && kill "$jalv_pid" 2> /dev/null && wait "$jalv_pid" 2> /dev/null || true
  stop_jackd
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null && wait "$xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# No reset: an X server by default starts afresh whenever its last client
# leaves, and each poll of the screen below is a client that comes and goes
# before jalv has connected; jalv opening the display during such a reset
# (long on a busy machine) is refused ("Cannot open display").
Xvfb -displayfd 5 -nolisten tcp -noreset -screen 0 1024x640x24 5> "$work/display" 2> /dev/null &
xvfb_pid=$!
await "X display" grep -q '[0-9]' "$work/display"
export DISPLAY=:$(head -n 1 "$work/display")

# A long client timeout: a busy machine delays jalv instead of dropping it.
start_jackd --no-realtime --timeout 5000 -d dummy -r 48000 -p 256

jalv.gtk3 -n tundrix-editor "$uri" > "$work/jalv.log" 2>&1 < /dev/null &
jalv_pid=$!
# The editor's orange is on the screen once jalv has embedded and drawn it.
await "editor on the screen" "$screen" --has E8A33D
kill -0 "$jalv_pid" 2> /dev/null || fail "jalv.gtk3 ended"
if [ -n "$shot" ]; then
  sleep 0.5
  "$screen" --png "$shot" 720 420 || fail "no picture of the screen"
fi
echo "ok: jalv.gtk3 shows the editor"
