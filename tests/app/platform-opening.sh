#!/usr/bin/env bash
# A fatal message of the toolkit's while the application object is being made means that it found no
# platform to draw on: the start ends with the status an update's watcher reads as such (76), and so does
# the mode that only opens the platform, which exits 0 where it opens one. Once the object stands, a fatal
# message is a crash like any other, never that status.
#   platform-opening.sh EXECUTABLE TOOL BUS_CONFIG
# TOOL makes the application object as Brimlow does and, given "fatal", then gives a fatal message.
set -euo pipefail
source "$(dirname "$0")/app-session.sh"
executable=$1
tool=$2
bus_config=$3
begin_app_session
start_private_bus "$bus_config"

# The exit status of the command, its standard error kept in the log.
status_of() {
  local status=0
  timeout 30 "$@" 2>>"$work/app.log" || status=$?
  echo "$status"
}

expect_status() {
  local expected=$1 what=$2
  shift 2
  local status
  status=$(status_of "$@")
  [[ $status == "$expected" ]] || fail "$what: status $status, not $expected"
}

expect_status 0 "the platform mode where the platform opens" "$executable" --open-platform
expect_status 76 "the platform mode where no platform opens" env QT_QPA_PLATFORM=no-such-platform \
  "$executable" --open-platform
expect_status 76 "a start where no platform opens" env QT_QPA_PLATFORM=no-such-platform "$executable"

expect_status 134 "a fatal message once the application object stands (128 + SIGABRT)" "$tool" fatal
expect_status 76 "a fatal message while it is being made" env QT_QPA_PLATFORM=no-such-platform "$tool" fatal
