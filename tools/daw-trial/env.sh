# Sourced by the trial's scripts: where the trial runs and how its
# background programs are started and stopped. Everything runs on the
# cores in TRIAL_CORES, with a home, an X display and a JACK server of its
# own, so that it meets no other work's settings.

TRIAL_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
TRIAL_WORK=${TRIAL_WORK:-/tmp/daw-trial}
TRIAL_CORES=${TRIAL_CORES:-10-14}
TRIAL_DISPLAY=${TRIAL_DISPLAY:-:113}
PY=${PY:-/usr/bin/python3}

export HOME=$TRIAL_WORK/home
export DISPLAY=$TRIAL_DISPLAY
export JACK_DEFAULT_SERVER=${JACK_DEFAULT_SERVER:-dawtrial}
export JACK_NO_AUDIO_RESERVATION=1
export QT_QPA_PLATFORM=xcb
export VST3_PATH=$HOME/.vst3

pin() { taskset -c "$TRIAL_CORES" "$@"; }

# Starts a program in the background with its output in LOG; its pid
# goes to TRIAL_WORK/pids/NAME.
#   start_bg NAME LOG COMMAND [ARGUMENT...]
start_bg() {
  local name=$1 log=$2
  shift 2
  mkdir -p "$TRIAL_WORK/pids"
  taskset -c "$TRIAL_CORES" "$@" >"$log" 2>&1 &
  echo $! >"$TRIAL_WORK/pids/$name"
}

# Stops the program start_bg started as NAME, by its pid.
stop_bg() {
  local file=$TRIAL_WORK/pids/$1
  [ -f "$file" ] || return 0
  local pid
  pid=$(cat "$file")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$file"
}

# The X display with a window manager, once per trial.
start_display() {
  mkdir -p "$HOME" "$TRIAL_WORK/log"
  if ! xdpyinfo >/dev/null 2>&1; then
    start_bg xvfb "$TRIAL_WORK/log/xvfb.log" Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    start_bg openbox "$TRIAL_WORK/log/openbox.log" openbox
    sleep 0.5
  fi
}

# The JACK server with the dummy driver at 48 kHz and the given period.
#   start_jack PERIOD
start_jack() {
  if pin timeout 2 jack_lsp >/dev/null 2>&1; then
    echo "a JACK server $JACK_DEFAULT_SERVER already runs" >&2
    return 1
  fi
  start_bg jackd "$TRIAL_WORK/log/jackd-$1.log" \
    jackd -n "$JACK_DEFAULT_SERVER" -R -P 70 -t 5000 -d dummy -r 48000 -p "$1" -C 2 -P 2
  wait_port system:playback_1
}

# Waits (up to 10 s) for a JACK port to be there.
wait_port() {
  for _ in $(seq 100); do
    pin jack_lsp 2>/dev/null | grep -qx "$1" && return 0
    sleep 0.1
  done
  echo "no JACK port $1" >&2
  return 1
}

stop_all() {
  stop_bg qtractor
  stop_bg jackd
  stop_bg openbox
  stop_bg xvfb
}
