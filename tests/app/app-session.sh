# Sourced by the scripts that start the application on a session bus of their own: the bus, and the wait
# for the application to take its name on it. Uses the caller's $work folder and sets $bus.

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
