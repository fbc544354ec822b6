#!/bin/sh
# Runs a command in a mount namespace of its own in which /etc/ssl/certs, the folder of system
# authorities that Qt reads, is a writable copy of the machine's: the command may add an authority to
# the system store it sees, and the machine's store is never touched. The command finds the folder in
# BRIMLOW_TEST_SYSTEM_AUTHORITIES.
#   with-own-system-authorities.sh COMMAND [ARGUMENT...]
# A user other than root has a mount namespace only inside a user namespace of its own, which here maps
# just their own user id and keeps the capabilities to mount for this script; the command runs without
# them, as that user. Such a namespace cannot give files to root, so the copy belongs to whoever runs it.
set -eu
if [ -z "${BRIMLOW_OWN_MOUNT_NAMESPACE:-}" ]; then
  export BRIMLOW_OWN_MOUNT_NAMESPACE=1
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --mount --propagation private "$0" "$@"
  fi
  exec unshare --user --map-current-user --keep-caps --mount --propagation private "$0" "$@"
fi
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -a --no-preserve=ownership /etc/ssl/certs/. "$copy/"
mount --bind "$copy" /etc/ssl/certs
BRIMLOW_TEST_SYSTEM_AUTHORITIES=/etc/ssl/certs setpriv --inh-caps=-all --ambient-caps=-all -- "$@"
