#!/usr/bin/env bash
# Runs one command inside a private X session: Xvfb on a display number it picks itself,
# xcompmgr as compositing manager and openbox as window manager. Everything it started
# is stopped when the command ends, fails or is killed.
#
#   xsession.sh [--screen WxHxD] [--size WxH] [--monitor [*]NAME:WxH+X+Y]...
#               [--no-compositor] [--no-wm] -- command [args...]
#
# --screen is the X screen's largest size; --size starts it smaller, so that a test can
# make it larger while programs run. Each --monitor splits the screen into RandR
# monitors, which Qt reports as screens; a leading * makes that one primary.
#
# The command sees DISPLAY and, when a compositing manager runs,
# VIDURARA_TEST_COMPMGR_PID (so that a test can stop it and start its own).
set -u
screen=1280x800x24
compositor=1
wm=1
size=
monitors=()
while [ $# -gt 0 ]; do
  case "$1" in
    --screen) screen=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --monitor) monitors+=("$2"); shift 2 ;;
    --no-compositor) compositor=0; shift ;;
    --no-wm) wm=0; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done

tmp=$(mktemp -d)
pids=()
cleanup() {
  [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
pids+=($!)
for _ in $(seq 200); do
  [ -s "$tmp/display" ] && break
  sleep 0.05
done
if [ ! -s "$tmp/display" ]; then
  echo "xsession: Xvfb did not start" >&2
  cat "$tmp/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$tmp/display")"
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
export QT_QPA_PLATFORM=xcb

if [ -n "$size" ]; then
  w=${size%x*} h=${size#*x}
  xrandr --newmode "$size" 0 "$w" 0 0 0 "$h" 0 0 0 &&
    xrandr --addmode screen "$size" && xrandr -s "$size" || {
    echo "xsession: cannot set the screen size $size" >&2
    exit 1
  }
fi
# The first monitor takes the X output, so that Qt does not also report the whole
# output as a screen of its own. Sizes in millimetres at 96 dpi.
output=screen
for m in ${monitors[@]+"${monitors[@]}"}; do
  name=${m%%:*} geometry=${m#*:}
  w=${geometry%%x*} rest=${geometry#*x}
  h=${rest%%+*} at=${rest#"$h"}
  xrandr --setmonitor "$name" "$w/$((w * 254 / 960))x$h/$((h * 254 / 960))$at" "$output" || {
    echo "xsession: cannot set the monitor $m" >&2
    exit 1
  }
  output=none
done

if [ "$wm" = 1 ]; then
  openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
  pids+=($!)
  # The window manager is ready once it has announced itself on the root window.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
fi
if [ "$compositor" = 1 ]; then
  xcompmgr >"$tmp/xcompmgr.log" 2>&1 &
  pids+=($!)
  export VIDURARA_TEST_COMPMGR_PID=$!
  # The compositing manager is ready once it owns the screen's _NET_WM_CM_S0 selection.
  if ! /usr/bin/python3 - <<'PY'; then
import sys, time
from Xlib import display
d = display.Display()
cm = d.intern_atom("_NET_WM_CM_S0")
deadline = time.monotonic() + 20
while d.get_selection_owner(cm) == 0:
    if time.monotonic() > deadline:
        sys.exit(1)
    time.sleep(0.02)
PY
    echo "xsession: the compositing manager did not start" >&2
    cat "$tmp/xcompmgr.log" >&2
    exit 1
  fi
fi

"$@" &
child=$!
pids+=($child)
wait "$child"
exit $?
