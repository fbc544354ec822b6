#!/usr/bin/env bash
# Brimlow as a screen reader meets it: the app runs on a virtual X screen with the accessibility bus of
# a private session bus, and tests/app/accessibility_walk.py walks the settings window, its sheets and
# popups, and the popover through AT-SPI (pyatspi), by their Korean names.
#
#   tests/app/accessibility-walk.sh BRIMLOW_EXECUTABLE
#
# The app lives in a throwaway home with two Codex accounts and their limits files. Every process the
# walk starts is ended by its id when it finishes. The Debian python3 (/usr/bin/python3) runs the walk,
# as pyatspi is its package. Needs xvfb, xdotool, at-spi2-core and python3-pyatspi.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
brimlow=$(realpath "${1:?usage: accessibility-walk.sh BRIMLOW_EXECUTABLE}")

launcher=/usr/libexec/at-spi-bus-launcher
for need in Xvfb xdotool dbus-daemon "$launcher"; do
  command -v "$need" >/dev/null || { echo "accessibility-walk: $need is missing (scripts/install-deps)" >&2; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "accessibility-walk: python3-pyatspi is missing" >&2; exit 1; }

work=$(mktemp -d)
pids=()
# The process and every process below it, deepest first, by id.
descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
    descendants "$child"
  done
  echo "$1"
}
cleanup() {
  local all=() pid
  for pid in "${pids[@]}"; do
    mapfile -t -O "${#all[@]}" all < <(descendants "$pid")
  done
  for pid in "${all[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${all[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

home=$work/home
mkdir -p "$home/.codex" "$home/.codex-work" "$home/.brimlow/limits" "$home/.config/brimlow" "$work/runtime"
chmod 700 "$work/runtime"
echo '{}' >"$home/.codex/auth.json"
echo '{}' >"$home/.codex-work/auth.json"
now=$(date +%s)
limits() { # account five-hour-used weekly-used
  cat >"$home/.brimlow/limits/codex-$1.json" <<JSON
{"account": "$1", "provider": "codex", "updated_at": $now, "version": 1,
 "windows": {"five_hour": {"resets_at": $((now + 7200)), "used_percentage": $2},
             "seven_day": {"resets_at": $((now + 300000)), "used_percentage": $3}}}
JSON
}
limits default 35 58
limits work 82 91
# No "setupDone": the settings window opens at launch.
echo '{"usageNames": {"subscription.codex-work": "회사 <b>계정</b>"}}' >"$home/.config/brimlow/defaults.json"

Xvfb -displayfd 3 -screen 0 1280x1000x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "accessibility-walk: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -1 "$work/display")

export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$work/runtime BRIMLOW_HOME=$home
# Connecting Claude Code never falls back to a copy installed on the machine.
export BRIMLOW_INSTALLED_COPIES=
export LANG=ko_KR.UTF-8 LC_ALL=
unset NO_AT_BRIDGE
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -s $work/bus ]] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")

# The accessibility bus and its registry, as a desktop session starts them.
"$launcher" --launch-immediately >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.1
done

QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$brimlow" >"$work/brimlow.log" 2>&1 &
app=$!
pids+=($app)

status=0
timeout 150 /usr/bin/python3 "$here/accessibility_walk.py" "$app" || status=$?
if ((status != 0)); then
  echo "--- brimlow log" >&2
  cat "$work/brimlow.log" >&2
fi
exit "$status"
