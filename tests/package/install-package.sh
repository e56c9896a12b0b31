#!/usr/bin/env bash
# Makes the Debian package of the build (tools/debian-package), checks it
# with lintian (no error, no warning) and, for the build machine's own
# architecture, installs it with dpkg into a scratch root: every host finds
# every format there (lilv, Ardour's scanners, our own hosts), the renderer
# runs from PATH with its sounds by name, the package declares the packages
# of the renderer's libraries, and removing it leaves nothing behind.
#   install-package.sh SOURCE_DIR BUILD_DIR COMPARE [CLAP]
set -euo pipefail
source_dir=${1:?usage: install-package.sh SOURCE_DIR BUILD_DIR COMPARE [CLAP]}
build=${2:?usage: install-package.sh SOURCE_DIR BUILD_DIR COMPARE [CLAP]}
compare=${3:?usage: install-package.sh SOURCE_DIR BUILD_DIR COMPARE [CLAP]}
# CLAP: the build's CLAP file, where it has one.
clap=${4:-}
command -v lintian > /dev/null || { echo "no lintian here"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

deb=$("$source_dir/tools/debian-package" "$build" "$work/debs")
. "$build/debian-package.env"
[ "$(basename "$deb")" = "tundrix_${version}-1_${architecture}.deb" ] || fail "the package is named $(basename "$deb")"
lintian --fail-on error,warning "$deb" 2> /dev/null || fail "lintian finds errors or warnings"
[ "$architecture" = "$(dpkg --print-architecture)" ] || { echo "ok: $(basename "$deb"), lintian clean"; exit 0; }

# Every library the renderer needs comes from a package the package depends on.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
renderer=$work/unpacked/usr/bin/tundrix-render
for soname in $(readelf -d "$renderer" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
  library=$(ldd "$renderer" | sed -n "s|^\s*$soname => \(/[^ ]*\) .*|\1|p")
  # dpkg knows a file by the path its package gave, with or without /usr.
  owner=""
  for path in "$library" "$(realpath "$library")" "${library#/usr}" "/usr$library"; do
    [ -n "$owner" ] || owner=$(dpkg -S "$path" 2> /dev/null | sed -n '1s/[:,].*//p' || true)
  done
  grep -qxF "$owner" <<< "$depends" || fail "the renderer needs $soname of $owner, which Depends leaves out"
done

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The libraries it depends on are the build machine's, outside the scratch root.
dpkg --root="$root" --force-depends -i "$deb" > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
files=(usr/lib/vst/TUNDRIX.so usr/lib/lv2/TUNDRIX.lv2/manifest.ttl usr/lib/lv2/TUNDRIX.lv2/TUNDRIX-lv2.so
  usr/lib/vst3/TUNDRIX.vst3/Contents/x86_64-linux/TUNDRIX.so usr/lib/vst3/TUNDRIX.vst3/Contents/Resources/moduleinfo.json
  usr/bin/tundrix-render usr/share/man/man1/tundrix-render.1.gz "usr/share/tundrix/presets/Soft Sub.fxp"
  usr/share/tundrix/presets/factory.fxb usr/share/doc/tundrix/copyright usr/share/doc/tundrix/factory-sounds.md
  usr/share/doc/tundrix/docs/using.md)
[ -n "$clap" ] && files+=(usr/lib/clap/TUNDRIX.clap)
for file in "${files[@]}"; do [ -f "$root/$file" ] || fail "the package installs no /$file"; done

# lilv, as Ardour and every LV2 host read the system's LV2 folder.
LV2_PATH=$root/usr/lib/lv2 lv2ls | grep -qx 'urn:vazuved:tundrix' || fail "lv2ls does not list TUNDRIX in /usr/lib/lv2"
# The plug-in's binary among the bundle's (an editor's may follow it).
binary=$(LV2_PATH=$root/usr/lib/lv2 lv2info urn:vazuved:tundrix 2> /dev/null | sed -n 's|^\s*Binary:\s*file://||p')
grep -qxF "$root/usr/lib/lv2/TUNDRIX.lv2/TUNDRIX-lv2.so" <<< "$binary" || fail "lilv finds the LV2 binaries at '$binary'"
# Ardour's own scanners, where Ardour is installed.
if [ -x /usr/lib/ardour7/ardour-vst-scanner ]; then
  "$source_dir/tests/host/ardour-scan.sh" "$root/usr/lib/vst/TUNDRIX.so" > "$work/scan.log" 2>&1 ||
    { cat "$work/scan.log"; fail "Ardour's VST scanner"; }
  "$source_dir/tests/vst3/ardour-vst3-scan.sh" "$root/usr/lib/vst3/TUNDRIX.vst3" BAFAD7FB564452A6A5376DCB74755EF0 \
    > "$work/scan.log" 2>&1 || { cat "$work/scan.log"; fail "Ardour's VST 3 scanner"; }
fi
# Our own hosts: the installed formats play the same.
"$compare" "$root/usr/lib/vst/TUNDRIX.so" "$root/usr/lib/vst3/TUNDRIX.vst3" --sessions 4 > "$work/compare.log" 2>&1 ||
  { cat "$work/compare.log"; fail "the installed VST 3 bundle against the VST module"; }
if [ -n "$clap" ]; then
  "$compare" "$clap" "$root/usr/lib/clap/TUNDRIX.clap" --sessions 4 > "$work/compare.log" 2>&1 ||
    { cat "$work/compare.log"; fail "the installed CLAP plug-in against the built one"; }
fi
# The renderer from PATH, with the installed module and sounds and no MODULE.
(cd "$work" && PATH=$root/usr/bin:$PATH tundrix-render soft.wav --preset "soft sub" --bars 1 -q) ||
  fail "tundrix-render from PATH does not render the factory sound \"Soft Sub\""
"$build/tundrix-render" "$build/TUNDRIX.so" "$work/built.wav" --preset "Soft Sub" --bars 1 -q
cmp -s "$work/soft.wav" "$work/built.wav" || fail "the installed renderer's sound is not the build's"

dpkg --root="$root" --purge tundrix > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
left=$(find "$root" -mindepth 1 -not -path "$root/var" -not -path "$root/var/lib" -not -path "$root/var/lib/dpkg*")
[ -z "$left" ] || fail "removal leaves:"$'\n'"$left"
echo "ok: $(basename "$deb"), lintian clean, found by every host, removed without a trace"
