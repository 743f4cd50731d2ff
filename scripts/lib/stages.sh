# Stage timer for scripts/test. Sourced, not run.
#
# zel_stage <name> ends the stage before (if any) and starts <name>, printing
# one line with the time so far; zel_stages_report ends the last stage and
# prints each stage's wall seconds and CPU seconds (user + system of every
# program the stage ran and waited for).

zel_stage_names=()
zel_stage_wall=()
zel_stage_cpu=()
zel_stage_begin_wall=0
zel_stage_begin_cpu=0
zel_cpu_ms=0
zel_stage_times=$(mktemp)

# Sets zel_cpu_ms to the CPU milliseconds of the finished children of this
# shell. `times` must run in this shell: in a command substitution it would
# count the subshell's.
zel_children_cpu_ms() {
  times >"$zel_stage_times"
  local line total=0 part m s frac
  line=$(tail -n 1 "$zel_stage_times")
  for part in $line; do
    [[ $part =~ ^([0-9]+)m([0-9]+)\.([0-9]+)s$ ]] || continue
    m=${BASH_REMATCH[1]} s=${BASH_REMATCH[2]} frac=${BASH_REMATCH[3]}000
    total=$((total + (10#$m * 60 + 10#$s) * 1000 + 10#${frac:0:3}))
  done
  zel_cpu_ms=$total
}

zel_stage_end() {
  [ ${#zel_stage_names[@]} -gt 0 ] || return 0
  local last=$((${#zel_stage_names[@]} - 1))
  [ -z "${zel_stage_wall[$last]:-}" ] || return 0
  zel_children_cpu_ms
  zel_stage_wall[$last]=$((SECONDS - zel_stage_begin_wall))
  zel_stage_cpu[$last]=$(((zel_cpu_ms - zel_stage_begin_cpu + 500) / 1000))
}

zel_stage() {
  zel_stage_end
  zel_stage_names+=("$1")
  zel_stage_begin_wall=$SECONDS
  zel_children_cpu_ms
  zel_stage_begin_cpu=$zel_cpu_ms
  printf '== %s (%d:%02d so far)\n' "$1" $((SECONDS / 60)) $((SECONDS % 60))
}

zel_stages_report() {
  zel_stage_end
  local i wall=0 cpu=0
  printf '%-28s %8s %8s\n' stage "wall s" "CPU s"
  for i in "${!zel_stage_names[@]}"; do
    printf '%-28s %8d %8d\n' "${zel_stage_names[$i]}" "${zel_stage_wall[$i]}" "${zel_stage_cpu[$i]}"
    wall=$((wall + zel_stage_wall[i]))
    cpu=$((cpu + zel_stage_cpu[i]))
  done
  printf '%-28s %8d %8d\n' total "$wall" "$cpu"
  rm -f "$zel_stage_times"
}
