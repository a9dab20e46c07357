#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a given time, each from its seed corpus
# (fuzz/<area>/corpus/<target>/, kept small in the repository), one after the other on one core,
# and prints the executions per second of each: per second of wall-clock time, and per second of
# CPU time the target used (the figure that holds on a machine busy with other work), and the
# coverage reached at the end (libFuzzer's "cov": edges, and "ft": features). New inputs
# go to a scratch corpus, never into the repository; crashing inputs go to <build>/fuzz-findings/.
# Exits non-zero when a target failed.
# Usage: scripts/fuzz.sh [build-folder] [seconds-per-target] [target-name-regex]
# Build first: CC=clang CXX=clang++ scripts/build.sh build-fuzz -DHAL_BUILD_FUZZ=ON -DHAL_BUILD_TESTS=OFF -DHAL_BUILD_BENCH=OFF
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build-fuzz}" && pwd)
seconds=${2:-60}
filter=${3:-.}

# The targets write only below the per-user temporary folder; on a memory file system when there
# is one, so that file-backed targets are not held up by the disk.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
# As in CI: the exit-code channel's globals are defined alike in the utility library and in the
# process service on purpose, so only globals defined twice with different sizes are reported.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_odr_violation=1}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/hal-fuzz-corpus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
findings=$build/fuzz-findings
mkdir -p "$findings"

mapfile -t targets < <(find "$build/fuzz" -type f -perm -u+x -name 'fuzz_*' | sort)
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }

failed=0
TIMEFORMAT='%U %S'
printf '%-32s %10s %10s %12s %8s %8s %s\n' target runs exec/s exec/cpu-s cov ft result
for target in "${targets[@]}"; do
  name=$(basename "$target")
  [[ $name =~ $filter ]] || continue
  seeds=$(find "$here/fuzz" -type d -path "*/corpus/$name" | head -n 1)
  corpus=$scratch/$name
  mkdir -p "$corpus"
  log=$scratch/$name.log
  status=ok
  { time "$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/$name-" \
    "$corpus" ${seeds:+"$seeds"} >"$log" 2>&1; } 2>"$scratch/$name.time" || status=FAILED
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
  rate=$(awk -v r="${runs:-0}" -v t="${took:-0}" 'BEGIN { if (t > 0) printf "%d", r / t; else print "-" }')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2 || true)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2 || true)
  cpu_rate=$(awk -v r="${runs:-0}" '{ t = $1 + $2; if (t > 0) printf "%d", r / t; else print "-" }' "$scratch/$name.time")
  printf '%-32s %10s %10s %12s %8s %8s %s\n' "$name" "${runs:-0}" "$rate" "$cpu_rate" "${cov:--}" "${ft:--}" "$status"
  if [ "$status" != ok ]; then
    failed=1
    cp "$log" "$findings/$name.log"
    tail -n 30 "$log" >&2
  fi
done
exit $failed
