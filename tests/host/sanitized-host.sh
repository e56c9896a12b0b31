#!/usr/bin/env bash
# Runs a host test (tests/host/ardour-session.sh) against a sanitizer build's
# module. The module needs the address sanitizer's runtime first in the
# process, so the host's programs get it preloaded, followed by FIRST
# (tests/support/SanitizerFirst.cpp), which starts it before any other
# library's constructor as a program built with it would. The first report of
# either sanitizer ends the host's program with status 1, which the session
# test never tries again, and the test shows the program's output.
# A segmentation fault stays the signal it is, as in the release build's
# test, which knows Ardour 7.3's own crash as it sets up the track (its
# auto-connect thread) and tries once more.
# No leak check at the host's exit: Ardour 7.3 leaves some 1,300 blocks of
# its own at every exit, none allocated through the module (whose leaks the
# suite's own hosts check), and the check takes longer than the session.
#   sanitized-host.sh FIRST.so MODULE.so TEST [ARGS...]
set -euo pipefail
first=$(realpath "$1")
module=$2
shift 2
runtime=$(ldd "$module" | awk '$1 ~ /^libasan\.so/ { print $3 }')
[ -f "$runtime" ] || { echo "$module is not built with the address sanitizer"; exit 1; }
export TUNDRIX_HOST_PRELOAD=$runtime:$first
export ASAN_OPTIONS=halt_on_error=1:handle_segv=0:detect_leaks=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
exec "$@"
