#!/usr/bin/env bash
# Times `brimlow --statusline` against a program that only reads the same standard input, and prints
# the ratio of their medians, for a reading that is stored and announced on a session bus (the limits
# file is removed before each run), an unchanged reading, and 50 MB of bad input; no chained command.
# Given the settings writer, also an unchanged reading beside the settings file of a user with 50
# accounts after a full day (the history in it), which must cost what it costs without that file.
# Target: a ratio of at most 2.
#
# Usage: statusline-bench.sh <brimlow> <stdin reader> [spawn timer] [runs] [settings writer]
# The limits folder lives under $TMPDIR (default /tmp); its file system's fsync cost is part of a store.
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 <brimlow> <stdin-reader> [spawn-timer] [runs]" >&2
  exit 64
fi
brimlow=$(realpath "$1")
reader=$(realpath "$2")
timer=${3:+$(realpath "$3")}
runs=${4:-300}
settings_day=${5:+$(realpath "$5")}

# The signal needs a session bus; start a private one when there is none.
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
  exec dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export BRIMLOW_HOME=$work/home XDG_CONFIG_HOME=$work/config
unset BRIMLOW_NEXT_STATUSLINE CLAUDE_CONFIG_DIR
mkdir -p "$BRIMLOW_HOME"

input=$work/status.json
cat >"$input" <<'JSON'
{"session_id": "bench", "model": {"id": "claude", "display_name": "Claude"},
 "workspace": {"current_dir": "/home/me/project"},
 "rate_limits": {"five_hour": {"used_percentage": 23.4, "resets_at": 4102444800},
                 "seven_day": {"used_percentage": 61.25, "resets_at": 4102444800}}}
JSON

# A sanity run: the mode must store a file and print a line.
"$brimlow" --statusline <"$input" >/dev/null
test -f "$BRIMLOW_HOME/.brimlow/limits/claude-default.json"

limits_file=$BRIMLOW_HOME/.brimlow/limits/claude-default.json
if hyperfine --help | grep -q -- '--input'; then
  hyperfine -N --input "$input" --warmup 20 --runs "$runs" --prepare "rm -f $limits_file" \
    --export-csv "$work/times.csv" \
    --command-name "stdin reader" "$reader" \
    --command-name "brimlow --statusline" "$brimlow --statusline"
  # CSV columns: command,mean,stddev,median,user,system,min,max (seconds).
  awk -F, 'NR == 2 { reader = $4 } NR == 3 { statusline = $4 }
    END {
      printf "median: stdin reader %.3f ms, brimlow --statusline %.3f ms, ratio %.2f (target <= 2)\n",
             reader * 1000, statusline * 1000, statusline / reader
    }' "$work/times.csv"
elif [[ -n $timer ]]; then
  # This hyperfine cannot feed standard input without a shell, whose start-up would swamp a
  # millisecond-long program; time the two alternately with our own spawner instead.
  echo "Every run stores the reading and sends the signal:"
  "$timer" "$runs" "$input" "$limits_file" "$reader" "$brimlow"
  echo "An unchanged reading within five minutes (no write, no signal), the usual case:"
  "$timer" "$runs" "$input" - "$reader" "$brimlow"
  # Bad input costs no more than reading it: 50 MB of nesting that never closes is neither kept nor
  # parsed (the limits are 1 MiB of input and 64 levels of nesting).
  echo "50 MB of nested JSON (bad input: nothing stored, nothing sent):"
  head -c 50000000 /dev/zero | tr '\0' '[' >"$work/nested.json"
  "$timer" $((runs / 10 > 5 ? runs / 10 : 5)) "$work/nested.json" - "$reader" "$brimlow"
  if [[ -n $settings_day ]]; then
    settings=$XDG_CONFIG_HOME/brimlow/defaults.json
    "$settings_day" "$settings"
    # The stored "used" display must show: the line says how much is used.
    "$brimlow" --statusline <"$input" | grep -q '사용'
    echo "An unchanged reading with a full day of history for 50 accounts in the settings ($(stat -c %s "$settings") bytes):"
    "$timer" "$runs" "$input" - "$reader" "$brimlow"
    rm -f "$settings"
  fi
else
  echo "$0: this hyperfine has no --input; pass the spawn timer as the third argument" >&2
  exit 69
fi
