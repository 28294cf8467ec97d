# Shared by the window benchmarks (sourced, not run): a private Xvfb display on
# the server's cores and a home of the run's own. Needs bench/common.sh.
# window_bench_begin sets up $work and the display and ends both on exit.

window_display_start() {
  command -v Xvfb >/dev/null || { echo "Xvfb is needed: scripts/install-deps.sh" >&2; return 2; }
  # A display of its own, named by Xvfb itself; on cores of its own, as the
  # window waits for its answers.
  local launch=(taskset -c "$bench_server_cpus" Xvfb)
  command -v taskset >/dev/null || launch=(Xvfb)
  exec 5>"$work/display"
  "${launch[@]}" -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  local _
  for _ in $(seq 1 200); do
    [ -s "$work/display" ] && break
    sleep 0.02
  done
  [ -s "$work/display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; return 2; }
  export DISPLAY=":$(head -n 1 "$work/display")"
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
  # The window's settings and any stick it finds stay in this run's folders.
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
}

window_display_stop() {
  if [ -n "${xvfb:-}" ]; then
    kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    xvfb=""
  fi
  return 0
}

# A run's folder ($work), its display, the traps that end both, and the first
# lines of the report.
window_bench_begin() {
  work=$(mktemp -d)
  xvfb=""
  trap 'window_display_stop; rm -rf "$work"' EXIT
  trap 'exit 130' INT TERM
  window_display_start || exit 2
  echo "display: Xvfb $DISPLAY"
  bench_say_load
}
