# Sourced by the scripts: runs one stage and prints its wall time and its
# CPU time (user + system time of every process it ran), so that a stage
# that grows slower shows in the log, and CPU time shows it apart from how
# busy the machine was.
#   stage NAME COMMAND [ARGUMENT...]
# The stage's exit status is the command's.

# CPU seconds used so far by the finished children of the shell PID.
stage_cpu_seconds() {
  awk -v tick="$(getconf CLK_TCK)" '{ printf "%.1f", ($16 + $17) / tick }' "/proc/$1/stat"
}

stage() {
  local name=$1
  shift
  local wall0=$EPOCHREALTIME shell=$BASHPID cpu0 status=0
  cpu0=$(stage_cpu_seconds "$shell")
  echo "== $name"
  "$@" || status=$?
  awk -v name="$name" -v w0="$wall0" -v w1="$EPOCHREALTIME" -v c0="$cpu0" -v c1="$(stage_cpu_seconds "$shell")" \
      -v status="$status" -v load="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
    printf "== %s: %.0f s wall, %.0f s CPU (load %s)%s\n", name, w1 - w0, c1 - c0, load,
           status == 0 ? "" : ", FAILED"
  }'
  return "$status"
}
