#!/usr/bin/env bash
# One run of the DAW trial: a bundle, a JACK period, a kind of change.
#   run.sh BUNDLE PERIOD KIND OUT_DIR
# KIND: os (40 Oversampling changes 1X<->8X, 20 of them up), prog (20
# program switches Default <-> Subtle Glue), prog9 (10 switches program 9
# -> Default, each after a switch to 9), gain (a Gain lane falling and
# rising 12 dB across five Oversampling changes each way).
# Leaves OUT_DIR/KIND-PERIOD.{f32,cyc,xrun,log} and the Ardour session
# under OUT_DIR/sessions; analyse.py reads them.
set -euo pipefail
source "$(dirname "$0")/env.sh"

bundle=$1 period=$2 kind=$3 out=$4
mkdir -p "$out/sessions" "$TRIAL_WORK/bin" "$HOME/.vst3"
out=$(cd "$out" && pwd)
name=$kind-$period

for tool in trialrec trialsine; do
  [ "$TRIAL_WORK/bin/$tool" -nt "$TRIAL_DIR/$tool.c" ] ||
    gcc -O2 -Wall -Wextra -o "$TRIAL_WORK/bin/$tool" "$TRIAL_DIR/$tool.c" -ljack -lm
done
rm -rf "$HOME/.vst3/Varnelle.vst3"
cp -r "$bundle" "$HOME/.vst3/Varnelle.vst3"
# Ardour reads plug-ins from its scan cache, which it takes as stale when
# the module is newer to the second: give the copy a whole-second time
# and scan it anew.
find "$HOME/.vst3/Varnelle.vst3" -exec touch -h -d "@$(($(date +%s) - 60))" {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 pin /usr/lib/ardour7/ardour-vst3-scanner -f -q "$HOME/.vst3/Varnelle.vst3"

start_display
start_jack "$period"
trap 'stop_bg trialrec; stop_bg trialsine; stop_bg jackd' EXIT INT TERM
start_bg trialsine "$TRIAL_WORK/log/trialsine.log" "$TRIAL_WORK/bin/trialsine" 1000
wait_port trialsine:out

rm -rf "$out/sessions/$name" "$out/$name.log"
# Runs one phase of trial.lua in Ardour's Lua session host.
#   host PHASE [SETTING...]
host() {
  local phase=$1 script=$TRIAL_WORK/$name-$1.lua
  shift
  {
    echo "PHASE = '$phase'"
    echo "SESSION_DIR = '$out/sessions/$name'"
    echo "SESSION_NAME = '$name'"
    echo "LOG = '$out/$name.log'"
    printf '%s\n' "$@"
    cat "$TRIAL_DIR/trial.lua"
  } >"$script"
  timeout 300 taskset -c "$TRIAL_CORES" ardour7-lua "$script" >>"$out/$name.ardour.log" 2>&1 || {
    echo "ardour7-lua ($phase) failed; see $out/$name.ardour.log" >&2
    tail -5 "$out/$name.ardour.log" >&2
    exit 1
  }
}
host build
"$PY" "$TRIAL_DIR/lanes.py" "$out/sessions/$name/$name.ardour" "$kind"
settings=$(cd "$TRIAL_DIR" && "$PY" -c "
import schedule
print('PROGRAMS = {' + ', '.join('{%r, %r}' % p for p in schedule.programs('$kind')).replace(\"'\", '\"') + '}')
print('LENGTH = %r' % schedule.length('$kind'))")
start_bg trialrec "$out/$name.rec.log" "$TRIAL_WORK/bin/trialrec" "$out/$name" 600
wait_port trialrec:in_r
host play "$settings"
stop_bg trialrec
cp "$TRIAL_WORK/log/jackd-$period.log" "$out/$name.jackd.log"
echo "$name: $(grep -c . "$out/$name.xrun" || true) xruns"
