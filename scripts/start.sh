#!/usr/bin/env bash
# Installs what is needed, builds the office program and starts it. Arguments go to the program
# as they are: a job file to open, or the exporter's "exporter <job> <format> <output>".
# Usage: scripts/start.sh [job file | exporter ...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${HAL_BUILD_DIR:-$here/build}
"$here/scripts/install-deps.sh"
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$here} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target HalcyraOffice ${HAL_JOBS:+-j "$HAL_JOBS"}
exec "$build/office/app/HalcyraOffice" "$@"
