#!/usr/bin/env bash
# Installs what is missing, builds the host program and shows today's notice (if today has one).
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
# cannot be mistaken for "nothing happened".
build/host/vevedozaduzud | tee "$shown"
[ -s "$shown" ] || echo "No notice today ($(date '+%A %-d %B %Y')): the program ended without showing one."
