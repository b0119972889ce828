#!/usr/bin/env bash
# A program of the GUI subsystem started with --console from a console
# program (cmd.exe) writes its lines to that console. The console is wine's,
# on a pseudo-terminal that `script` gives it; its screen output is read back
# with the terminal's control sequences and blanks taken out (the console
# draws a blank as a cursor move).
#   console_under_wine.sh <wine-run> <prefix> <program.exe> <expected> [args...]
set -euo pipefail
wine_run=$1 prefix=$2 program=$3 expected=$4
shift 4
# A folder of its own, so the program's data folder is never the build's.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$program" "$dir/"
exe="Z:$dir/$(basename "$program")"
exe=${exe//\//\\}
command=$(printf '%q ' "$wine_run" "$prefix" cmd.exe /c "$exe" "$@")
timeout 200 script -qec "$command" /dev/null </dev/null >"$dir/screen" 2>&1 || true
seen=$(sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$dir/screen" | tr -d ' \r\n')
if [[ "$seen" != *"$expected"* ]]; then
  echo "console_under_wine: '$expected' not on the console; it showed:" >&2
  cat -A "$dir/screen" | head -40 >&2
  exit 1
fi
echo "console shows: $expected"
