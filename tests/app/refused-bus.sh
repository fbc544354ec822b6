#!/usr/bin/env bash
# Starts the application on a session bus at its limits, one that refuses every further connection of
# the user, as a loaded session bus does (or one going away at logout). The application must not be
# aborted by the bus library: it says in its log that the limits-changed signal is not received, runs
# on, and ends with success when asked to.
#   refused-bus.sh EXECUTABLE BUS_CONFIG
set -euo pipefail
source "$(dirname "$0")/app-session.sh"
executable=$1
bus_config=$2
begin_app_session

# The tests' bus, taking a single connection of this user at once.
cat >"$work/limited.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>$bus_config</include>
  <limit name="max_connections_per_user">1</limit>
</busconfig>
CONF
start_private_bus "$work/limited.conf"

# A monitor takes that connection; it prints once it is on the bus.
dbus-monitor --session >"$work/monitor.log" 2>&1 &
helpers=$!
for _ in $(seq 100); do
  [[ -s $work/monitor.log ]] && break
  sleep 0.1
done
[[ -s $work/monitor.log ]] || fail "the monitor did not connect"

"$executable" 2>"$work/app.log" &
app=$!
for _ in $(seq 200); do
  grep -q 'limits-changed signals are not received' "$work/app.log" && break
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app" 2>/dev/null || fail "the application ended on the refused connection"
grep -q 'limits-changed signals are not received' "$work/app.log" || fail "the refusal is not in the log"

sleep 1
kill -0 "$app" 2>/dev/null || fail "the application ended after the refused connection"
kill -TERM "$app"
status=0
wait "$app" || status=$?
app=
[[ $status == 0 ]] || fail "the application ended with status $status"
