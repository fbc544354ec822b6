#!/usr/bin/env bash
# Installs the build into a throwaway folder of its own with a space in it, as a user choosing
# /opt/brimlow or ~/.local/opt/brimlow would, then checks what the installed copy does: the status-line
# mode prints and records what Claude Code gives it and loads no Qt library, and the application finds
# its library relative to the executable and takes the bus name of the session.
# The bus is private and has no activatable services, and HOME is the test's own, so nothing the app
# does can start a process that outlives the test or write into the real home.
#   install-and-start.sh BUILD_FOLDER BUS_CONFIG
set -euo pipefail
build=$1
bus_config=$2
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

prefix="$work/opt brimlow"
cmake --install "$build" --prefix "$prefix" >/dev/null
executable="$prefix/brimlow"
entry="$prefix/share/applications/net.quillonworks.brimlow.desktop"
[[ -x $executable && -f $entry && -f "$prefix/share/icons/hicolor/scalable/apps/net.quillonworks.brimlow.svg" ]]
[[ -f "$prefix/brimlow.release" && -f "$prefix/lib/libbrimlow_gui.so" ]]
grep -qx "Exec=\"$executable\"" "$entry" || { echo "unexpected Exec line in $entry" >&2; exit 1; }

export HOME="$work/home" BRIMLOW_HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work"
# Connecting Claude Code never falls back to a copy installed on the machine.
export BRIMLOW_INSTALLED_COPIES=
export QT_QPA_PLATFORM=offscreen
mkdir -p "$BRIMLOW_HOME"

# The status-line mode, given what Claude Code gives it, ends with success, prints its line and writes
# the account's limits file; the loader reports every library it opens, and the mode must open no Qt one.
# Claude Code's default folder is the account "default"; no bus is reachable for the change signal.
status=0
before=$(date +%s)
(cd "$work" && printf '%s' '{"session_id": "s", "model": {"id": "m"}, "rate_limits": {
    "five_hour": {"used_percentage": 23.5, "resets_at": 4102444800},
    "seven_day": {"used_percentage": 41.26, "resets_at": 4102444800}}}' |
  env -u CLAUDE_CONFIG_DIR -u DBUS_SESSION_BUS_ADDRESS LD_DEBUG=libs "$executable" --statusline \
    >"$work/statusline.out" 2>"$work/loader.log") || status=$?
[[ $status == 0 ]] || { echo "the status-line mode ended with status $status" >&2; exit 1; }
line=$(cat "$work/statusline.out")
[[ $line == "주간 58% 남음 · 5시간 76% 남음" ]] || { echo "the status-line mode printed: $line" >&2; exit 1; }
python3 - "$BRIMLOW_HOME/.brimlow/limits/claude-default.json" "$before" <<'CHECK'
import json, sys, time
try:
    with open(sys.argv[1], encoding="utf-8") as file:
        limits = json.load(file)
except (OSError, ValueError) as error:
    sys.exit(f"no limits file from the status-line mode: {error}")
expected = {"version": 1, "provider": "claude", "account": "default",
            "windows": {"five_hour": {"used_percentage": 23.5, "resets_at": 4102444800},
                        "seven_day": {"used_percentage": 41.3, "resets_at": 4102444800}}}
updated = limits.pop("updated_at", None)
if limits != expected:
    sys.exit(f"the limits file holds {limits}, not {expected}")
if not isinstance(updated, int) or not int(sys.argv[2]) <= updated <= time.time() + 1:
    sys.exit(f"the limits file was updated at {updated}, not while the status-line mode ran")
CHECK
loaded=$(grep -c 'calling init:.*libQt6' "$work/loader.log" || true)
[[ $loaded == 0 ]] || { echo "the status-line mode loaded $loaded Qt libraries" >&2; exit 1; }
dbus-run-session --config-file="$bus_config" -- bash -c '
  "$0" 2>"$1/app.log" &
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
         string:net.quillonworks.brimlow | grep -q true; then
      kill $!; wait $! 2>/dev/null; exit 0
    fi
    kill -0 $! 2>/dev/null || break
    sleep 0.1
  done
  cat "$1/app.log" >&2; echo "the installed application did not start" >&2; exit 1
' "$executable" "$work"
