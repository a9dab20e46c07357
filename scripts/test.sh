#!/usr/bin/env bash
# Installs what is needed, builds the suite and runs all tests.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
# The benchmarks are not needed for the tests.
"$here/scripts/build.sh" "$here/build" -DHAL_BUILD_BENCH=OFF
"$here/scripts/run-tests.sh" "$here/build"
