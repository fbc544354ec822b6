# Sourced by the scripts that start the application on a session bus of their own: a throwaway home, the
# bus, and the wait for the application to take its name on it.

# Makes the throwaway folder $work with a home inside and points the application's files there, the
# log to standard error (on a machine with a journal too). At exit the processes in $app, $helpers and
# $bus are killed and the folder goes.
begin_app_session() {
  work=$(mktemp -d)
  bus=
  app=
  helpers=
  trap end_app_session EXIT
  export HOME="$work/home" BRIMLOW_HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work"
  # Connecting Claude Code never falls back to a copy installed on the machine.
  export BRIMLOW_INSTALLED_COPIES=
  export QT_QPA_PLATFORM=offscreen
  export BRIMLOW_JOURNAL_SOCKET="$work/no-journal"
  mkdir -p "$HOME"
}

end_app_session() {
  for pid in $app $helpers $bus; do
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}

# Ends the script as failed, with the application's log and the reason.
fail() {
  cat "$work/app.log" >&2 || true
  echo "$*" >&2
  exit 1
}

# Starts a session bus with the configuration BUS_CONFIG and points this shell's programs at it.
start_private_bus() {
  dbus-daemon --config-file="$1" --nofork --nopidfile --print-address=3 3>"$work/address" &
  bus=$!
  for _ in $(seq 100); do
    [[ -s $work/address ]] && break
    sleep 0.05
  done
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/address")
  export DBUS_SESSION_BUS_ADDRESS
}

app_owns_its_name() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:net.quillonworks.brimlow 2>/dev/null | grep -q true
}

# Waits up to ten seconds for the application with process id PID to take its name; fails when it has
# not, or has ended first.
wait_for_app_name() {
  for _ in $(seq 100); do
    app_owns_its_name && return 0
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  app_owns_its_name
}
