#!/usr/bin/env bash
# Runs one command inside a private, headless GNOME Shell on Wayland: its own session
# bus, a stand-in system bus, a home of its own, and the extensions given installed
# into that home and enabled. The overview the shell starts in is left before the
# command runs. Everything it started is stopped when the command ends, fails or is
# killed.
#
#   gnome-session.sh [--extension DIR]... [--monitor WxH[@SCALE]]... [--logical-layout]
#                    -- command [args...]
#
# DIR is an extension folder (its name is the extension's UUID). Each --monitor adds a
# virtual monitor of WxH pixels at SCALE (1 without), left to right, the first one
# primary (one of 1280x800 without any). Mutter lays monitors out in physical pixels
# unless --logical-layout turns on its scaled framebuffers (stage units are then
# logical pixels). The command sees WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS,
# VIDURARA_TEST_SHELL_PID, and the monitors and the layout as VIDURARA_GNOME_MONITORS
# ("WxH[@SCALE] ...") and VIDURARA_GNOME_LAYOUT (physical or logical).
set -u

if [ "${VIDURARA_GNOME_SESSION_INNER:-}" != 1 ]; then
  extensions=()
  monitors=()
  layout=physical
  while [ $# -gt 0 ]; do
    case "$1" in
      --extension) extensions+=("$(cd "$2" && pwd)"); shift 2 ;;
      --monitor) monitors+=("$2"); shift 2 ;;
      --logical-layout) layout=logical; shift ;;
      --) shift; break ;;
      *) break ;;
    esac
  done

  tmp=$(mktemp -d)
  child=
  # The session runs in a process group of its own, stopped as a whole.
  cleanup() {
    [ -n "$child" ] && kill -TERM -- "-$child" 2>/dev/null && wait "$child" 2>/dev/null
    rm -rf "$tmp"
  }
  trap cleanup EXIT
  trap 'exit 143' TERM INT HUP

  # dconf and the shell read these before the bus exists: set them first, or settings
  # land in the real home and never reach this shell.
  export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/run XDG_CONFIG_HOME=$tmp/home/.config \
    XDG_DATA_HOME=$tmp/home/.local/share XDG_CACHE_HOME=$tmp/home/.cache
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME/gnome-shell/extensions"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  uuids=()
  for dir in "${extensions[@]}"; do
    uuid=$(basename "$dir")
    cp -r "$dir" "$XDG_DATA_HOME/gnome-shell/extensions/$uuid"
    uuids+=("'$uuid'")
  done
  enabled=$(IFS=,; echo "[${uuids[*]}]")
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
  # The bus and the services it starts talk on stdout and stderr; only the command's
  # own output (passed on as fds 3 and 4) is shown.
  [ ${#monitors[@]} -gt 0 ] || monitors=(1280x800)
  VIDURARA_GNOME_SESSION_INNER=1 VIDURARA_GNOME_TMP=$tmp VIDURARA_GNOME_MONITORS="${monitors[*]}" \
    VIDURARA_GNOME_LAYOUT=$layout VIDURARA_GNOME_ENABLED=$enabled setsid dbus-run-session -- "$0" "$@" \
    3>&2 4>&1 >"$tmp/bus.log" 2>&1 &
  child=$!
  wait "$child"
  rc=$?
  child=
  exit "$rc"
fi

# Inside the private session bus.
tmp=$VIDURARA_GNOME_TMP
pids=()
cleanup() {
  [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

exec 1>&4 2>&3 3>&- 4>&-
fail() {
  echo "gnome-session: $1" >&2
  [ -f "$tmp/shell.log" ] && tail -n 40 "$tmp/shell.log" >&2
  exit 1
}

# gnome-shell aborts without a system bus; an empty one is enough.
dbus-daemon --session --address="unix:path=$tmp/sysbus" --nofork --nopidfile \
  >"$tmp/sysbus.log" 2>&1 &
pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$tmp/sysbus"

gsettings set org.gnome.shell enabled-extensions "$VIDURARA_GNOME_ENABLED"
gsettings set org.gnome.desktop.interface enable-animations false

if [ "$VIDURARA_GNOME_LAYOUT" = logical ]; then
  gsettings set org.gnome.mutter experimental-features "['scale-monitor-framebuffer']"
fi

# The virtual monitors in the order given, each at its scale, as monitors.xml keeps
# them (mutter names virtual monitors Meta-N and would otherwise order them itself).
display=vidurara-test-$$
monitor_args=()
config="<monitors version=\"2\"><configuration>"
i=0
x=0
for m in $VIDURARA_GNOME_MONITORS; do
  size=${m%@*}
  scale=1
  [ "$size" != "$m" ] && scale=${m#*@}
  width=${size%x*}
  height=${size#*x}
  monitor_args+=(--virtual-monitor "$size")
  primary=no
  [ $i = 0 ] && primary=yes
  config+="<logicalmonitor><x>$x</x><y>0</y><scale>$scale</scale><primary>$primary</primary>"
  config+="<monitor><monitorspec><connector>Meta-$i</connector><vendor>MetaVendor</vendor>"
  config+="<product>MetaVirtualMonitor</product><serial>$(printf '0x%02x' $i)</serial>"
  config+="</monitorspec><mode><width>$width</width><height>$height</height>"
  config+="<rate>60.000</rate></mode></monitor></logicalmonitor>"
  if [ "$VIDURARA_GNOME_LAYOUT" = logical ]; then
    x=$((x + width / scale))
  else
    x=$((x + width))
  fi
  i=$((i + 1))
done
echo "$config</configuration></monitors>" >"$XDG_CONFIG_HOME/monitors.xml"
gnome-shell --wayland --headless --unsafe-mode "${monitor_args[@]}" \
  --wayland-display="$display" >"$tmp/shell.log" 2>&1 &
shell=$!
pids+=($shell)
export WAYLAND_DISPLAY=$display VIDURARA_TEST_SHELL_PID=$shell

eval_js() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Eval "$1" 2>/dev/null
}

# Ready once the shell answers on the bus and has left its start-up animation; the
# overview it starts in would take every click.
for _ in $(seq 600); do
  kill -0 "$shell" 2>/dev/null || fail "gnome-shell ended"
  case "$(eval_js 'Main.layoutManager._startingUp')" in
    "(true, 'false')") break ;;
  esac
  sleep 0.05
done
for _ in $(seq 200); do
  case "$(eval_js 'Main.overview.hide(); Main.overview.visible')" in
    "(true, 'false')") break ;;
  esac
  sleep 0.05
done
[ "$(eval_js 'Main.overview.visible')" = "(true, 'false')" ] || fail "the overview stays open"

# Mutter 50 lays monitors out in logical pixels, and a configuration file no longer
# chooses otherwise: a session asked for scaled monitors in physical pixels is not had.
if [ "$VIDURARA_GNOME_LAYOUT" = physical ] && [[ " $VIDURARA_GNOME_MONITORS" == *@* ]] &&
  gdbus call --session --dest org.gnome.Mutter.DisplayConfig \
    --object-path /org/gnome/Mutter/DisplayConfig \
    --method org.gnome.Mutter.DisplayConfig.GetCurrentState 2>/dev/null |
  grep -q "'layout-mode': <uint32 1>"; then
  echo "gnome-session: skipped: $(gnome-shell --version) lays out scaled monitors in logical pixels only"
  exit 77
fi

"$@" &
child=$!
pids+=($child)
wait "$child"
rc=$?
# What went wrong inside the shell's JavaScript shows only in its own log.
[ "$rc" = 0 ] || grep -A5 'JS ERROR' "$tmp/shell.log" >&2
exit "$rc"
