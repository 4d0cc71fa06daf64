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
# User and system clock ticks of a process so far (fields after the parenthesised name).
ticks() { sed -E 's/^.*\) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }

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

hz=$(getconf CLK_TCK)
shell0=$(ticks "$shell") self0=$(ticks "$pid") start=$(date +%s.%N)
sleep "$seconds"
shell1=$(ticks "$shell") self1=$(ticks "$pid") end=$(date +%s.%N)
awk -v s="$((shell1 - shell0))" -v p="$((self1 - self0))" -v hz="$hz" -v t0="$start" -v t1="$end" \
  'BEGIN { w = t1 - t0;
           printf "pointer still, ring shown, %.0f s: gnome-shell %.2f %%, program %.2f %%, together %.2f %% of a core\n",
                  w, 100 * s / hz / w, 100 * p / hz / w, 100 * (s + p) / hz / w }'
