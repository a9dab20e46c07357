#!/usr/bin/env bash
# Configures and builds the suite. Usage: scripts/build.sh [build-folder] [extra cmake options...]
# The default folder is build/. Set HAL_JOBS to limit parallel compile jobs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
shift || true
# ccache finds earlier results of any clone on this machine: paths are taken relative to the
# source folder, and the working folder is left out of the hash.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$here} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
cmake -S "$here" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" ${HAL_JOBS:+-j "$HAL_JOBS"}
