#!/usr/bin/env bash
# CPU of GNOME Shell and of the running program together while the pointer rests with
# the ring shown: run inside tests/gnome-session.sh, which names the shell's process.
#   program_idle.sh PROGRAM [SECONDS]
set -eu
program=$1
seconds=${2:-20}
shell=$VIDURARA_TEST_SHELL_PID

getenv() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Eval "imports.gi.GLib.getenv('$1')" | sed -E "s/^\(true, '\"(.*)\"'\)$/\1/"
}
# CPU time of all threads of a process so far, in nanoseconds (schedstat: clock ticks
# count only 10 ms steps, too coarse for fractions of a percent over seconds).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f\n", s}'; }

# The pointer in the middle of the first monitor, where the ring is drawn in full,
# before the program starts.
gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
  --method org.gnome.Shell.Eval \
  'imports.gi.Clutter.get_default_backend().get_default_seat().warp_pointer(640, 400)' >/dev/null

config=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$config"' EXIT
printf '#Window1Position 70,10\n#MyColor 0,0,255\n#CircleSize 100\n#CircleLineWidth 6\n' >"$config/vidurara3.txt"
DISPLAY=$(getenv DISPLAY) XAUTHORITY=$(getenv XAUTHORITY) XDG_CONFIG_HOME=$config \
  "$program" &
pid=$!
sleep 5 # started, the ring drawn, the shell settled

shell0=$(cpu_ns "$shell") self0=$(cpu_ns "$pid") start=$(date +%s.%N)
sleep "$seconds"
shell1=$(cpu_ns "$shell") self1=$(cpu_ns "$pid") end=$(date +%s.%N)
awk -v s="$((shell1 - shell0))" -v p="$((self1 - self0))" -v t0="$start" -v t1="$end" \
  'BEGIN { w = t1 - t0;
           printf "pointer still, ring shown, %.0f s: gnome-shell %.3f %%, program %.3f %%, together %.3f %% of a core\n",
                  w, s / 1e7 / w, p / 1e7 / w, (s + p) / 1e7 / w }'
