#!/usr/bin/env bash
# Checks what the loader on a user's machine sees of a shipped module, for any
# target (readelf reads every ELF machine):
#   check-module.sh elf MODULE CLASS MACHINE   e.g. elf TUNDRIX.so ELF64 AArch64
#   check-module.sh hard-float MODULE          32-bit ARM: VFP arguments, no Advanced SIMD
#   check-module.sh exports MODULE SYMBOL...   the SYMBOLs are the only symbols it exports, each a
#                                              function, or a record where written SYMBOL:object
#   check-module.sh text-relocations MODULE
#   check-module.sh needed MODULE [LIB...]     libc, libm, the loader and the LIBs (sonames) only,
#                                              and no library search path
#   check-module.sh undefined MODULE [LIB...]  every strong import is a versioned glibc symbol,
#                                              or one the LIBs export
#   check-module.sh glibc MODULE FLOOR         prints the newest glibc version needed,
#                                              fails if it is newer than FLOOR
# READELF may name the readelf to use.
set -euo pipefail

check=${1:?check name}
module=${2:?module path}
readelf=${READELF:-readelf}

fail() {
  echo "FAIL: $*"
  exit 1
}
[ -f "$module" ] || fail "$module does not exist"

# Newer than FLOOR: the two sort the other way round.
newer_than() {
  [ "$1" != "$2" ] && [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n 1)" = "$1" ]
}

# Dynamic symbols as "Ndx Bind Type Name", one a line.
dynamic_symbols() {
  "$readelf" --dyn-syms --wide "$module" | awk '$1 ~ /^[0-9]+:$/ && NF >= 8 { print $7, $5, $4, $8 }'
}

case $check in
elf)
  class=${3:?ELF class}
  machine=${4:?machine}
  header=$("$readelf" -h "$module")
  grep -Eq "^ *Class: +$class\$" <<<"$header" || fail "not an $class file"
  grep -Eq "^ *Machine: +$machine\$" <<<"$header" || fail "machine is not $machine: $(grep Machine: <<<"$header")"
  grep -Eq '^ *Type: +DYN' <<<"$header" || fail "not a shared object"
  echo "$class $machine shared object"
  ;;
hard-float)
  "$readelf" -h "$module" | grep -Eq '^ *Flags:.*hard-float ABI' ||
    fail "header lacks the hard-float ABI flag"
  attributes=$("$readelf" -A "$module")
  grep -Eq 'Tag_ABI_VFP_args: VFP registers' <<<"$attributes" ||
    fail "floating-point arguments are not passed in VFP registers"
  # ARMv7's Advanced SIMD flushes denormals whatever the control register
  # says, so code built for it would not compute the same bits as elsewhere.
  if grep -q 'Tag_Advanced_SIMD_arch' <<<"$attributes"; then
    fail "module uses Advanced SIMD: $(grep Tag_Advanced_SIMD_arch <<<"$attributes")"
  fi
  grep -E 'Tag_CPU_arch:|Tag_FP_arch:|Tag_ABI_VFP_args:' <<<"$attributes"
  ;;
exports)
  shift 2
  [ $# -gt 0 ] || fail "no exported symbol named"
  expected=$(printf '%s\n' "${@%:object}" | sort)
  # The linker's own section markers are not exports.
  exported=$(dynamic_symbols | awk '$1 != "UND" && ($2 == "GLOBAL" || $2 == "WEAK") { print $4 }' |
    grep -Ev '^(_init|_fini|_edata|_end|__bss_start|__bss_start__|__bss_end__|__end__|_bss_end__)$' | sort || true)
  [ "$exported" = "$expected" ] || fail "exports are not exactly $*:"$'\n'"$exported"
  symbols=$(dynamic_symbols)
  for symbol in "$@"; do
    if [ "${symbol%:object}" != "$symbol" ]; then
      grep -Eq "^[0-9]+ GLOBAL OBJECT ${symbol%:object}\$" <<<"$symbols" || fail "${symbol%:object} is not a global record"
    else
      grep -Eq "^[0-9]+ GLOBAL FUNC $symbol\$" <<<"$symbols" || fail "$symbol is not a global function"
    fi
  done
  echo "exports ${*%:object} only"
  ;;
text-relocations)
  if grep -q TEXTREL <<<"$("$readelf" -d "$module")"; then
    fail "module has text relocations"
  fi
  echo "no text relocations"
  ;;
needed)
  dynamic=$("$readelf" -d "$module")
  # A search path would point into the machine that built it.
  if grep -Eq '\((RPATH|RUNPATH)\)' <<<"$dynamic"; then
    fail "module carries a library search path: $(grep -E '\((RPATH|RUNPATH)\)' <<<"$dynamic")"
  fi
  needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic")
  for library in $needed; do
    case $library in
    libc.so.6 | libm.so.6 | ld-linux*.so.*) ;;
    *) [[ " ${*:3} " == *" $library "* ]] || fail "needs $library" ;;
    esac
  done
  echo "needs" $needed
  ;;
undefined)
  # Weak imports may stay unresolved; strong ones must come from glibc.
  strong=$(dynamic_symbols | awk '$1 == "UND" && $2 == "GLOBAL" { print $4 }' | grep -Ev '@GLIBC_[0-9.]+$' || true)
  if [ $# -gt 2 ]; then
    # The named libraries' own exports, looked up where the module's
    # libraries are found (LIBRARY_DIRS, colon-separated).
    provided=""
    for library in "${@:3}"; do
      found=""
      IFS=: read -ra dirs <<<"${LIBRARY_DIRS:-/usr/lib/x86_64-linux-gnu}"
      for dir in "${dirs[@]}"; do
        [ -e "$dir/$library" ] && found="$dir/$library" && break
      done
      [ -n "$found" ] || fail "$library not found in ${LIBRARY_DIRS:-/usr/lib/x86_64-linux-gnu}"
      provided+=$("$readelf" --dyn-syms --wide "$found" | awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" { sub(/@.*/, "", $8); print $8 }')$'\n'
    done
    strong=$(grep -Fvxf <(printf '%s' "$provided" | sort -u) <<<"$strong" || true)
  fi
  [ -z "$strong" ] || fail "imports from outside glibc and ${*:3}:"$'\n'"$strong"
  echo "every strong import is a glibc symbol${3:+ or one of ${*:3}}"
  ;;
glibc)
  floor=${3:?glibc floor}
  versions=$("$readelf" -V --wide "$module" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/^GLIBC_//' | sort -uV)
  [ -n "$versions" ] || fail "no GLIBC_ symbol versions found"
  newest=$(tail -n 1 <<<"$versions")
  echo "newest glibc symbol version needed: GLIBC_$newest (floor GLIBC_$floor)"
  if newer_than "$newest" "$floor"; then
    echo "Symbols needing more than GLIBC_$floor:"
    dynamic_symbols | awk '{ print $4 }' | grep -o '[^ ]*@GLIBC_[0-9.]*$' | sort -u |
      while read -r symbol; do
        if newer_than "${symbol##*@GLIBC_}" "$floor"; then echo "  $symbol"; fi
      done
    fail "module needs GLIBC_$newest, newer than GLIBC_$floor"
  fi
  ;;
*)
  echo "unknown check: $check" >&2
  exit 2
  ;;
esac
