# Sourced by a test that plays on a JACK server of its own, before anything
# else; the test defines fail MESSAGE and sets work to a folder of its own.
#
# JACK keeps the servers of the whole machine in one table under /dev/shm
# with room for eight. A server that ends without leaving it (killed while
# it starts, a crash, a test killed at its time-out) keeps its place for
# good, and the servers of other tests beside this one take the rest: then
# no server starts, whatever the wait. So the test runs again in a mount
# namespace with a /dev/shm of its own, where the table, the semaphores and
# the sockets are its own and end with it. Where the machine allows no such
# namespace, the test runs as it is.
if [ -z "${TUNDRIX_OWN_SHM:-}" ]; then
  export TUNDRIX_OWN_SHM=1
  for how in "" "--user --map-root-user"; do
    # shellcheck disable=SC2086
    if unshare $how --mount --propagation private sh -c 'mount -t tmpfs tmpfs /dev/shm' 2> /dev/null; then
      # shellcheck disable=SC2086
      exec unshare $how --mount --propagation private sh -c 'mount -t tmpfs tmpfs /dev/shm && exec "$0" "$@"' "$0" "$@"
    fi
  done
fi

jackd_pid=""

# Polls a condition for up to 30 s by the clock (a single try may take long on
# a busy machine), failing at once where the JACK server has ended.
await() {
  local what=$1 end=$((SECONDS + 30))
  shift
  until "$@" > /dev/null 2>&1; do
    if [ -n "$jackd_pid" ] && ! kill -0 "$jackd_pid" 2> /dev/null; then
      fail "the JACK server ended: $(grep -iE 'error|cannot|fail|too many' "$work/jackd.log" | tail -n 5 | tr '\n' ' ')"
    fi
    [ "$SECONDS" -lt "$end" ] || fail "no $what within 30 s"
    sleep 0.05
  done
}

# Starts jackd with these options on the server named by JACK_DEFAULT_SERVER
# and waits until it answers.
start_jackd() {
  jackd -n "$JACK_DEFAULT_SERVER" "$@" > "$work/jackd.log" 2>&1 &
  jackd_pid=$!
  await "JACK server" jack_lsp
}

# Ends the server and waits for it, so that it leaves the table.
stop_jackd() {
  [ -n "$jackd_pid" ] && kill "$jackd_pid" 2> /dev/null && wait "$jackd_pid" 2> /dev/null || true
  jackd_pid=""
}
