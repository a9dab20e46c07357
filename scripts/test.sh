#!/usr/bin/env bash
# Installs what is needed, builds the suite and runs all tests.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/build"
"$here/scripts/run-tests.sh" "$here/build"
