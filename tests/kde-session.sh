#!/usr/bin/env bash
# Runs one command inside a private KWin on Wayland, nested in a private Xvfb: its own
# session bus, a home of its own, and the KWin effect given installed into a plugin
# folder of its own and turned on as a person turns it on (kwriteconfig6 and KWin's
# reconfigure call). KWin paints its output into its window on the Xvfb display, and
# XTEST input on that display is KWin's seat: a test moves the pointer and types there,
# and reads KWin's pixels back from that display's root window. Everything it started
# is stopped when the command ends, fails or is killed.
#
#   kde-session.sh [--effect FILE] [--size WxH] [--scale SCALE] -- command [args...]
#
# FILE is the effect's plugin (vidurara.so). KWin's one monitor is WxH pixels (the
# Xvfb screen's size) at SCALE, set with kscreen-doctor. The command sees WAYLAND_DISPLAY, DISPLAY
# (KWin's XWayland), VIDURARA_KDE_HOST_DISPLAY (the Xvfb display KWin is shown on),
# VIDURARA_KDE_SIZE (WxH), VIDURARA_KDE_SCALE, DBUS_SESSION_BUS_ADDRESS, and
# XDG_CURRENT_DESKTOP=KDE with XDG_SESSION_TYPE=wayland, as in a Plasma session.
# Exits 77 where there is no KWin 6 to run.
set -u

if [ "${VIDURARA_KDE_SESSION_INNER:-}" != 1 ]; then
  effect=
  size=1280x800
  scale=1
  while [ $# -gt 0 ]; do
    case "$1" in
      --effect) effect=$2; shift 2 ;;
      --size) size=$2; shift 2 ;;
      --scale) scale=$2; shift 2 ;;
      --) shift; break ;;
      *) break ;;
    esac
  done
  kwin=$(command -v kwin_wayland) || {
    echo "kde-session: skipped: no kwin_wayland here"
    exit 77
  }
  case "$(kwin_wayland --version 2>/dev/null)" in
    "kwin "[6-9].*) ;;
    *)
      echo "kde-session: skipped: $(kwin_wayland --version 2>/dev/null) is not KWin 6"
      exit 77
      ;;
  esac

  if [ -n "$effect" ] && [ ! -f "$effect" ]; then
    echo "kde-session: skipped: the KWin effect is not built here ($effect)"
    exit 77
  fi

  tmp=$(mktemp -d)
  child=
  pids=()
  cleanup() {
    [ -n "$child" ] && kill -TERM -- "-$child" 2>/dev/null && wait "$child" 2>/dev/null
    [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$tmp"
  }
  trap cleanup EXIT
  trap 'exit 143' TERM INT HUP

  export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/run XDG_CONFIG_HOME=$tmp/home/.config \
    XDG_DATA_HOME=$tmp/home/.local/share XDG_CACHE_HOME=$tmp/home/.cache
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  plugins=$tmp/plugins
  mkdir -p "$plugins/kwin/effects/plugins"
  [ -n "$effect" ] && cp "$effect" "$plugins/kwin/effects/plugins/"
  # The binary carries a file capability that this sandbox refuses: a plain copy runs.
  cp "$kwin" "$tmp/kwin_wayland"

  # KWin draws into a window of this size on the Xvfb display.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$tmp/display" \
    2>"$tmp/xvfb.log" &
  pids+=($!)
  for _ in $(seq 200); do
    [ -s "$tmp/display" ] && break
    sleep 0.05
  done
  if [ ! -s "$tmp/display" ]; then
    echo "kde-session: Xvfb did not start" >&2
    cat "$tmp/xvfb.log" >&2
    exit 1
  fi
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
  VIDURARA_KDE_SESSION_INNER=1 VIDURARA_KDE_TMP=$tmp VIDURARA_KDE_SIZE=$size \
    VIDURARA_KDE_SCALE=$scale VIDURARA_KDE_HOST_DISPLAY=":$(head -n1 "$tmp/display")" \
    QT_PLUGIN_PATH=$plugins VIDURARA_KDE_EFFECT=${effect:+1} \
    setsid dbus-run-session -- "$0" "$@" 3>&2 4>&1 >"$tmp/bus.log" 2>&1 &
  child=$!
  wait "$child"
  rc=$?
  child=
  exit "$rc"
fi

# Inside the private session bus.
tmp=$VIDURARA_KDE_TMP
pids=()
cleanup() {
  [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

exec 1>&4 2>&3 3>&- 4>&-
fail() {
  echo "kde-session: $1" >&2
  [ -f "$tmp/kwin.log" ] && tail -n 40 "$tmp/kwin.log" >&2
  exit 1
}

# Turned on as a person does, before KWin starts: KWin loads what kwinrc enables.
if [ -n "$VIDURARA_KDE_EFFECT" ]; then
  kwriteconfig6 --file kwinrc --group Plugins --key viduraraEnabled true
fi
kwriteconfig6 --file kwinrc --group Compositing --key AnimationDurationFactor 0

socket=vidurara-kde-$$
w=${VIDURARA_KDE_SIZE%x*}
h=${VIDURARA_KDE_SIZE#*x}
# KWin tells the program it starts where its XWayland is: that program writes it down.
KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 "$tmp/kwin_wayland" --x11-display "$VIDURARA_KDE_HOST_DISPLAY" \
  --xwayland --width "$w" --height "$h" --socket "$socket" \
  --no-lockscreen "sh -c 'echo \"\$DISPLAY\" >$tmp/xwayland.new && mv $tmp/xwayland.new $tmp/xwayland'" \
  >"$tmp/kwin.log" 2>&1 &
kwin=$!
pids+=($kwin)

for _ in $(seq 600); do
  kill -0 "$kwin" 2>/dev/null || fail "kwin_wayland ended"
  [ -s "$tmp/xwayland" ] && break
  sleep 0.05
done
[ -s "$tmp/xwayland" ] || fail "KWin did not start its XWayland"
# The monitor's scale as a person sets it (System Settings uses the same protocol).
if [ "$VIDURARA_KDE_SCALE" != 1 ]; then
  WAYLAND_DISPLAY=$socket kscreen-doctor "output.X11-0.scale.$VIDURARA_KDE_SCALE" >/dev/null 2>&1 ||
    fail "kscreen-doctor could not set the scale"
  for _ in $(seq 200); do
    WAYLAND_DISPLAY=$socket kscreen-doctor -o 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' | grep -q "Scale: $VIDURARA_KDE_SCALE\$" && break
    sleep 0.05
  done
  # Plasma's start-up tells X11 programs, which scale themselves under KWin, the
  # resolution of the scale.
  dpi=$(awk -v s="$VIDURARA_KDE_SCALE" 'BEGIN { printf "%d", 96 * s }')
  echo "Xft.dpi: $dpi" | DISPLAY=$(cat "$tmp/xwayland") xrdb -merge ||
    fail "xrdb could not set Xft.dpi"
fi
if [ -n "$VIDURARA_KDE_EFFECT" ]; then
  for _ in $(seq 200); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.NameHasOwner string:org.vidurara.Vidurara.Shell 2>/dev/null |
      grep -q 'boolean true' && break
    sleep 0.05
  done
fi

export WAYLAND_DISPLAY=$socket DISPLAY=$(cat "$tmp/xwayland") VIDURARA_TEST_KWIN_PID=$kwin \
  XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland
"$@" &
child=$!
pids+=($child)
wait "$child"
rc=$?
[ "$rc" = 0 ] || tail -n 20 "$tmp/kwin.log" >&2
exit "$rc"
