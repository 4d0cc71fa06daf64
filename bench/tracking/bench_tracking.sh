#!/usr/bin/env bash
# CPU, wake-ups, memory and lag of the real program while the pointer moves and rests.
#
#   bench_tracking.sh PROGRAM [RUNS] [BENCH_LAG]
#
# For each desktop (one 1280x800 screen, one 3840x2160 screen, two 1920x1080 screens
# side by side as RandR monitors), runs PROGRAM under a private Xvfb with xcompmgr and
# openbox and
# a configuration folder of its own, lets it settle, then for 10 s either moves the
# pointer in a circle through XTEST (50 relative moves a second, one turn every 2 s) or
# leaves it still; on two screens the circle crosses between them. Prints the CPU time
# of the program and of the X server in percent of one core, the program's wake-ups
# (voluntary context switches of all its threads) in the 10 s and those of its GUI
# thread alone, and its peak resident memory (VmHWM), as the median of RUNS runs (3 unless given). With BENCH_LAG (bench/lag)
# it also times how long the ring's window takes to be centred on the pointer after a
# move to a random position, 200 moves one at a time.
# Prints figures only; it never fails on a slow machine.
set -u
program=${1:?usage: bench_tracking.sh PROGRAM [RUNS] [BENCH_LAG]}
runs=${2:-3}
lag_program=${3:-}
seconds=10

for tool in Xvfb xcompmgr openbox xdotool xprop xrandr; do
  command -v "$tool" >/dev/null || { echo "bench_tracking: $tool is missing" >&2; exit 1; }
done

pids=()
tmp=$(mktemp -d)
stop_all() {
  [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null
  wait 2>/dev/null
  pids=()
}
trap 'stop_all; rm -rf "$tmp"' EXIT
trap 'exit 143' TERM INT HUP

# CPU time of all threads of a process in nanoseconds (schedstat: the clock ticks of
# /proc/PID/stat count only 10 ms steps, too coarse for fractions of a percent).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f\n", s}'; }
wakeups() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches:/ {s += $2} END {print s + 0}'; }
# The GUI thread's alone (the process's first thread).
gui_wakeups() { awk '/^voluntary_ctxt_switches:/ {print $2}' /proc/"$1"/task/"$1"/status 2>/dev/null || echo 0; }
peak_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# The xdotool command chain of one turn's relative moves around a circle of radius r,
# repeated for the whole measurement.
motion_chain() {
  awk -v r=200 -v steps=100 -v total=$((seconds * 50)) 'BEGIN {
    pi = atan2(0, -1); px = r; py = 0
    for (i = 1; i <= total; i++) {
      a = 2 * pi * (i % steps) / steps
      x = int(r * cos(a) + (cos(a) >= 0 ? 0.5 : -0.5)); y = int(r * sin(a) + (sin(a) >= 0 ? 0.5 : -0.5))
      printf "mousemove_relative -- %d %d sleep 0.02 ", x - px, y - py
      px = x; py = y
    }
  }'
}

# One measurement: prints "program% xserver% peakMB wakeups guiWakeups", or for lag
# "median p90 max missed" in ms.
measure() {
  local screen=$1 mode=$2 monitors=$3
  : >"$tmp/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$tmp/display" 2>/dev/null &
  local xvfb=$!
  pids+=($xvfb)
  for _ in $(seq 200); do [ -s "$tmp/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$tmp/display")"
  # NAME:WxH+X+Y,...: the first monitor takes the X output, the others none.
  local output=screen m
  for m in ${monitors//,/ }; do
    local w=${m#*:} name=${m%%:*}
    local h=${w#*x} at
    w=${w%%x*} at=+${h#*+} h=${h%%+*}
    xrandr --setmonitor "$name" "$w/$((w * 254 / 960))x$h/$((h * 254 / 960))$at" $output >/dev/null
    output=none
  done
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
  xcompmgr >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.3

  local w=${screen%%x*} rest=${screen#*x}
  local h=${rest%%x*}
  xdotool mousemove $((w / 2 + 200)) $((h / 2))
  rm -rf "$tmp/config" "$tmp/runtime"
  mkdir -m 700 "$tmp/config" "$tmp/runtime"
  XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime" QT_QPA_PLATFORM=xcb \
    "$program" >/dev/null 2>&1 &
  local app=$!
  pids+=($app)
  sleep 3

  if [ "$mode" = lag ]; then
    "$lag_program" 200 100
    kill -0 $app 2>/dev/null || echo "bench_tracking: the program ended early" >&2
    stop_all
    return
  fi
  local app0 x0 t0 t1 w0 g0
  app0=$(cpu_ns $app)
  x0=$(cpu_ns $xvfb)
  w0=$(wakeups $app)
  g0=$(gui_wakeups $app)
  t0=$(date +%s.%N)
  if [ "$mode" = moving ]; then
    # shellcheck disable=SC2046
    xdotool $(motion_chain)
  else
    sleep $seconds
  fi
  t1=$(date +%s.%N)
  local app1 x1 peak w1 g1
  app1=$(cpu_ns $app)
  x1=$(cpu_ns $xvfb)
  w1=$(wakeups $app)
  g1=$(gui_wakeups $app)
  peak=$(peak_kb $app)
  kill -0 $app 2>/dev/null || echo "bench_tracking: the program ended early" >&2
  stop_all
  awk -v a=$((app1 - app0)) -v x=$((x1 - x0)) -v t0="$t0" -v t1="$t1" -v kb="$peak" \
    -v w=$((w1 - w0)) -v g=$((g1 - g0)) \
    'BEGIN { wall = t1 - t0; printf "%.2f %.2f %.1f %d %d\n", a / 1e7 / wall, x / 1e7 / wall, kb / 1024, w, g }'
}

column() { cut -d' ' -f"$1" "$tmp/results" | median; }
printf '%-12s %-7s %10s %10s %10s %10s %10s\n' desktop pointer "program %" "Xvfb %" "wake-ups" "of the GUI" "peak MB"
# name, X screen, monitors
for desktop in "1280x800 1280x800x24 -" "3840x2160 3840x2160x24 -" \
  "2x1920x1080 3840x1080x24 LEFT:1920x1080+0+0,RIGHT:1920x1080+1920+0"; do
  read -r name screen monitors <<<"$desktop"
  [ "$monitors" = - ] && monitors=
  for mode in moving still; do
    : >"$tmp/results"
    for _ in $(seq "$runs"); do
      measure "$screen" "$mode" "$monitors" >>"$tmp/results"
    done
    printf '%-12s %-7s %10s %10s %10s %10s %10s\n' "$name" "$mode" \
      "$(column 1)" "$(column 2)" "$(column 4)" "$(column 5)" "$(column 3)"
  done
done
echo "(medians of $runs runs of ${seconds} s; CPU in percent of one core)"
[ -n "$lag_program" ] || exit 0
echo
printf '%-10s %10s %10s %10s %10s\n' screen "lag median" "p90" "max" "missed"
for screen in 1280x800x24 3840x2160x24; do
  : >"$tmp/results"
  for _ in $(seq "$runs"); do
    measure "$screen" lag "" >>"$tmp/results"
  done
  printf '%-10s %10s %10s %10s %10s\n' "${screen%x24}" "$(column 1)" "$(column 2)" "$(column 3)" "$(column 4)"
done
echo "(ms from an XTEST move until the ring's window is centred on it; medians of $runs runs of 200 moves)"
