# Sourced by a test that plays TUNDRIX live in a host on a JACK server of
# its own beside a ramp clip (tundrix-jack-grid ramp): play_takes locates,
# starts and records the host from bar 1, from bar 3 beat 2 and from beat 9.3
# and checks that each hit's first sample lies within one sample of the
# host's grid plus the plug-in's 64 samples of latency, none missing and none
# extra; end_grid_test ends what the test started. The test sets probe,
# work, framesPerBeat (the host's own), record (frames a take), tempo and
# period, host_pid, xvfb_pid and jackd_pid, and defines fail MESSAGE; a bus is named
# FORMAT-pPATTERN (Four Floor 0, Half Time 2).
#   play_takes HOST LEAD RAMP_PORT PREFIX SUFFIX BUS...
# HOST plays LEAD frames ahead of the JACK frame; a bus's port is
# PREFIX BUS SUFFIX. Exits with 1 where a hit is off the grid.
# Ends what a grid test started: the host (killed: a GUI host may leave on
# SIGTERM only through its windows), then jackd, which waits long for a client
# that was killed and so is killed after 5 s (its entry in JACK's table of
# servers goes with the test's own /dev/shm), then Xvfb; the work folder goes.
end_grid_test() {
  [ -n "$host_pid" ] && kill -KILL "$host_pid" 2> /dev/null && wait "$host_pid" 2> /dev/null || true
  if [ -n "$jackd_pid" ] && kill "$jackd_pid" 2> /dev/null; then
    for _ in $(seq 100); do kill -0 "$jackd_pid" 2> /dev/null || break; sleep 0.05; done
    kill -KILL "$jackd_pid" 2> /dev/null || true
    wait "$jackd_pid" 2> /dev/null || true
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null && wait "$xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}

play_takes() {
  local host=$1 lead=$2 rampPort=$3 prefix=$4 suffix=$5
  shift 5
  local buses=("$@") failed=0 start from locate ports attempt status first last bus take
  for start in 0 9 9.3; do
    # The song frame the host is to play first, and the JACK frame that gives it.
    from=$(awk -v b=$start -v f="$framesPerBeat" 'BEGIN { printf "%d", b * f + 1e-9 }')
    locate=$((from > lead ? from - lead : 0))
    ports=("$rampPort")
    for bus in "${buses[@]}"; do ports+=("$prefix$bus$suffix"); done
    # A host started from rest on a busy machine has been seen to play its
    # clip a period or two behind the transport it gives the plug-in, on
    # every bus alike, in the first periods: a take off the grid is taken
    # again, and the test fails only where three takes are off. A fault of the
    # plug-in's puts every take off the grid.
    for take in 1 2 3; do
      # A busy machine may hold the thread in which a host takes the transport
      # over past the take: one that did not land there is taken again.
      for attempt in 1 2 3 4 5; do
        status=0
        "$probe" record "$record" "$locate" "$from" "${ports[@]}" > "$work/heard" 2> "$work/probe.log" || status=$?
        [ $status -eq 3 ] || break
        echo "from beat $start $host landed at song frame $(awk '/^jumped/ { print $2 }' "$work/heard"): again"
        [ "$attempt" -lt 5 ] || fail "$host did not land at song frame $from"
      done
      [ $status -eq 0 ] || fail "the probe failed: $(cat "$work/probe.log")"
      read -r _ first last < <(grep '^segment' "$work/heard")
      [ $((last - first)) -ge $((record - 4 * period)) ] || fail "from beat $start the ramp ran only $first to $last"
      status=0
      for bus in "${buses[@]}"; do
        grep "^hits $prefix$bus$suffix " "$work/heard" | awk -v fpb="$framesPerBeat" -v first="$first" -v last="$last" \
          -v pattern="${bus#*-p}" -v what="$host ${bus%-p*} at $tempo BPM, period $period, pattern ${bus#*-p}, from beat $start" '
          {
            hits = NF - 2
            for (k = 3; k <= NF; k++) hit[k - 3] = $k
            grid = 0
            for (s = 0; s < 4 * 64; s++) {
              if (s % (pattern == 0 ? 4 : 8) != 0) continue
              at = s / 4 * fpb
              if (at < first - 1e-6 || at + 65 > last) continue
              g[grid++] = at
            }
            lo = 1e9; hi = -1e9; bad = (hits != grid)
            for (k = 0; k < hits && k < grid; k++) {
              d = hit[k] - g[k]
              if (d < lo) lo = d; if (d > hi) hi = d
              if (d < 63 - 1e-6 || d > 65 + 1e-6) bad = 1
            }
            printf "%s: %d hits for %d on the grid, %.2f to %.2f samples after it%s\n", what, hits, grid, lo, hi, bad ? "  FAIL" : ""
            if (bad) { printf "  played from %d, hits at", first; for (k = 0; k < hits; k++) printf " %d", hit[k]; printf "\n" }
            exit bad
          }' || status=1
      done
      [ $status -ne 0 ] || break
      echo "from beat $start take $take of 3 was off the grid"
      [ "$take" -lt 3 ] || failed=1
    done
  done
  return $failed
}
