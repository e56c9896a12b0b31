#!/usr/bin/env bash
# Checks that the built module is what a 32-bit ARM hard-float glibc host can
# load: usage: check-arm-module.sh CHECK MODULE [GLIBC_LIMIT]
# CHECK is one of elf, hard-float, exports, text-relocations, needed, glibc.
# READELF and NM may name the binutils to use; the cross ones are preferred.
set -euo pipefail

check=${1:?check name}
module=${2:?module path}
glibc_limit=${3:-}

pick() {
  local tool
  for tool in "$@"; do
    if command -v "$tool" >/dev/null 2>&1; then
      echo "$tool"
      return
    fi
  done
  echo "no $* found" >&2
  exit 1
}
readelf=${READELF:-$(pick arm-linux-gnueabihf-readelf readelf)}
nm=${NM:-$(pick arm-linux-gnueabihf-nm nm)}

[ -f "$module" ] || { echo "FAIL: $module does not exist"; exit 1; }

fail() {
  echo "FAIL: $*"
  exit 1
}

case $check in
elf)
  header=$("$readelf" -h "$module")
  grep -Eq '^ *Class: +ELF32$' <<<"$header" || fail "not a 32-bit ELF file"
  grep -Eq '^ *Machine: +ARM$' <<<"$header" || fail "machine is not ARM"
  grep -Eq '^ *Type: +DYN' <<<"$header" || fail "not a shared object"
  echo "ELF32 ARM shared object"
  ;;
hard-float)
  "$readelf" -h "$module" | grep -Eq '^ *Flags:.*hard-float ABI' ||
    fail "header lacks the hard-float ABI flag"
  attributes=$("$readelf" -A "$module")
  grep -Eq 'Tag_ABI_VFP_args: VFP registers' <<<"$attributes" ||
    fail "floating-point arguments are not passed in VFP registers"
  # NEON flushes denormals regardless of the control register, so code built
  # for it would not compute the same bits as the x86-64 build.
  if grep -q 'Tag_Advanced_SIMD_arch' <<<"$attributes"; then
    fail "module uses Advanced SIMD: $(grep Tag_Advanced_SIMD_arch <<<"$attributes")"
  fi
  grep -E 'Tag_CPU_arch:|Tag_FP_arch:|Tag_ABI_VFP_args:' <<<"$attributes"
  ;;
exports)
  exported=$("$nm" -D --defined-only "$module" | awk '{ print $NF }' |
    grep -Ev '^(_init|_fini|_edata|_end|__bss_start|__bss_start__|__bss_end__|__end__|_bss_end__)$' || true)
  [ "$exported" = "VSTPluginMain" ] || fail "exports are not exactly VSTPluginMain:"$'\n'"$exported"
  "$nm" -D --defined-only "$module" | grep -Eq ' T VSTPluginMain$' || fail "VSTPluginMain is not a function"
  echo "exports VSTPluginMain only"
  ;;
text-relocations)
  if "$readelf" -d "$module" | grep -q TEXTREL; then
    fail "module has text relocations"
  fi
  echo "no text relocations"
  ;;
needed)
  needed=$("$readelf" -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  for library in $needed; do
    case $library in
    libc.so.6 | libm.so.6 | ld-linux-armhf.so.3) ;;
    *) fail "needs $library" ;;
    esac
  done
  echo "needs" $needed
  ;;
glibc)
  newest=$("$readelf" -V --wide "$module" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/^GLIBC_//' | sort -uV | tail -n 1)
  [ -n "$newest" ] || fail "no GLIBC_ symbol versions found"
  echo "newest glibc symbol version needed: GLIBC_$newest"
  if [ -n "$glibc_limit" ] && [ "$(printf '%s\n%s\n' "$newest" "$glibc_limit" | sort -V | tail -n 1)" != "$glibc_limit" ]; then
    echo "Symbols needing more than GLIBC_$glibc_limit:"
    "$readelf" --dyn-syms --wide "$module" | grep -o "[^ ]*@GLIBC_[0-9.]*" | sort -u |
      while read -r symbol; do
        version=${symbol##*@GLIBC_}
        [ "$(printf '%s\n%s\n' "$version" "$glibc_limit" | sort -V | tail -n 1)" = "$glibc_limit" ] || echo "  $symbol"
      done
    fail "module needs GLIBC_$newest, newer than the supported GLIBC_$glibc_limit"
  fi
  ;;
*)
  echo "unknown check: $check" >&2
  exit 2
  ;;
esac
