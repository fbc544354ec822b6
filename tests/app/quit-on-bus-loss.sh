#!/usr/bin/env bash
# Starts the application on a session bus of its own, ends the bus once the application holds its
# name, and checks that the application then ends by itself, with success.
#   quit-on-bus-loss.sh EXECUTABLE BUS_CONFIG
set -euo pipefail
source "$(dirname "$0")/app-session.sh"
executable=$1
bus_config=$2
begin_app_session

start_private_bus "$bus_config"

"$executable" 2>"$work/app.log" &
app=$!
if ! wait_for_app_name "$app"; then
  cat "$work/app.log" >&2
  echo "the application did not start" >&2
  exit 1
fi

kill "$bus"
wait "$bus" 2>/dev/null || true
bus=

# The application has ten seconds to notice and end.
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app" 2>/dev/null; then
  cat "$work/app.log" >&2
  echo "the application still runs without its session bus" >&2
  exit 1
fi
status=0
wait "$app" || status=$?
app=
if [[ $status != 0 ]]; then
  cat "$work/app.log" >&2
  echo "the application ended with status $status" >&2
  exit 1
fi
