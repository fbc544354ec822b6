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
work=$(mktemp -d)
bus=
app=
cleanup() {
  for pid in $app $bus; do
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  cat "$work/app.log" >&2 || true
  echo "$*" >&2
  exit 1
}

export HOME="$work/home" BRIMLOW_HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work"
# The machine's own installed copies are never a fallback here.
export BRIMLOW_INSTALLED_COPIES=
export QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_CONFIG_HOME/brimlow"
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

# An answer to a call of the application means its event loop has run, and with it the first
# attempt to write the settings; the writer gets a moment to fail.
gdbus call --session --dest net.quillonworks.brimlow --object-path /net/quillonworks/brimlow \
  --method org.freedesktop.Application.Activate '{}' >/dev/null || fail "the application did not answer"
sleep 1
[[ -L $settings ]] || fail "the settings link was replaced"
rm "$settings"

signal=$case
if [[ $case == ignored-hup ]]; then
  kill -s HUP "$app"
  sleep 1
  kill -0 "$app" 2>/dev/null || fail "an ignored SIGHUP ended the application"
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
[[ -f $settings ]] || fail "no settings file after SIG$signal"
grep -q '"claudeAutoConnect"' "$settings" || fail "the pending setting is not in the settings file: $(cat "$settings")"
