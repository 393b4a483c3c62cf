#!/usr/bin/env bash
# The whole trial for one bundle: every kind of change at the periods given.
#   all.sh BUNDLE OUT_DIR [PERIOD...] [-- KIND...]
# Periods default to 512 256 128, kinds to os prog prog9 gain. Each run is
# analysed into OUT_DIR/KIND-PERIOD.txt, and all of them into
# OUT_DIR/summary.txt. A run whose JACK server broke down under the host
# (the host's log says "JACK HALTED", and nothing was recorded) is run
# again, up to twice.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bundle=$1 out=$2
shift 2
periods=() kinds=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do periods+=("$1"); shift; done
[ "${1:-}" = -- ] && shift
kinds=("$@")
[ ${#periods[@]} -gt 0 ] || periods=(512 256 128)
[ ${#kinds[@]} -gt 0 ] || kinds=(os prog prog9 gain)
mkdir -p "$out"
for period in "${periods[@]}"; do
  for kind in "${kinds[@]}"; do
    for try in 1 2 3; do
      rm -f "$out/$kind-$period.ardour.log"
      "$here/run.sh" "$bundle" "$period" "$kind" "$out" || continue
      grep -q "JACK HALTED" "$out/$kind-$period.ardour.log" && {
        echo "$kind-$period: the JACK server broke down under the host (try $try)"
        continue
      }
      /usr/bin/python3 "$here/analyse.py" "$out/$kind-$period" "$kind" | tee "$out/$kind-$period.txt"
      break
    done
  done
done
cat "$out"/*.txt >"$out/summary.txt"
