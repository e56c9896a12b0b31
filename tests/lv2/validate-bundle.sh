#!/usr/bin/env bash
# Checks the built bundle as LV2 tools read it: its Turtle against every LV2
# vocabulary installed (sord_validate), then lilv's view of it (lv2ls and
# lv2info). Skipped (exit 77) where the tools are not installed.
set -euo pipefail
# Any further files are states saved by a host, checked beside the bundle.
bundle=$(realpath "${1:?usage: validate-bundle.sh TUNDRIX.lv2 URI [STATE.ttl...]}")
uri=${2:?usage: validate-bundle.sh TUNDRIX.lv2 URI [STATE.ttl...]}
shift 2
states=("$@")
lv2_root=/usr/lib/lv2
for tool in sord_validate lv2info lv2ls; do
  command -v "$tool" > /dev/null || { echo "no $tool here"; exit 77; }
done
fail() { echo "FAIL: $*"; exit 1; }

# The vocabularies: every Turtle file of Debian's LV2 development package
# (the example plug-ins that share the folder are not vocabularies).
mapfile -t vocabularies < <(dpkg -L lv2-dev 2> /dev/null | grep '\.ttl$' | while read -r file; do [ -f "$file" ] && echo "$file"; done)
[ "${#vocabularies[@]}" -gt 0 ] || fail "no LV2 vocabularies installed (Debian: lv2-dev)"
# The pedalboard platform's vocabularies (mod:brand, mod:label) live beside the
# project, outside it; without them their properties go unchecked.
mod_root=$(cd "$(dirname "$0")/../.." && pwd)/../shared/lv2-vocabularies/mod
if compgen -G "$mod_root/*/*.ttl" > /dev/null; then
  vocabularies+=("$mod_root"/*/*.ttl)
  checked=("$bundle"/*.ttl "${states[@]}")
else
  echo "note: no MOD vocabularies at $mod_root: their properties are left unchecked"
  checked=()
  filtered=$(mktemp -d)
  trap 'rm -rf "$filtered"' EXIT
  for file in "$bundle"/*.ttl "${states[@]}"; do
    grep -v '^\s*mod:' "$file" > "$filtered/${#checked[@]}.ttl"
    checked+=("$filtered/${#checked[@]}.ttl")
  done
fi
if ! report=$(sord_validate -l "${vocabularies[@]}" "${checked[@]}" 2>&1); then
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
# The adapter's port order: a control input per parameter, the latency
# output, the audio outputs, the event input last; the counts are lv2info's.
ports=$(grep -cE '^\s*Symbol:' <<< "$info")
# Ports of both classes, whichever order lv2info lists a port's classes in.
count_ports() {
  awk -v a="#$1\$" -v b="#$2\$" '/^[[:space:]]*Port [0-9]+:$/ { if (x && y) n++; x = y = 0 }
    $0 ~ a { x = 1 } $0 ~ b { y = 1 } END { if (x && y) n++; print n + 0 }' <<< "$info"
}
controls=$(count_ports ControlPort InputPort)
outputs=$(count_ports AudioPort OutputPort)
[ "$ports" -eq $((controls + outputs + 2)) ] ||
  fail "$ports ports are not $controls controls, the latency, $outputs outputs and the events"
expect '^\s*Class:\s+Instrument Plugin$'
expect "^\\s*Has latency:\\s+yes, reported by port $controls\$"
expect '^\s*Required Features:\s+http://lv2plug.in/ns/ext/urid#map$'
expect '^\s*Extension Data:\s+http://lv2plug.in/ns/ext/state#interface$'
expect "^\\s*Port $((ports - 1)):\$"
grep -qE "^\\s*Port $ports:\$" <<< "$info" && fail "port numbers go beyond the $ports symbols"
echo "ok: $uri, $ports ports"
