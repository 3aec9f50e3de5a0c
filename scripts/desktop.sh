#!/usr/bin/env bash
# A virtual desktop for running and testing the program without a screen:
# an X server (Xvfb) with a system tray host (trayer).
#   scripts/desktop.sh start :N        start both on display :N (waits until ready)
#   scripts/desktop.sh start :N --wm   also a window manager (openbox) and a
#                                      compositor (xcompmgr), so that moving,
#                                      stay-on-top and opacity work for real
#   scripts/desktop.sh stop :N         stop whatever was started on :N
#   scripts/desktop.sh stop-tray :N      stop the tray host alone
#   scripts/desktop.sh restart-tray :N   stop the tray host and start a new one
set -euo pipefail
cmd=${1:?start or stop}
display=${2:?display, like :91}
variant=${3:-}
num=${display#:}
state=${QUELLIX_DESKTOP_STATE:-/tmp/quellix-desktop-$num}

case $variant in
'' | --wm) ;;
*) echo "unknown variant $variant (only --wm)" >&2; exit 2 ;;
esac

# The system's python3 (where the Debian package python3-xlib lives), not one
# that a version manager puts first on the PATH.
system_python=/usr/bin/python3
[ -x $system_python ] || system_python=python3
# Whether the X11 selection $1 has an owner (how a window manager and a
# compositor announce themselves).
selection_owned() {
  DISPLAY=$display $system_python -c '
import sys
from Xlib import X, display
d = display.Display()
sys.exit(0 if d.get_selection_owner(d.intern_atom(sys.argv[1])) != X.NONE else 1)
' "$1" 2>/dev/null
}

# Starts "$@" in the background as $name and waits until check_$name passes.
start_and_wait() {
  local name=$1
  shift
  "$@" >"$state/$name.log" 2>&1 &
  echo $! >"$state/$name.pid"
  for _ in $(seq 100); do
    "check_$name" && return 0
    kill -0 "$(cat "$state/$name.pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "$name did not start on $display" >&2
  cat "$state/$name.log" >&2
  exit 1
}
check_wm() { selection_owned WM_S0; }
check_compositor() { selection_owned _NET_WM_CM_S0; }

stop() {
  for f in compositor wm trayer xvfb; do
    if [ -f "$state/$f.pid" ]; then
      kill "$(cat "$state/$f.pid")" 2>/dev/null || true
      rm -f "$state/$f.pid"
    fi
  done
}

stop_tray() {
  if [ -f "$state/trayer.pid" ]; then
    pid=$(cat "$state/trayer.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    rm -f "$state/trayer.pid"
  fi
  # Until the old panel has gone, a new one could not be told from it.
  for _ in $(seq 100); do
    DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q '"panel"' || break
    sleep 0.05
  done
}

start_tray() {
  # The tray host: a panel across the top-left corner that embeds tray icons,
  # 18 pixels high: it gives each icon a 16 x 16 window, so the tests see the
  # icons at the side of their bitmaps (the real panels' tests see the others).
  for _attempt in 1 2 3; do
    DISPLAY=$display trayer --edge top --align left --widthtype pixel --width 200 \
      --heighttype pixel --height 18 --transparent false --tint 0x404040 --SetDockType false \
      >"$state/trayer.log" 2>&1 &
    echo $! >"$state/trayer.pid"
    for _ in $(seq 100); do
      if DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q '"panel"'; then
        return 0
      fi
      kill -0 "$(cat "$state/trayer.pid")" 2>/dev/null || break
      sleep 0.1
    done
  done
  echo "trayer did not start" >&2
  cat "$state/trayer.log" >&2
  exit 1
}

case $cmd in
start)
  stop
  mkdir -p "$state"
  # A server left over from an earlier run on this display goes first.
  if [ -e "/tmp/.X$num-lock" ]; then
    kill "$(tr -d ' ' < "/tmp/.X$num-lock" 2>/dev/null)" 2>/dev/null || true
    rm -f "/tmp/.X$num-lock" "/tmp/.X11-unix/X$num"
    sleep 0.2
  fi
  # -noreset: no server reset when the last client leaves, which would refuse
  # the next client for as long as the reset takes.
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp -noreset >"$state/xvfb.log" 2>&1 &
  echo $! >"$state/xvfb.pid"
  for _ in $(seq 100); do
    DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  DISPLAY=$display xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $display" >&2; cat "$state/xvfb.log" >&2; exit 1; }
  start_tray
  if [ "$variant" = --wm ]; then
    # openbox owns WM_S0 once it manages the screen. xcompmgr composites with
    # XRender, which Xvfb offers; it owns _NET_WM_CM_S0 once it runs.
    start_and_wait wm env DISPLAY="$display" openbox --sm-disable
    start_and_wait compositor env DISPLAY="$display" xcompmgr -n
  fi
  ;;
stop)
  stop
  ;;
stop-tray)
  stop_tray
  ;;
restart-tray)
  stop_tray
  start_tray
  ;;
*)
  echo "usage: $0 start :N [--wm] | stop :N | stop-tray :N | restart-tray :N" >&2
  exit 2
  ;;
esac
