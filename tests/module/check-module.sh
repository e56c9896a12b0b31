#!/usr/bin/env bash
# Checks the shipped module's dynamic interface: VSTPluginMain is its only
# export, and it needs nothing at load time beyond the C library, the maths
# library and the dynamic loader (the C++ runtime is linked in).
set -euo pipefail
module=${1:?usage: check-module.sh path/to/TUNDRIX.so}
status=0

exports=$(nm -D --defined-only "$module" | awk '{print $NF}' | grep -v -x -E '_init|_fini|_edata|_end|__bss_start' || true)
if [ "$exports" != "VSTPluginMain" ]; then
  echo "exports other than VSTPluginMain:"
  echo "$exports"
  status=1
fi

needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
bad_needed=$(echo "$needed" | grep -v -x -E 'libc\.so\.[0-9]+|libm\.so\.[0-9]+|ld-linux[-a-z0-9_]*\.so\.[0-9]+' || true)
if [ -n "$bad_needed" ]; then
  echo "needs libraries besides libc, libm and the loader:"
  echo "$bad_needed"
  status=1
fi

# Strong undefined symbols must come from the C library's versioned set;
# weak ones may stay unresolved.
bad_undefined=$(nm -D --undefined-only "$module" | awk '$1 == "U" {print $2}' | grep -v -E '@GLIBC_[0-9.]+$' || true)
if [ -n "$bad_undefined" ]; then
  echo "undefined symbols outside libc, libm and the loader:"
  echo "$bad_undefined"
  status=1
fi

exit $status
