#!/usr/bin/env bash
# Installs the build into a fresh prefix, as `cmake --install` lays out the
# release archives, and checks that the VST 3 bundle there is whole: the
# built module in the folder of each machine name it serves, the built
# moduleinfo.json, the editor module where one was built, nothing else; beside the other two formats.
#   installed-bundle.sh BUILD_DIR MODULE ARCH...
set -euo pipefail
build=${1:?usage: installed-bundle.sh BUILD_DIR MODULE ARCH...}
module=${2:?usage: installed-bundle.sh BUILD_DIR MODULE ARCH...}
shift 2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
fail() { echo "FAIL: $*"; exit 1; }
[ -f "$prefix/lib/vst/TUNDRIX.so" ] || fail "no lib/vst/TUNDRIX.so"
[ -f "$prefix/lib/lv2/TUNDRIX.lv2/TUNDRIX-lv2.so" ] || fail "no LV2 bundle"
bundle=$prefix/lib/vst3/TUNDRIX.vst3
expected=""
for arch in "$@"; do
  cmp -s "$bundle/Contents/$arch-linux/TUNDRIX.so" "$module" || fail "Contents/$arch-linux/TUNDRIX.so is not the built module"
  expected+="Contents/$arch-linux/TUNDRIX.so"$'\n'
  # The editor module beside it, where the build made one.
  if [ -f "$(dirname "$module")/TUNDRIX-editor.so" ]; then
    cmp -s "$bundle/Contents/$arch-linux/TUNDRIX-editor.so" "$(dirname "$module")/TUNDRIX-editor.so" ||
      fail "Contents/$arch-linux/TUNDRIX-editor.so is not the built editor"
    expected+="Contents/$arch-linux/TUNDRIX-editor.so"$'\n'
  fi
done
expected+="Contents/Resources/moduleinfo.json"
cmp -s "$bundle/Contents/Resources/moduleinfo.json" "$build/vst3-bundle/TUNDRIX.vst3/Contents/Resources/moduleinfo.json" \
  || fail "the bundle's moduleinfo.json is not the built one"
found=$(find "$bundle" -type f | sed "s|^$bundle/||" | LC_ALL=C sort)
[ "$found" = "$(LC_ALL=C sort <<<"$expected")" ] || fail "the bundle holds:"$'\n'"$found"
echo "ok:" $found
