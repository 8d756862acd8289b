#!/usr/bin/env bash
# Installs what is missing, builds the host program and shows today's notice (if today has one):
# in a dialog in a desktop session, in the terminal elsewhere.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh host

log=$(mktemp)
shown=$(mktemp)
trap 'rm -f "$log" "$shown"' EXIT
# The build's output only when it fails.
if ! { cmake --preset host && cmake --build --preset host --target vevedozaduzud; } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi

# The program is silent on a day without a notice; this script says so, so that "no notice"
# cannot be mistaken for "nothing happened". Whether there is one, the terminal box tells at
# once when it is given no display and no input.
env -u DISPLAY -u WAYLAND_DISPLAY build/host/vevedozaduzud </dev/null >"$shown"
if [ ! -s "$shown" ]; then
    echo "No notice today ($(date '+%A %-d %B %Y')): the program ended without showing one."
    exit 0
fi
# In a desktop session the notice shows in a dialog there, elsewhere in this terminal.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "Today's notice is shown in a dialog on the desktop."
fi
build/host/vevedozaduzud
