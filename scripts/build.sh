#!/usr/bin/env bash
# Configures and builds the suite. Usage: scripts/build.sh [build-folder] [extra cmake options...]
# The default folder is build/. Set HAL_JOBS to limit parallel compile jobs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
shift || true
cmake -S "$here" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" ${HAL_JOBS:+-j "$HAL_JOBS"}
