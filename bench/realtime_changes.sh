#!/usr/bin/env bash
# Takes the change table of the real-time benchmark: for each change kind
# (every ordered Oversampling change among 1X, 2X, 4X and 8X, program
# switches that keep the oversampling, change it, or change the band count
# both ways, the routing change both ways, 32 <-> 64 bands, a change on each
# of 20 blocks, and the no-change control) at every block size and rate of
# bench/realtime_change_table.cpp, the longest callback in the 1.5 s after
# the change against the steady callback at the heavier setting and against
# the block's duration. Prints the table compactly; the benchmark's whole output
# (JSON) goes to a file beside it. About ten minutes on one core; run it
# after scripts/build.sh release bench_realtime. Two builds side by side,
# interleaved: bench/compare_bundles.sh.
#   bench/realtime_changes.sh [build dir] [CPU to pin to] [row filter]
#   (defaults: build/release, no pinning, every row; the filter is a regular
#   expression over the rows' names after "change/", e.g. 'os:1X>8X|none'
#   or '/block:512/rate:48000')
# Columns, thread CPU time unless marked: max/st and med/st, the worst and
# the median over the rounds of the window's longest callback over the
# steady one; max/blk and med/blk, the same over the block's duration;
# wall max/st and wall max/blk, the worst in wall time; ctl/st, the worst
# of the control windows that follow each change (no change, the setting
# reached) over their own steady callback: the noise floor beside each row;
# steady ms, the steady callback at the heavier setting. Then the same
# rows by block size and rate, each cell max/st / max/blk.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cpu=${2:-}
rows=${3:-}
program="$build/bench/bench_realtime"
if [[ ! -x "$program" ]]; then
  echo "no $program: build it first (scripts/build.sh release bench_realtime)" >&2
  exit 2
fi
pin=()
if [[ -n "$cpu" ]]; then pin=(taskset -c "$cpu"); fi
out="$build/realtime_changes.json"
filter='^change/'
if [[ -n "$rows" ]]; then filter="^change/.*($rows)"; fi
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"${pin[@]}" "$program" --benchmark_filter="$filter" --benchmark_format=json --benchmark_out="$out" \
  >/dev/null 2>"$build/realtime_changes.log" || { cat "$build/realtime_changes.log" >&2; exit 1; }
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$out" <<'PY'
import json, sys
try:
    runs = json.load(open(sys.argv[1]))["benchmarks"]
except (OSError, ValueError, KeyError):
    runs = []
if not runs:
    sys.exit("no row ran: check the row filter")
print(f"{'row':24} {'block':>5} {'rate':>5}  {'max/st':>7} {'med/st':>7} {'max/blk':>7} {'med/blk':>7}"
      f" {'wall max/st':>11} {'wall max/blk':>12} {'ctl/st':>6} {'steady ms':>9}")
for run in runs:
    parts = run["name"].split("/")
    row, block, rate = parts[1], parts[2].split(":")[1], parts[3].split(":")[1]
    head = f"{row:24} {block:>5} {int(rate) / 1000:5.1f}"
    if run.get("error_occurred"):
        print(f"{head}  skipped: {run.get('error_message', '')}")
        continue
    print(f"{head}  {run['max/steady']:7.2f} {run['med/steady']:7.2f} {run['max/block']:7.3f} {run['med/block']:7.3f}"
          f" {run['wall_max/steady']:11.2f} {run['wall_max/block']:12.3f} {run['ctl/steady']:6.2f}"
          f" {run['steady_ms']:9.3f}")
# The rows by block size and rate ("512@96.0": 512 samples at 96 kHz).
columns, rows, cells = [], [], {}
for run in runs:
    parts = run["name"].split("/")
    rate = int(parts[3].split(":")[1])
    column = parts[2].split(":")[1] + ("" if rate == 48000 else f"@{rate / 1000:.1f}")
    columns += [column] if column not in columns else []
    rows += [parts[1]] if parts[1] not in rows else []
    cells[parts[1], column] = ("skip" if run.get("error_occurred")
                               else f"{run['max/steady']:.1f}/{run['max/block']:.2f}")
print("\nmax/st / max/blk by block size (at 48 kHz unless named)")
print(f"{'':22}" + "".join(f"{c:>11}" for c in columns))
for row in rows:
    print(f"{row:22}" + "".join(f"{cells.get((row, c), ''):>11}" for c in columns))
PY
echo "(whole output: $out)"
