#!/usr/bin/env bash
# Start-up of the real program with a preferences file of one long line.
#
#   bench_long_line.sh PROGRAM [MIB...]
#
# For each size (1024 MiB unless given), writes a file of one line of that many MiB,
# starts PROGRAM in a private Xvfb with that file as its preferences, and prints the
# time until its Control Panel is mapped and its peak resident memory (VmHWM) at that
# moment. Prints figures only; it never fails on a slow machine.
set -u
program=${1:?usage: bench_long_line.sh PROGRAM [MIB...]}
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1024)

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "bench_long_line: $tool is missing" >&2; exit 1; }
done

pids=()
tmp=$(mktemp -d)
trap '[ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"' EXIT
trap 'exit 143' TERM INT HUP

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 200); do
  [ -s "$tmp/display" ] && break
  sleep 0.05
done
export DISPLAY=":$(head -n1 "$tmp/display")" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

mkdir -p "$tmp/config" "$tmp/runtime"
chmod 700 "$tmp/runtime"
for mib in "${sizes[@]}"; do
  { printf '#CircleSize '; head -c "$((mib * 1024 * 1024))" /dev/zero | tr '\0' 7; } \
    >"$tmp/config/vidurara3.txt"
  sync
  start=$(date +%s%N)
  XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime" "$program" 2>/dev/null &
  pid=$!
  xdotool search --sync --onlyvisible --pid "$pid" --name '^Vidurara$' >/dev/null
  end=$(date +%s%N)
  peak=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  awk -v mib="$mib" -v ns="$((end - start))" -v kb="$peak" 'BEGIN {
    printf "%6d MiB line: window after %6.2f s, peak memory %8.1f MB\n", mib, ns / 1e9, kb / 1024 }'
done
