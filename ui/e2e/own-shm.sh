#!/bin/sh
# Runs the command (one end-to-end file under xvfb-run) in a /dev/shm of its own where the machine
# lets this user make a mount namespace (unshare -m as root, unshare -Urm otherwise), and says so
# in TUNVALE_E2E_OWN_SHM. JACK keeps its servers' registry there, so the JACK servers of files
# running side by side then never see each other and need not take turns; elsewhere the command
# runs as it is and the servers take turns through a lock in /tmp. The tmpfs goes with the last
# process of the run.
set -eu
if [ -z "${TUNVALE_E2E_OWN_SHM:-}" ] && command -v unshare >/dev/null 2>&1; then
  for how in -m -Urm; do
    if unshare "$how" sh -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm' >/dev/null 2>&1; then
      exec unshare "$how" sh -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && TUNVALE_E2E_OWN_SHM=1 exec "$@"' sh "$@"
    fi
  done
fi
exec "$@"
