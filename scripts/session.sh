# Sourced by run.sh and test.sh: a virtual display and a session bus when the machine has none.
# Everything started here is stopped when the calling script exits.

zc_pids=()
zc_cleanup() {
  for pid in "${zc_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap zc_cleanup EXIT

zc_start_display() {
  if [ -n "${DISPLAY:-}" ]; then return; fi
  local n=77
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
  zc_pids+=($!)
  export DISPLAY=":$n"
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
  # A window manager and a tray host, so the window and the tray icon behave as on a desktop.
  openbox >/dev/null 2>&1 &
  zc_pids+=($!)
  trayer --edge top --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 &
  zc_pids+=($!)
}

zc_start_bus() {
  if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then return; fi
  local out
  out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
  zc_pids+=("$(echo "$out" | sed -n 2p)")
}

# The browser view's sandbox cannot run as root; users keep it.
zc_sandbox_env() {
  if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
}
