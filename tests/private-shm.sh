# Sourced first by a test that starts a JACK server. JACK keeps one table of
# at most eight servers for the whole machine in /dev/shm, and a server that
# was killed leaves its entry there for good, until no server can start: where
# it may, the test runs on in a mount namespace of its own with a private
# /dev/shm, so that it neither meets nor leaves such entries.
if [ -z "${TUNDRIX_PRIVATE_SHM:-}" ] && unshare --mount --propagation private true 2> /dev/null; then
  exec unshare --mount --propagation private env TUNDRIX_PRIVATE_SHM=1 \
    bash -c 'mount -t tmpfs -o size=512m tundrix-shm /dev/shm && exec "$0" "$@"' "$0" "$@"
fi
