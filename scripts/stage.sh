# Sourced by the scripts: runs one stage and prints its wall time and its
# CPU time (user + system time of every process it ran), so that a stage
# that grows slower shows in the log, and CPU time shows it apart from how
# busy the machine was.
#   stage NAME COMMAND [ARGUMENT...]
# The stage's exit status is the command's. When STAGE_LOG names a file,
# each stage also appends "NAME<TAB>WALL<TAB>CPU" to it (stage_totals).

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
      -v status="$status" -v load="$(cut -d' ' -f1 /proc/loadavg)" -v logfile="${STAGE_LOG:-}" 'BEGIN {
    printf "== %s: %.0f s wall, %.0f s CPU (load %s)%s\n", name, w1 - w0, c1 - c0, load,
           status == 0 ? "" : ", FAILED"
    if (logfile != "")
      printf "%s\t%.1f\t%.1f\n", name, w1 - w0, c1 - c0 >> logfile
  }'
  return "$status"
}

# One line per flavour (the first word of its stages' names: "asan build"
# and "asan tests" are asan's) with its stages' wall and CPU seconds added
# up, then the whole run's. A flavour's tests overlap the next flavour's
# build, so the flavours' wall times add up to more than the run's.
#   stage_totals LOG RUN_WALL_SECONDS
stage_totals() {
  awk -F'\t' -v run="$2" '
    { split($1, words, " "); f = words[1]
      if (!(f in wall)) order[n++] = f
      wall[f] += $2; cpu[f] += $3; total += $3 }
    END {
      for (i = 0; i < n; i++)
        printf "== total %s: %.0f s wall, %.0f s CPU\n", order[i], wall[order[i]], cpu[order[i]]
      printf "== total run: %.0f s wall, %.0f s CPU\n", run, total
    }' "$1"
}
