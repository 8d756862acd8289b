#!/usr/bin/env bash
# Installs what is missing, builds the host program and shows today's notice (if today has one).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh host
cmake --preset host >/dev/null
cmake --build --preset host --target vevedozaduzud >/dev/null
exec build/host/vevedozaduzud
