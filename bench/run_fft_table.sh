#!/usr/bin/env bash
# Takes the FFT speed table: the Avx set in place against FFTW_MEASURE at
# orders 7 to 22 and against FFTW_PATIENT at orders 9 to 13, forward and
# inverse, five repetitions each (medians of CPU time), in one run. Prints
# the table and its summary; the whole output goes to a log beside it.
# Run it on a quiet machine, after scripts/build.sh release.
#   bench/run_fft_table.sh [build dir] [CPU to pin to]
#   (defaults: build/release, no pinning)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cpu=${2:-}
program="$build/bench/bench_fft_vs_fftw"
if [[ ! -x "$program" ]]; then
  echo "no $program: build the release flavour first (scripts/build.sh release)" >&2
  exit 2
fi
if ! grep -qw avx /proc/cpuinfo; then
  echo "this processor has no AVX: the table is of the Avx set" >&2
  exit 2
fi
pin=()
if [[ -n "$cpu" ]]; then pin=(taskset -c "$cpu"); fi
log="$build/fft_table.log"
filter='^((Avx|fftwMeasure)/([7-9]|1[0-9]|2[0-2])|fftwPatient/(9|1[0-3]))/(fwd|inv)/inplace$'
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"${pin[@]}" "$program" --benchmark_filter="$filter" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
sed -n '/^Every set agrees/p; /^CPU ns per transform/,$p' "$log"
echo "(full output: $log)"
