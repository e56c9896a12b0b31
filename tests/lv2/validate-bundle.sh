#!/usr/bin/env bash
# Checks the built bundle as LV2 tools read it: its Turtle against every LV2
# vocabulary installed (sord_validate), then lilv's view of it (lv2ls and
# lv2info). Skipped (exit 77) where the tools are not installed.
set -euo pipefail
bundle=$(realpath "${1:?usage: validate-bundle.sh TUNDRIX.lv2 URI}")
uri=${2:?usage: validate-bundle.sh TUNDRIX.lv2 URI}
lv2_root=/usr/lib/lv2
for tool in sord_validate lv2info lv2ls; do
  command -v "$tool" > /dev/null || { echo "no $tool here"; exit 77; }
done
fail() { echo "FAIL: $*"; exit 1; }

# The vocabularies: every Turtle file of Debian's LV2 development package
# (the example plug-ins that share the folder are not vocabularies).
mapfile -t vocabularies < <(dpkg -L lv2-dev 2> /dev/null | grep '\.ttl$' | while read -r file; do [ -f "$file" ] && echo "$file"; done)
[ "${#vocabularies[@]}" -gt 0 ] || fail "no LV2 vocabularies installed (Debian: lv2-dev)"
if ! report=$(sord_validate -l "${vocabularies[@]}" "$bundle"/*.ttl 2>&1); then
  echo "$report"
  fail "sord_validate found errors"
fi
echo "$report" | tail -n 1

# lilv needs the core vocabulary on the path to name the plug-in's class.
export LV2_PATH=$(dirname "$bundle"):$lv2_root
# lv2ls is read whole: grep -q would stop reading at the match, and with many
# plug-ins installed lv2ls would then die writing the rest (pipefail).
grep -qxF "$uri" <<< "$(lv2ls)" || fail "lv2ls does not list $uri"
info=$(lv2info "$uri" 2> /dev/null)
expect() { grep -qE "$1" <<< "$info" || { echo "$info"; fail "lv2info shows no line matching: $1"; }; }
expect '^\s*Class:\s+Instrument Plugin$'
expect '^\s*Has latency:\s+yes, reported by port 32$'
expect '^\s*Required Features:\s+http://lv2plug.in/ns/ext/urid#map$'
expect '^\s*Extension Data:\s+http://lv2plug.in/ns/ext/state#interface$'
expect '^\s*Port 37:$'
grep -qE '^\s*Port 38:$' <<< "$info" && fail "more than 38 ports"
ports=$(grep -cE '^\s*Symbol:' <<< "$info")
[ "$ports" -eq 38 ] || fail "lv2info lists $ports port symbols, not 38"
echo "ok: $uri, 38 ports"
