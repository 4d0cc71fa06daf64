#!/usr/bin/env bash
# Runs one command inside a private KWin on Wayland, nested in a private Xvfb: its own
# session bus, a home of its own, and the KWin effect given installed into a plugin
# folder of its own and turned on as a person turns it on (kwriteconfig6 and KWin's
# reconfigure call). KWin paints each of its outputs into a window of its own on the
# Xvfb display, and XTEST input on that display is KWin's seat: a test moves the pointer
# and types there, and reads KWin's pixels back from that display's root window.
# Everything it started is stopped when the command ends, fails or is killed.
#
#   kde-session.sh [--effect FILE] [--output WxH[@SCALE]]... -- command [args...]
#
# FILE is the effect's plugin (vidurara.so). Each --output adds a monitor of WxH pixels
# at the whole SCALE (1 without; one of 1280x800 without any), left to right in KWin's layout,
# its scale and place set with kscreen-doctor as a person sets them. Their windows lie
# left to right on the Xvfb screen too, so that a monitor's pixels are the same pixels
# on the Xvfb display. KWin maps the pointer on a nested output at a scale other than 1
# right only where that output's corner is KWin's origin: such an output comes first.
# The command sees WAYLAND_DISPLAY, DISPLAY (KWin's XWayland), VIDURARA_KDE_HOST_DISPLAY
# (the Xvfb display KWin is shown on), VIDURARA_KDE_OUTPUTS (each output as
# "NAME:WxH+X+Y@SCALE:WINDOW", its window on the Xvfb display), VIDURARA_KDE_SIZE (the Xvfb
# screen, WxH), DBUS_SESSION_BUS_ADDRESS, and XDG_CURRENT_DESKTOP=KDE with
# XDG_SESSION_TYPE=wayland, as in a Plasma session. Exits 77 where there is no KWin 6 to
# run.
set -u

if [ "${VIDURARA_KDE_SESSION_INNER:-}" != 1 ]; then
  effect=
  outputs=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --effect) effect=$2; shift 2 ;;
      --output) outputs+=("$2"); shift 2 ;;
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

  # The outputs' windows side by side on the Xvfb screen.
  [ ${#outputs[@]} -gt 0 ] || outputs=(1280x800)
  width=0
  height=0
  for o in "${outputs[@]}"; do
    if ! [[ $o =~ ^[1-9][0-9]*x[1-9][0-9]*(@[1-9])?$ ]]; then
      echo "kde-session: an output is WxH or WxH@SCALE, not $o" >&2
      exit 2
    fi
    o=${o%@*}
    width=$((width + ${o%x*}))
    [ "${o#*x}" -gt "$height" ] && height=${o#*x}
  done
  size=${width}x${height}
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
    VIDURARA_KDE_OUTPUTS="${outputs[*]}" VIDURARA_KDE_HOST_DISPLAY=":$(head -n1 "$tmp/display")" \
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
# KWin holds the pointer at the edge between two monitors until it is pushed on; XTEST
# moves here jump, and are taken where they go.
kwriteconfig6 --file kwinrc --group EdgeBarrier --key EdgeBarrier 0
kwriteconfig6 --file kwinrc --group EdgeBarrier --key CornerBarrier false

socket=vidurara-kde-$$
read -r -a outputs <<<"$VIDURARA_KDE_OUTPUTS"
first=${outputs[0]%@*}
# KWin tells the program it starts where its XWayland is: that program writes it down.
# Its outputs start at scale 1, all of the first one's size.
KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 "$tmp/kwin_wayland" --x11-display "$VIDURARA_KDE_HOST_DISPLAY" \
  --xwayland --width "${first%x*}" --height "${first#*x}" --output-count "${#outputs[@]}" \
  --socket "$socket" \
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

# The outputs' windows on the Xvfb display, in the order KWin made them (X11-0 first).
# Nothing else makes windows there.
mapfile -t windows < <(DISPLAY=$VIDURARA_KDE_HOST_DISPLAY xwininfo -root -children |
  sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | while read -r id; do printf '%d\n' "$id"; done | sort -n)
[ ${#windows[@]} = ${#outputs[@]} ] ||
  fail "KWin shows ${#windows[@]} output windows, not ${#outputs[@]}"
# Each output's window at its place on the Xvfb screen and of its size (KWin takes a
# resized window as a new mode of its output); its scale and its place in KWin's layout
# as a person sets them (System Settings uses the same protocol).
# output_of WxH[@SCALE]: sets size (WxH), w, h and scale.
output_of() {
  size=${1%@*}
  scale=1
  [ "$size" != "$1" ] && scale=${1#*@}
  w=${size%x*}
  h=${size#*x}
}
said=()
doctor=()
host=0
logical=0
maxScale=1
for i in "${!outputs[@]}"; do
  output_of "${outputs[$i]}"
  DISPLAY=$VIDURARA_KDE_HOST_DISPLAY xdotool windowmove "${windows[$i]}" "$host" 0 \
    windowsize "${windows[$i]}" "$w" "$h" || fail "could not place the window of output $i"
  doctor+=("output.X11-$i.scale.$scale" "output.X11-$i.position.$logical,0")
  said+=("X11-$i:${size}+$host+0@$scale:${windows[$i]}")
  host=$((host + w))
  logical=$((logical + w / scale))
  [ "$scale" -gt "$maxScale" ] && maxScale=$scale
done
# Asked again while KWin has not laid them out: a request made while it still sets its
# outputs up can go unanswered.
laid=
for try in $(seq 400); do
  if [ $((try % 40)) = 1 ]; then
    WAYLAND_DISPLAY=$socket kscreen-doctor "${doctor[@]}" >"$tmp/doctor.log" 2>&1 ||
      fail "kscreen-doctor could not lay the outputs out: $(cat "$tmp/doctor.log")"
  fi
  WAYLAND_DISPLAY=$socket kscreen-doctor -o 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' >"$tmp/layout"
  laid=1
  logical=0
  for i in "${!outputs[@]}"; do
    output_of "${outputs[$i]}"
    grep -q "Geometry: $logical,0 $((w / scale))x$((h / scale))" "$tmp/layout" || laid=
    logical=$((logical + w / scale))
  done
  [ -n "$laid" ] && break
  sleep 0.05
done
[ -n "$laid" ] || fail "KWin did not lay the outputs out: $(cat "$tmp/layout")"
# Plasma's start-up tells X11 programs, which scale themselves under KWin, the
# resolution of the largest scale.
if [ "$maxScale" != 1 ]; then
  echo "Xft.dpi: $((96 * maxScale))" | DISPLAY=$(cat "$tmp/xwayland") xrdb -merge ||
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
  VIDURARA_KDE_OUTPUTS="${said[*]}" XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland
"$@" &
child=$!
pids+=($child)
wait "$child"
rc=$?
[ "$rc" = 0 ] || tail -n 20 "$tmp/kwin.log" >&2
exit "$rc"
