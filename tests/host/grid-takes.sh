# Sourced by a test that plays TUNDRIX live in a host on a JACK server of
# its own beside a ramp clip (tundrix-jack-grid ramp): play_takes locates,
# starts and records the host from bar 1, from bar 3 beat 2 and from beat 9.3
# and checks that each hit's first sample lies within one sample of the
# host's grid plus the plug-in's 64 samples of latency, none missing and none
# extra; end_grid_test ends what the test started. The test sets probe,
# work, framesPerBeat (the host's own), record (frames a take), tempo and
# period, host_pid, xvfb_pid and jackd_pid, and defines fail MESSAGE; a bus is named
# FORMAT-pPATTERN (Four Floor 0, Half Time 2).
#   play_takes HOST LEAD RAMP_PORT TOLD_PORT PREFIX SUFFIX BUS...
# HOST plays LEAD frames ahead of the JACK frame once settled; a bus's port is
# PREFIX BUS SUFFIX. TOLD_PORT, or "-", plays the position the host tells an
# LV2 plug-in (the position echo, PositionEcho.cpp): the LV2 buses' hits are
# measured at that position, since a host may move its play-head without
# telling its LV2 plug-ins (Qtractor tells them only when the beat changes).
# Where the told position lies off the play-head, the offset is printed and
# must be gone after the take's first beat and be at most four periods. A
# take is measured from the host's last move of its play-head on; a hit
# played before it may still sound there and hide at most one of the grid.
# Exits with 1 where a hit is off the grid.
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
  local host=$1 lead=$2 rampPort=$3 toldPort=$4 prefix=$5 suffix=$6
  shift 6
  local buses=("$@") failed=0 start from locate ports attempt status first last bus told ringing settled ahead
  for start in 0 9 9.3; do
    # The song frame the host is to play first, and the JACK frame that gives it.
    from=$(awk -v b=$start -v f="$framesPerBeat" 'BEGIN { printf "%d", b * f + 1e-9 }')
    locate=$((from > lead ? from - lead : 0))
    ports=("$rampPort" "$toldPort")
    for bus in "${buses[@]}"; do ports+=("$prefix$bus$suffix"); done
    # A busy machine may hold the thread in which a host takes the transport
    # over past the take: one that did not land there is taken again. So is
    # one where the host's play-head did not settle LEAD frames ahead of the
    # JACK transport: Qtractor moves it there from its GUI thread, late on a
    # busy machine, to a period or three off, and then its clip, its VST 2.4
    # and its LV2 plug-ins have been heard to play a period apart. With the
    # machine's cores loaded four times over, one take in three is so.
    for attempt in 1 2 3 4 5 6 7 8; do
      status=0
      "$probe" record "$record" "$locate" "$from" "${ports[@]}" > "$work/heard" 2> "$work/probe.log" || status=$?
      if [ $status -eq 3 ]; then
        echo "from beat $start $host landed at song frame $(awk '/^jumped/ { print $2 }' "$work/heard"): again"
      elif [ $status -eq 0 ]; then
        ahead=$(awk '/^lead/ { print $2 }' "$work/heard")
        [ "$ahead" -ne "$lead" ] || break
        echo "from beat $start $host's play-head settled $ahead frames ahead of the JACK transport: again"
        status=3
      else
        break
      fi
      [ "$attempt" -lt 8 ] || fail "$host did not land at song frame $from, $lead frames ahead of the transport"
    done
    [ $status -eq 0 ] || fail "the probe failed: $(cat "$work/probe.log")"
    read -r _ first last < <(grep '^segment' "$work/heard")
    # A host may move its play-head in its first periods, the longer the
    # busier the machine; a take that has not settled within a beat is not one.
    settled=$(((record - (last - first + 1)) / period))
    [ $((last - first + 1)) -ge "$(awk -v r="$record" -v f="$framesPerBeat" 'BEGIN { printf "%d", r - f }')" ] ||
      fail "from beat $start the ramp ran only $first to $last: $host took $settled periods to settle"
    echo "from beat $start $host's play-head settled after $settled periods, $ahead frames ahead of the JACK transport"
    for bus in "${buses[@]}"; do
      told=$([ "$toldPort" != - ] && [ "${bus%-p*}" = lv2 ] && grep "^told $prefix$bus$suffix " "$work/heard" || true)
      ringing=$(awk -v p="$prefix$bus$suffix" '$1 == "ringing" && $2 == p { print $3 }' "$work/heard")
      { grep "^hits $prefix$bus$suffix " "$work/heard"; echo "${told:-told -}"; } | awk -v fpb="$framesPerBeat" \
        -v first="$first" -v last="$last" -v ringing="$ringing" -v period="$period" -v host="$host" \
        -v pattern="${bus#*-p}" -v what="$host ${bus%-p*} at $tempo BPM, period $period, pattern ${bus#*-p}, from beat $start" '
        NR == 1 { hits = NF - 2; for (k = 3; k <= NF; k++) hit[k - 3] = $k }
        NR == 2 { told = (NF - 2 == hits); for (k = 3; k <= NF; k++) at[k - 3] = $k }
        END {
          if (!told) for (k = 0; k < hits; k++) at[k] = hit[k]
          grid = 0
          for (s = 0; s < 4 * 64; s++) {
            if (s % (pattern == 0 ? 4 : 8) != 0) continue
            g0 = s / 4 * fpb
            # A hit played before the run may still sound where it starts,
            # and hides the hits under it.
            if (g0 < first - 1e-6 || g0 + 65 > last) continue
            if (ringing != "" && g0 + 64 < ringing) { hidden++; continue }
            g[grid++] = g0
          }
          lo = 1e9; hi = -1e9; bad = (hits != grid); lagged = 0; lag = 0
          for (k = 0; k < hits && k < grid; k++) {
            d = at[k] - g[k]
            if (d < lo) lo = d; if (d > hi) hi = d
            if (d < 63 - 1e-6 || d > 65 + 1e-6) bad = 1
            # Where the host had told the plug-in another position than its
            # play-head: only in the first beat, by at most four periods.
            if (at[k] != hit[k]) {
              lagged++; if (at[k] - hit[k] > lag) lag = at[k] - hit[k]; if (hit[k] - at[k] > lag) lag = hit[k] - at[k]
              if (lag > 4 * period || g[k] > first + fpb + period) { bad = 1; toldoff = 1 }
            }
          }
          if (hidden > 1) bad = 1
          printf "%s: %d hits for %d on the grid, %.2f to %.2f samples after it%s%s\n", what, hits, grid, lo, hi,
            told ? " (at the positions told)" : "", bad ? "  FAIL" : ""
          if (lagged) printf "  %s had told it a position %d frames off its play-head at %d of them%s\n", host, lag,
            lagged, toldoff ? ", beyond the first beat or four periods" : ""
          if (hidden) printf "  a hit played before %s moved its play-head still sounded at song frame %d, over %d of the grid\n",
            host, ringing, hidden
          if (bad) { printf "  played from %d, hits at", first; for (k = 0; k < hits; k++) printf " %d", hit[k]; printf "\n" }
          exit bad
        }' || failed=1
    done
  done
  return $failed
}
