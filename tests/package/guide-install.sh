#!/usr/bin/env bash
# Runs the install commands of the user guide (docs/using.md), taken from its
# own text, on the build's release archive and Debian package, into a scratch
# root and a scratch home; then checks that every host's scanner finds the
# plug-in in every folder the guide installs it to, and that the renderer the
# guide installs runs as a command. The guide cannot drift from what works.
#   guide-install.sh SOURCE_DIR BUILD_DIR COMPARE [CLAP]
set -euo pipefail
source_dir=${1:?usage: guide-install.sh SOURCE_DIR BUILD_DIR COMPARE [CLAP]}
build=$(cd "${2:?usage: guide-install.sh SOURCE_DIR BUILD_DIR COMPARE [CLAP]}" && pwd)
compare=${3:?usage: guide-install.sh SOURCE_DIR BUILD_DIR COMPARE [CLAP]}
# CLAP: the build's CLAP file, where it has one.
clap=${4:-}
command -v lv2ls > /dev/null || { echo "no lv2ls here"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
. "$build/debian-package.env"
[ "$architecture" = amd64 ] || { echo "the guide's commands are tried on x86-64"; exit 77; }

# What a user downloads: the archive and the package, side by side.
downloads=$work/downloads
archive=TUNDRIX-$version-linux-x86_64
mkdir -p "$downloads" "$work/stage"
cmake --install "$build" --prefix "$work/stage/$archive" > /dev/null
tar czf "$downloads/$archive.tar.gz" -C "$work/stage" "$archive"
"$source_dir/tools/debian-package" "$build" "$downloads" > /dev/null

# The guide's install commands: its indented command lines that unpack, make
# folders, copy, link or install, except those for another machine (scp).
# sudo goes, the system's folders move into the scratch root, apt's
# installation of a package file becomes dpkg's into that root, and apt's of
# the system's libraries a check that they are packages installed here.
root=$work/root
export HOME=$work/home
mkdir -p "$HOME" "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
sed -n 's/^ \{4,\}\(\(sudo \)\?\(tar\|mkdir\|cp\|install\|ln\|apt\) .*\)/\1/p' "$source_dir/docs/using.md" |
  grep -v '@' > "$work/guide.txt" || true
[ "$(grep -c . "$work/guide.txt")" -ge 6 ] || fail "the guide holds only these install commands:"$'\n'"$(cat "$work/guide.txt")"
sed -e 's/^sudo //' -e "s/<version>/$version/g" -e 's/linux-<arch>/linux-x86_64/g' -e 's/_<arch>\.deb/_amd64.deb/g' \
    -e 's/_armhf\.deb/_amd64.deb/g' -e 's/_arm64\.deb/_amd64.deb/g' \
    -e "s# /usr/# $root/usr/#g" \
    -e "s#^apt install \(\./.*\)#dpkg --root=$root --force-depends -i \1 > /dev/null 2>\&1#" \
    -e 's#^apt install \([^.].*\)#dpkg-query -W \1 > /dev/null#' \
    "$work/guide.txt" > "$work/guide.sh"
(cd "$downloads" && bash -e "$work/guide.sh") || fail "a command of the guide fails:"$'\n'"$(cat "$work/guide.sh")"

scan_vst() {
  [ -f "$1" ] || fail "the guide installs no $1"
  [ -x /usr/lib/ardour7/ardour-vst-scanner ] || return 0
  "$source_dir/tests/host/ardour-scan.sh" "$1" > "$work/scan.log" 2>&1 || { cat "$work/scan.log"; fail "Ardour's scanner on $1"; }
}
scan_vst3() {
  [ -d "$1" ] || fail "the guide installs no $1"
  [ -x /usr/lib/ardour7/ardour-vst3-scanner ] || return 0
  "$source_dir/tests/vst3/ardour-vst3-scan.sh" "$1" BAFAD7FB564452A6A5376DCB74755EF0 > "$work/scan.log" 2>&1 ||
    { cat "$work/scan.log"; fail "Ardour's VST 3 scanner on $1"; }
  "$compare" "$build/TUNDRIX.so" "$1" --sessions 2 > "$work/compare.log" 2>&1 || { cat "$work/compare.log"; fail "$1 in our VST 3 host"; }
}
scan_lv2() {
  LV2_PATH=$1 lv2ls | grep -qx 'urn:vazuved:tundrix' || fail "lv2ls does not find TUNDRIX in $1"
  # A bundle copied into a folder that was not there would leave its files loose in it.
  [ "$(ls "$1")" = TUNDRIX.lv2 ] || fail "$1 holds $(ls "$1" | tr '\n' ' ')"
}
for prefix in "$root/usr/local/lib" "$root/usr/lib"; do
  scan_vst "$prefix/vst/TUNDRIX.so"
  scan_lv2 "$prefix/lv2"
  scan_vst3 "$prefix/vst3/TUNDRIX.vst3"
done
scan_vst "$HOME/.vst/TUNDRIX.so"
scan_lv2 "$HOME/.lv2"
scan_vst3 "$HOME/.vst3/TUNDRIX.vst3"
if [ -n "$clap" ]; then
  for plugin in "$HOME/.clap/TUNDRIX.clap" "$root/usr/lib/clap/TUNDRIX.clap"; do
    [ -e "$plugin" ] || fail "the guide installs no $plugin"
    "$compare" "$clap" "$plugin" --sessions 2 > "$work/compare.log" 2>&1 || { cat "$work/compare.log"; fail "$plugin in our CLAP host"; }
  done
fi
# The renderer the guide makes a command, run from another folder.
mkdir -p "$work/kicks"
(cd "$work/kicks" && PATH=$HOME/.local/bin:/usr/bin:/bin tundrix-render soft.wav --preset "Soft Sub" --bars 1 -q) ||
  fail "the renderer the guide installs does not run as a command"
echo "ok: $(wc -l < "$work/guide.sh") commands of the guide; every folder found by every scanner"
