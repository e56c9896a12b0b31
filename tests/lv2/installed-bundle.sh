#!/usr/bin/env bash
# Installs the build into a fresh prefix, as `cmake --install` lays out the
# release archives, and checks that the LV2 bundle there is whole: lilv finds
# the plug-in under lib/lv2/ and can load its module, beside the VST module
# in lib/vst/. Skipped (exit 77) without lilv's tools.
set -euo pipefail
build=${1:?usage: installed-bundle.sh BUILD_DIR URI}
uri=${2:?usage: installed-bundle.sh BUILD_DIR URI}
command -v lv2info > /dev/null || { echo "no lv2info here"; exit 77; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
fail() { echo "FAIL: $*"; exit 1; }
[ -f "$prefix/lib/vst/TUNDRIX.so" ] || fail "no lib/vst/TUNDRIX.so"
bundle=$prefix/lib/lv2/TUNDRIX.lv2
for file in manifest.ttl TUNDRIX.ttl presets.ttl TUNDRIX-lv2.so; do
  [ -f "$bundle/$file" ] || fail "the bundle has no $file"
done
# The plug-in's binary comes first, before its UI's.
binary=$(LV2_PATH=$prefix/lib/lv2 lv2info "$uri" 2> /dev/null | sed -n 's|^\s*Binary:\s*file://||p' | head -n 1)
[ "$binary" = "$bundle/TUNDRIX-lv2.so" ] || fail "lilv finds the binary at '$binary'"
echo "ok: $(ls "$bundle" | tr '\n' ' ')"
