# Stage timer and lanes for scripts/test. Sourced, not run.
#
# zel_stage <name> ends the calling shell's stage before (if any) and starts
# <name>, printing one line with the time so far; zel_stage_end ends it.
# A stage's CPU seconds are the user + system time of every program it ran
# and waited for, so stages may run side by side in lanes: zel_lane runs a
# command in the background (its own process group, its output kept in a
# file), zel_lanes_wait waits for all of them and prints their output.
# zel_test_set runs one test set as a stage of a lane: a failed set does not
# end its lane, so every later set still runs, and the lane fails at its end
# naming the sets that failed.
# zel_stages_report prints each stage's start, wall and CPU seconds and, for
# a test set, whether it passed; then the run's wall time and the stages' CPU
# in all.

zel_stage_dir=$(mktemp -d /tmp/zel-stages-XXXXXX)
zel_stage_name=
zel_stage_begin_wall=0
zel_stage_begin_cpu=0
zel_cpu_ms=0
zel_lane_pids=()
zel_lane_names=()
# In a lane: its number, and the test sets of it that failed.
zel_lane_index=
zel_failed_sets=()
# Stage lines reach the terminal from the lanes too.
exec {zel_console}>&1

# Sets zel_cpu_ms to the CPU milliseconds of the finished children of this
# shell. `times` must run in this shell: in a command substitution it would
# count the subshell's. A lane is a shell of its own, counting its own.
zel_children_cpu_ms() {
  local file="$zel_stage_dir/times.$BASHPID"
  times >"$file"
  local line total=0 part m s frac
  line=$(tail -n 1 "$file")
  for part in $line; do
    [[ $part =~ ^([0-9]+)m([0-9]+)\.([0-9]+)s$ ]] || continue
    m=${BASH_REMATCH[1]} s=${BASH_REMATCH[2]} frac=${BASH_REMATCH[3]}000
    total=$((total + (10#$m * 60 + 10#$s) * 1000 + 10#${frac:0:3}))
  done
  zel_cpu_ms=$total
}

zel_clock() {
  printf '%d:%02d' $((SECONDS / 60)) $((SECONDS % 60))
}

# zel_stage_end [passed|failed]: ends the stage; a test set gives its result.
zel_stage_end() {
  [ -n "$zel_stage_name" ] || return 0
  local result=${1:-}
  zel_children_cpu_ms
  local wall=$((SECONDS - zel_stage_begin_wall))
  local cpu=$(((zel_cpu_ms - zel_stage_begin_cpu + 500) / 1000))
  printf '%d\t%d\t%d\t%s\t%s\n' "$zel_stage_begin_wall" "$wall" "$cpu" "$zel_stage_name" "$result" \
    >>"$zel_stage_dir/stages"
  # Side by side, a stage's end is not the next one's start.
  if [ ${#zel_lane_pids[@]} -gt 0 ] || [ "$BASHPID" != "$$" ]; then
    printf '== %s %s in %d s, %d CPU s (%s so far)\n' "$zel_stage_name" "${result:-done}" "$wall" "$cpu" \
      "$(zel_clock)" >&"$zel_console"
  fi
  zel_stage_name=
}

# zel_test_set <stage> <command...>: runs the command as a stage; a failure is
# recorded (zel_failed_sets) rather than ending the lane.
zel_test_set() {
  local name=$1 status=0
  shift
  zel_stage "$name"
  # Run and waited for apart, so that errexit still holds inside (it does not
  # in a command whose status is tested).
  "$@" &
  wait "$!" || status=$?
  if [ "$status" -eq 0 ]; then
    zel_stage_end passed
  else
    zel_stage_end failed
    zel_failed_sets+=("$name")
  fi
}

# zel_test_sets_result: at a lane's end, fails when one of its sets failed,
# leaving their names for zel_lanes_wait.
zel_test_sets_result() {
  [ ${#zel_failed_sets[@]} -gt 0 ] || return 0
  printf '%s\n' "${zel_failed_sets[@]}" >"$zel_stage_dir/lane-$zel_lane_index.failed"
  return 1
}

zel_stage() {
  zel_stage_end
  zel_stage_name=$1
  zel_stage_begin_wall=$SECONDS
  zel_children_cpu_ms
  zel_stage_begin_cpu=$zel_cpu_ms
  printf '== %s (%s so far)\n' "$1" "$(zel_clock)" >&"$zel_console"
}

# zel_lane <name> <command...>: runs the command in a subshell in the
# background, in a process group of its own (so that it can be stopped whole),
# its output in a file until zel_lanes_wait prints it.
zel_lane() {
  local name=$1
  shift
  set -m
  (
    zel_lane_index=${#zel_lane_pids[@]}
    # A failed stage ends too, so the report shows how long it ran.
    trap 'zel_stage_end' EXIT
    trap 'exit 143' TERM
    trap 'exit 130' INT
    "$@"
  ) >"$zel_stage_dir/lane-${#zel_lane_pids[@]}.log" 2>&1 &
  zel_lane_pids+=($!)
  set +m
  zel_lane_names+=("$name")
}

# zel_lanes_wait: waits for every lane; prints each one's output as it ends,
# in the order they were started; fails if any lane failed.
zel_lanes_wait() {
  local i status failed=0
  for i in "${!zel_lane_pids[@]}"; do
    status=0
    wait "${zel_lane_pids[$i]}" || status=$?
    echo "== output of ${zel_lane_names[$i]}"
    cat "$zel_stage_dir/lane-$i.log"
    if [ -f "$zel_stage_dir/lane-$i.failed" ]; then
      echo "failed in ${zel_lane_names[$i]}: $(paste -sd, "$zel_stage_dir/lane-$i.failed" | sed 's/,/, /g')"
      failed=1
    elif [ "$status" -ne 0 ]; then
      echo "${zel_lane_names[$i]} failed (exit $status)"
      failed=1
    fi
  done
  zel_lane_pids=()
  zel_lane_names=()
  return "$failed"
}

# zel_lanes_stop: stops the lanes still running (their whole process groups)
# and waits for them; for the exit trap.
zel_lanes_stop() {
  local pid
  for pid in "${zel_lane_pids[@]}"; do
    kill -TERM -- "-$pid" 2>/dev/null || true
  done
  for pid in "${zel_lane_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  zel_lane_pids=()
}

zel_stages_report() {
  zel_stage_end
  local start wall cpu name result total_cpu=0
  printf '%-28s %6s %8s %8s  %s\n' stage start "wall s" "CPU s" result
  while IFS=$'\t' read -r start wall cpu name result; do
    printf '%-28s %3d:%02d %8d %8d  %s\n' "$name" $((start / 60)) $((start % 60)) "$wall" "$cpu" "$result"
    total_cpu=$((total_cpu + cpu))
  done < <(sort -n -s -k1,1 "$zel_stage_dir/stages")
  printf '%-28s %6s %8d %8d\n' total "" "$SECONDS" "$total_cpu"
}

# zel_stages_cleanup: stops the lanes and removes the timer's files; for the
# exit trap.
zel_stages_cleanup() {
  zel_lanes_stop
  rm -rf "$zel_stage_dir"
}
