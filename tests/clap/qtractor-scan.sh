#!/usr/bin/env bash
# Scans the CLAP file with a real host's plug-in scanner (Qtractor's, which
# reads CLAP:PATH lines and prints TYPE|name|audio ins:outs|MIDI ins:outs|
# params ins:outs|...). Qtractor counts only the main audio port. Skipped
# (exit 77) without Qtractor.
set -euo pipefail
module=$1
scanner=$(ls /usr/lib/*/qtractor/qtractor_plugin_scan 2>/dev/null | head -n 1 || true)
[ -n "$scanner" ] && [ -x "$scanner" ] || { echo "no Qtractor scanner here"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A file of the installed name, as a user's ~/.clap holds it.
cp "$module" "$work/TUNDRIX.clap"
output=$(echo "CLAP:$work/TUNDRIX.clap" | HOME=$work "$scanner" 2>&1) || { echo "$output"; exit 1; }
echo "$output"
grep -Eq "^CLAP\|TUNDRIX\|0:2\|1:0\|32:0\|[^|]*\|$work/TUNDRIX.clap\|" <<<"$output" ||
  { echo "the scanner did not list TUNDRIX with no inputs, the main pair, one MIDI input and 32 parameters"; exit 1; }
