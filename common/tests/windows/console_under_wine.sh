#!/usr/bin/env bash
# A program of the GUI subsystem, started detached (so without a console, as
# the front-end and the log-in entry start it) from a console program,
# writes its lines to that console with --console and not without it. The
# console is wine's, on a pseudo-terminal that `script` gives it; its screen
# output is read back with the terminal's control sequences and blanks taken
# out (the console draws a blank as a cursor move).
#   console_under_wine.sh <wine-run> <prefix> <detached-start.exe> <program.exe> <expected> [args...]
set -euo pipefail
wine_run=$1 prefix=$2 starter=$3 program=$4 expected=$5
shift 5
# A folder of its own, so the program's data folder is never the build's.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$program" "$starter" "$dir/"
windows() { local p="Z:$dir/$(basename "$1")"; echo "${p//\//\\}"; }

# The console's screen when the program runs with the given options.
screen() {
  local command
  command=$(printf '%q ' "$wine_run" "$prefix" cmd.exe /c "$(windows "$starter")" "$(windows "$program")" "$@")
  timeout 200 script -qec "$command" /dev/null </dev/null >"$dir/screen" 2>&1 || true
  sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$dir/screen" | tr -d ' \r\n'
}

if [[ "$(screen "$@")" == *"$expected"* ]]; then
  echo "console_under_wine: '$expected' on the console without --console; it showed:" >&2
  cat -A "$dir/screen" | head -40 >&2
  exit 1
fi
if [[ "$(screen --console "$@")" != *"$expected"* ]]; then
  echo "console_under_wine: '$expected' not on the console with --console; it showed:" >&2
  cat -A "$dir/screen" | head -40 >&2
  exit 1
fi
echo "console shows with --console only: $expected"
