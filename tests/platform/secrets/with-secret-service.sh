#!/usr/bin/env bash
# Runs a command against a fresh GNOME Keyring on the session bus, then stops the keyring and removes
# its folders. Start it inside a private bus: dbus-run-session -- with-secret-service.sh MODE COMMAND...
#   MODE unlocked:       the "login" collection exists, is the default one and is unlocked.
#   MODE no-collection:  the keyring runs without any collection.
#   MODE none:           no keyring at all: nothing on the bus answers for the Secret Service.
# The command sees BRIMLOW_TEST_SECRET_SERVICE=1, so tests can refuse to touch a real keyring.
set -euo pipefail

mode=$1
shift

runtime=$(mktemp -d)
home=$(mktemp -d)
export XDG_RUNTIME_DIR=$runtime HOME=$home BRIMLOW_TEST_SECRET_SERVICE=1

case $mode in
unlocked) printf 'testpass' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null & ;;
no-collection) gnome-keyring-daemon --foreground --components=secrets </dev/null >/dev/null & ;;
none)
  trap 'rm -rf "$runtime" "$home"' EXIT
  "$@"
  exit
  ;;
*)
  echo "with-secret-service.sh: unknown mode $mode" >&2
  exit 2
  ;;
esac
keyring=$!
# Tests that make the keyring slow stop and continue it by this number.
export BRIMLOW_TEST_KEYRING_PID=$keyring

cleanup() {
  kill "$keyring" 2>/dev/null || true
  wait "$keyring" 2>/dev/null || true
  rm -rf "$runtime" "$home"
}
trap cleanup EXIT

owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"
}
for _ in $(seq 200); do
  owned && break
  sleep 0.05
done
if ! owned; then
  echo "with-secret-service.sh: the keyring did not appear on the session bus" >&2
  exit 1
fi

"$@"
