#!/usr/bin/env bash
# Runs every fuzz target of build/asan (scripts/build.sh fuzz, or asan) for a short
# time on its seeds, all targets at once.
#   scripts/fuzz.sh [seconds per target, default 20]
# Seeds: what fuzz/make_seeds writes with the project's own writers, plus
# the inputs kept in fuzz/regressions/<target>/, which run first. An input
# that crashes a target (or hangs it, or runs it out of memory) is written
# into fuzz/regressions/<target>/ and fails the run: commit it with the fix,
# and it is checked on every later run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-20}}
build=build/asan
bin=$build/fuzz
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

rm -rf "$build/seeds"
"$bin/make_seeds" "$build/seeds" "$bin"/seed-trees/*.xml "$build/definitions/SharedData.xml" \
  "$build/definitions/FactoryROM.cbf"

mkdir -p "$build/logs"
names=()
pids=()
for target in "$bin"/fuzz_*; do
  [ -x "$target" ] || continue
  name=${target##*/fuzz_}
  mkdir -p "fuzz/regressions/$name" "$build/corpus/$name" "$build/seeds/$name"
  # New finds go to the first folder (the build's), never into the seeds.
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=262144 \
    -print_final_stats=1 -artifact_prefix="fuzz/regressions/$name/" \
    "$build/corpus/$name" "$build/seeds/$name" "fuzz/regressions/$name" \
    >"$build/logs/$name.log" 2>&1 &
  names+=("$name")
  pids+=($!)
done

failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$name.log" | grep -o '[0-9]*$' || true)
    echo "fuzz $name: ${runs:-?} runs, clean"
  else
    failed=1
    echo "fuzz $name: FAILED (input kept in fuzz/regressions/$name/); the end of its log:"
    tail -n 40 "$build/logs/$name.log"
  fi
done
exit $failed
