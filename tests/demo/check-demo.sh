#!/usr/bin/env bash
# Renders the demo folder with tools/demo from a build and checks that it
# holds what it promises: a kick on each of the sixteen beats of both
# grooves, ten one-shots that start with a hit and end in silence, the
# factory presets and a picture per model. Skipped (exit 77) without sox or
# gnuplot.
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in sox gnuplot; do
  command -v "$tool" > /dev/null || { echo "no $tool here"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
demo=$work/demo
"$root/tools/demo" "$build" "$demo"

fail() { echo "FAIL: $*"; exit 1; }
# Peak of FILE (all channels) over LENGTH samples from START.
peak() {
  sox -V1 "$1" -n trim "$2s" "$3s" stat 2>&1 \
    | awk '/^Maximum amplitude/ { hi = $3 } /^Minimum amplitude/ { lo = -$3 } END { print (hi > lo ? hi : lo) }'
}
holds() { awk -v a="$1" -v b="$3" "BEGIN { exit !(a $2 b) }"; }

rate=48000
# A beat at 124 BPM, in samples; the renderer removes the 64-sample latency,
# so each hit starts on its beat.
beat=$(awk -v r=$rate 'BEGIN { print r * 60 / 124 }')
for output in main key; do
  file=$demo/groove-$output.wav
  [ -f "$file" ] || fail "no groove-$output.wav"
  [ "$(soxi -V1 -c "$file")" -eq 2 ] || fail "groove-$output.wav is not a stereo pair"
  [ "$(soxi -V1 -r "$file")" -eq $rate ] || fail "groove-$output.wav is not at 48 kHz"
  for ((b = 0; b < 16; b++)); do
    onset=$(awk -v b=$b -v beat="$beat" 'BEGIN { printf "%d", b * beat + 0.5 }')
    hit=$(peak "$file" "$onset" $((rate / 20)))
    holds "$hit" '>=' 0.1 || fail "beat $b of groove-$output.wav has no kick (peak $hit)"
    if [ $b -gt 0 ]; then
      before=$(peak "$file" $((onset - rate / 40)) $((rate / 40)))
      holds "$before" '<' "$(awk -v h="$hit" 'BEGIN { print h / 10 }')" \
        || fail "groove-$output.wav is not quiet before beat $b ($before against $hit)"
    fi
  done
  echo "groove-$output.wav: a kick on each of 16 beats"
done

shots=("$demo"/one-shots/*.wav)
[ "${#shots[@]}" -eq 10 ] || fail "${#shots[@]} one-shots, not 10"
for shot in "${shots[@]}"; do
  name=$(basename "$shot")
  [ "$(soxi -V1 -c "$shot")" -eq 1 ] || fail "$name is not mono"
  length=$(soxi -V1 -s "$shot")
  [ "$length" -ge $((rate / 10)) ] || fail "$name lasts only $length samples"
  hit=$(peak "$shot" 0 $((rate / 20)))
  end=$(peak "$shot" $((length - rate / 100)) $((rate / 100)))
  holds "$hit" '>=' 0.1 || fail "$name starts with no hit (peak $hit)"
  holds "$end" '<' 0.001 || fail "$name does not end in silence (peak $end)"
done
echo "one-shots: 10, each a hit that ends in silence"

sounds=$(grep -c '^\[' "$root/presets/factory.txt")
[ "$(ls "$demo"/presets/*.fxp | wc -l)" -eq "$sounds" ] || fail "not one .fxp per factory sound"
[ -f "$demo/presets/factory.fxb" ] || fail "no factory.fxb"
echo "presets: $sounds and the bank"

pictures=("$demo"/pictures/*.png)
[ "${#pictures[@]}" -eq 10 ] || fail "${#pictures[@]} pictures, not 10"
for picture in "${pictures[@]}"; do
  [ "$(head -c 4 "$picture" | od -An -c | tr -d ' ')" = '211PNG' ] || fail "$picture is not a PNG"
done
echo "pictures: 10"
