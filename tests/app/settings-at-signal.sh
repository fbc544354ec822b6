#!/usr/bin/env bash
# Starts the application in a home of its own, holding a setting that it could not write yet, and
# sends it a signal: SIGTERM as the end of a session does, SIGINT as Ctrl-C does, SIGHUP as a closed
# terminal does. The application must end with success, having written that setting, as quitting does.
# With "ignored-hup" it starts with SIGHUP ignored, as nohup starts it: SIGHUP leaves it running, and a
# SIGTERM then ends it as above.
#   settings-at-signal.sh EXECUTABLE BUS_CONFIG TERM|INT|HUP|ignored-hup
set -euo pipefail
source "$(dirname "$0")/app-session.sh"
executable=$1
bus_config=$2
case=$3
begin_app_session
# Whether the signal numbered N is in the application's signal mask NAME (SigIgn, SigCgt) of
# /proc/PID/status, where bit N-1 stands for it.
in_mask() {
  local mask
  mask=$(awk -v name="$1:" '$1 == name { print $2 }' "/proc/$app/status")
  (((16#$mask >> ($2 - 1)) & 1))
}

mkdir -p "$XDG_CONFIG_HOME/brimlow"
settings=$XDG_CONFIG_HOME/brimlow/defaults.json
# The settings file is a link to a name that leaves no room for the temporary file an atomic write
# puts beside it: the application reads no settings and cannot write any, even as the superuser, so
# what it sets at start ("claudeAutoConnect" on a first launch) stays pending until the link goes.
ln -s "$XDG_CONFIG_HOME/brimlow/$(printf 's%.0s' $(seq 250))" "$settings"

start_private_bus "$bus_config"

# A background job of a script starts with SIGINT ignored; the application is started as a terminal or
# a session starts it.
if [[ $case == ignored-hup ]]; then
  env --default-signal=INT,TERM --ignore-signal=HUP "$executable" 2>"$work/app.log" &
else
  env --default-signal=INT,TERM,HUP "$executable" 2>"$work/app.log" &
fi
app=$!
wait_for_app_name "$app" || fail "the application did not start"

# The first attempt to write the settings fails, and the log says so once the setting is kept for the
# next write.
for _ in $(seq 100); do
  grep -q '설정을 저장하지 못했다' "$work/app.log" && break
  kill -0 "$app" 2>/dev/null || fail "the application ended"
  sleep 0.1
done
grep -q '설정을 저장하지 못했다' "$work/app.log" || fail "no failed write of the settings in the log"
[[ -L $settings ]] || fail "the settings link was replaced"
rm "$settings"

# Its handlers have been in place since before it took its name. A SIGHUP that stays ignored is dropped
# as it is sent, and the SIGTERM that follows is the one the application ends on. (Which of two signals
# that arrive together a process handles first is not fixed, so only the mask can tell that SIGHUP
# stays ignored.)
signal=$case
if [[ $case == ignored-hup ]]; then
  in_mask SigCgt 15 || fail "the application does not handle SIGTERM"
  in_mask SigIgn 1 && ! in_mask SigCgt 1 || fail "the application no longer ignores SIGHUP"
  kill -s HUP "$app"
  signal=TERM
fi
kill -s "$signal" "$app"

# The application has ten seconds to write and end.
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "the application still runs after SIG$signal"
status=0
wait "$app" || status=$?
app=
[[ $status == 0 ]] || fail "the application ended with status $status after SIG$signal"
grep -q "SIG${signal}을 받아 종료한다" "$work/app.log" || fail "the application did not end on SIG$signal"
[[ -f $settings ]] || fail "no settings file after SIG$signal"
grep -q '"claudeAutoConnect"' "$settings" || fail "the pending setting is not in the settings file: $(cat "$settings")"
