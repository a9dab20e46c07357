#!/usr/bin/env bash
# Runs the tests of a build folder: all of them in one CTest run, on a virtual display
# (for the "gui" label) and a private session bus (for the "dbus" label).
# Usage: scripts/run-tests.sh [build-folder] [extra ctest options...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
shift || true
jobs=${HAL_JOBS:-$(nproc)}
export TMPDIR=${TMPDIR:-/tmp}
cd "$build"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --output-on-failure --timeout 600 -j "$jobs" "$@"
