#!/usr/bin/env bash
# Compares two builds' bundles on the bundle benchmarks (the change table of
# bench/realtime_change_table.cpp and the rest of bench_realtime,
# bench/realtime.cpp; the instance cost of bench/instance_cost.cpp): the
# same benchmark programs, the after build's, load the before build's bundle
# and the after build's in turn (VARNELLE_BUNDLE), pinned to one core and
# interleaved round by round, before, after, before, after ..., so that
# both meet the machine as it is at about the same time. The rows of one
# block size and rate run in one process (they share its instance), every
# other row in a process of its own. Prints each row's figures from both
# builds side by side; the benchmarks' whole output (JSON, one file per
# process) and their messages go to a folder of the run's own under
# AFTER/compare_bundles/.
#   bench/compare_bundles.sh BEFORE [AFTER] [CPU] [FILTER] [ROUNDS]
#   BEFORE, AFTER: release build folders holding Varnelle.vst3 (AFTER,
#   default build/release, also holds the benchmark programs: scripts/build.sh
#   release bench_realtime bench_instance_cost there; in BEFORE the bundle
#   alone: scripts/build.sh release varnelle_vst3)
#   CPU: the core to pin to (default: the last one this script may use)
#   FILTER: a regular expression over the benchmark names (default
#   '^change/', the whole change table), e.g.
#   '^change/(none|os:1X>8X)/block:512/rate:48000' or '^instance/'
#   ROUNDS: how many times each side runs each row (default 2)
# The whole change table takes about eight minutes a side a round on one
# core (about 35 minutes at the default two rounds), the instance cost about
# half a minute a side a round, the steady callback at each mode
# ('^realtime/mode:[1-4]/bands:32/instances:1') about 25 s.
#
# Change table columns (thread CPU time, as in bench/realtime_changes.sh):
# max/st, the window's longest callback over the steady one, worst over
# all rounds; med/st, the median of the rounds' medians; max/blk and
# med/blk, the same over the block's duration; ctl/st, the worst control
# window (no change) over its steady callback, the noise floor; steady ms,
# the steady callback at the heavier setting (median). Each as before > after.
# The target column judges the after build's med/st (and max/st) against the
# limits the change table is held to at 48 kHz: Oversampling changes x2.5 at
# 512 samples and x4 at 64, those to 8X also 0.7 of the block at 512; program
# switches and band-count changes x3 at 512 and x5 at 64. Other rows: every
# counter, before > after (medians over the rounds).
set -euo pipefail
if [[ $# -lt 1 ]]; then
  sed -n '13,26p' "$0" >&2
  exit 2
fi
# The build folders as the caller names them; the default after build is the
# repository's.
before=$(realpath -- "$1")
after=$(realpath -- "${2:-$(dirname "$0")/../build/release}")
cpu=${3:-$(taskset -cp $$ | sed 's/.*: //; s/.*[,-]//')}
filter=${4:-^change/}
rounds=${5:-2}
for side in "$before" "$after"; do
  if [[ ! -d "$side/Varnelle.vst3" ]]; then
    echo "no bundle in $side: build it first (scripts/build.sh release varnelle_vst3)" >&2
    exit 2
  fi
done
programs=()
for name in bench_realtime bench_instance_cost; do
  program="$after/bench/$name"
  if [[ ! -x "$program" ]]; then
    echo "no $program: build it first (scripts/build.sh release bench_realtime bench_instance_cost)" >&2
    exit 2
  fi
  programs+=("$program")
done
out="$after/compare_bundles/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$out"
log="$out/messages.log"
: >"$log"

# The rows each program has under the filter, grouped: "PROGRAM<TAB>GROUP<TAB>ROW".
for program in "${programs[@]}"; do
  { "$program" --benchmark_list_tests --benchmark_filter="$filter" 2>>"$log" || true; } | sed 's|/iterations:[0-9]*$||' |
    while read -r row; do
      group=$row
      if [[ $row == change/* ]]; then group=${row#change/*/}; fi
      printf '%s\t%s\t%s\n' "$program" "$group" "$row"
    done
done >"$out/rows.txt"
if [[ ! -s "$out/rows.txt" ]]; then
  echo "no benchmark matches $filter" >&2
  exit 2
fi
groups=$(cut -f1,2 "$out/rows.txt" | awk '!seen[$0]++')
echo "before: $before/Varnelle.vst3"
echo "after:  $after/Varnelle.vst3"
echo "$(wc -l <"$out/rows.txt") rows in $(echo "$groups" | wc -l) processes a side, $rounds rounds, on CPU $cpu;" \
  "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
start=$SECONDS
n=0
for round in $(seq 1 "$rounds"); do
  while IFS=$'\t' read -r program group; do
    n=$((n + 1))
    # The group's rows by their whole names, the regular expression's
    # special characters escaped.
    names=$(awk -F'\t' -v p="$program" -v g="$group" '$1 == p && $2 == g { print $3 }' "$out/rows.txt" |
      sed 's/[][\.*^$()+?{}|]/\\&/g' | paste -sd'|')
    line="round $round/$rounds, $group:"
    for side in before after; do
      bundle=$before/Varnelle.vst3
      if [[ $side == after ]]; then bundle=$after/Varnelle.vst3; fi
      t0=$SECONDS
      echo "== $side, round $round, $group" >>"$log"
      VARNELLE_BUNDLE=$bundle taskset -c "$cpu" "$program" --benchmark_filter="^($names)(/|\$)" \
        --benchmark_format=json --benchmark_out="$out/$side-$round-$n.json" >/dev/null 2>>"$log" ||
        { echo "$side failed in $group (see $log):" >&2; tail -5 "$log" >&2; exit 1; }
      line+=" $side $((SECONDS - t0)) s"
    done
    echo "$line"
  done <<<"$groups"
done
echo "took $((SECONDS - start)) s; load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$out" <<'PY'
import glob, json, os, statistics, sys
out = sys.argv[1]
runs = {}  # name -> side -> [run]
order = []
for side in ("before", "after"):
    for path in sorted(glob.glob(os.path.join(out, side + "-*.json")),
                       key=lambda p: [int(x) for x in os.path.basename(p)[:-5].split("-")[1:]]):
        for run in json.load(open(path)).get("benchmarks", []):
            name = run["name"].removesuffix("/iterations:1")
            if name not in runs:
                order.append(name)
            runs.setdefault(name, {}).setdefault(side, []).append(run)

def failed(rs):
    return next((r.get("error_message", "failed") for r in rs if r.get("error_occurred")), None)

def combine(rs, key):
    values = [r[key] for r in rs if key in r]
    if not values:
        return None
    return max(values) if key.startswith(("max/", "ctl/")) else statistics.median(values)

def limits(row, block, rate):
    """(steady limit, block limit) for the after build, or None."""
    if rate != 48000:
        return None
    kind = row.split(":")[0]
    if row.startswith("os:") and row != "os:every-block":
        if block == 512:
            return (2.5, 0.7 if row.endswith(">8X") else None)
        if block == 64:
            return (4.0, None)
    if kind in ("program", "bands"):
        if block == 512:
            return (3.0, None)
        if block == 64:
            return (5.0, None)
    return None

def verdict(lim, a):
    steady, block = lim
    text = f"x{steady:g}" + (f", {block:g} blk" if block else "")
    med_ok = a["med/steady"] <= steady and (block is None or a["med/block"] <= block)
    max_ok = a["max/steady"] <= steady and (block is None or a["max/block"] <= block)
    return text + (": ok" if med_ok and max_ok else ": med ok, max over" if med_ok else ": OVER")

columns = [("max/st", "max/steady", ".2f"), ("med/st", "med/steady", ".2f"), ("max/blk", "max/block", ".3f"),
           ("med/blk", "med/block", ".3f"), ("ctl/st", "ctl/steady", ".2f"), ("steady ms", "steady_ms", ".3f")]
change = [n for n in order if n.startswith("change/")]
if change:
    print(f"\n{'row':20} {'block':>5} {'rate':>5} " + " ".join(f"{h:>15}" for h, _, _ in columns) + "  target (after)")
    for name in change:
        _, row, block, rate = name.split("/")
        block, rate = int(block.split(":")[1]), int(rate.split(":")[1])
        head = f"{row:20} {block:>5} {rate / 1000:5.1f}"
        sides = runs[name]
        bad = [f"{s}: {failed(sides.get(s, []))}" for s in ("before", "after") if failed(sides.get(s, []))]
        if bad or len(sides) < 2:
            print(f"{head}  skipped: {'; '.join(bad) or 'one side has no figures'}")
            continue
        b = {key: combine(sides["before"], key) for _, key, _ in columns}
        a = {key: combine(sides["after"], key) for _, key, _ in columns}
        cells = " ".join(f"{format(b[key], f):>7}>{format(a[key], f):<7}" for _, key, f in columns)
        lim = limits(row, block, rate)
        print(f"{head} {cells}  {verdict(lim, a) if lim else ''}")
other = [n for n in order if not n.startswith("change/")]
for name in other:
    sides = runs[name]
    bad = [f"{s}: {failed(sides.get(s, []))}" for s in ("before", "after") if failed(sides.get(s, []))]
    print(f"\n{name}" + (f"  skipped: {'; '.join(bad)}" if bad else ""))
    if bad or len(sides) < 2:
        continue
    skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
            "real_time", "cpu_time", "time_unit", "family_index", "per_family_instance_index", "label"}
    keys = [k for k, v in sides["after"][0].items() if k not in skip and isinstance(v, (int, float))]
    for key in keys:
        bv, av = combine(sides["before"], key), combine(sides["after"], key)
        if bv is None or av is None:
            continue
        ratio = f"  x{av / bv:.2f}" if bv else ""
        print(f"  {key:24} {bv:12.3f} > {av:<12.3f}{ratio}")
print(f"\n(before > after; whole output: {out})")
PY
