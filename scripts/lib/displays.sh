# A pool of Xvfb displays for the tests labelled x11. Sourced, not run.
#
# Tests that move the pointer or own a selection must not share a display, so
# each test gets a whole server: the pool folder holds one file per display,
# named by its number, and each test program locks one of them for its
# lifetime and sets DISPLAY from it (Tests/Support/PooledDisplay.h). CTest
# runs no more tests at a time than there are displays.
#
# zel_displays_start <count> [WxHxD]: starts <count> servers (1280x800x24
# unless given), each on a free display
# number the server picks itself (no race with other runs), all accepting one
# fresh cookie; exports XAUTHORITY and sets zel_display_pool to the pool
# folder. zel_displays_stop stops them; scripts/test calls it on every exit.

zel_display_dir=
zel_display_pids=()
zel_display_pool=

zel_displays_start() {
  local count=$1 geometry=${2:-1280x800x24} i number
  zel_display_dir=$(mktemp -d /tmp/zel-displays-XXXXXX)
  local cookie
  cookie=$(mcookie)
  # xauth says a file it is to create "does not exist": both start empty.
  (umask 077 && touch "$zel_display_dir/server" "$zel_display_dir/client")
  # The server accepts every cookie of its file, whatever display it names.
  xauth -q -f "$zel_display_dir/server" add :0 . "$cookie"
  mkdir "$zel_display_dir/pool"
  for ((i = 0; i < count; i++)); do
    mkfifo "$zel_display_dir/number$i"
    Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -auth "$zel_display_dir/server" \
      3>"$zel_display_dir/number$i" >"$zel_display_dir/xvfb$i.log" 2>&1 &
    zel_display_pids+=($!)
    # The server writes its number once it accepts connections.
    number=
    read -r -t 30 number <"$zel_display_dir/number$i" || true
    if ! [[ $number =~ ^[0-9]+$ ]]; then
      echo "Xvfb did not start:" >&2
      cat "$zel_display_dir/xvfb$i.log" >&2
      return 1
    fi
    xauth -q -f "$zel_display_dir/client" add ":$number" . "$cookie"
    touch "$zel_display_dir/pool/$number"
  done
  export XAUTHORITY="$zel_display_dir/client"
  zel_display_pool="$zel_display_dir/pool"
}

zel_displays_stop() {
  local pid
  for pid in "${zel_display_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${zel_display_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  zel_display_pids=()
  [ -z "$zel_display_dir" ] || rm -rf "$zel_display_dir"
  zel_display_dir=
  zel_display_pool=
}
