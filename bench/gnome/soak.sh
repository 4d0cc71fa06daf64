#!/usr/bin/env bash
# GNOME Shell's memory over the soak of bench_gnome_soak, the shell alone and with the
# program under the same input, for each thing the ring is shown over; then how much
# more the shell grew with the program, against a goal of at most 20 MB.
#   soak.sh SESSION EXTENSION BENCH PROGRAM PAIRS CLICKS SECONDS [FRONT...]
# FRONT is fullscreen, panel or desktop (see bench_gnome_soak.cpp); all three unless
# given. Each case runs in a fresh shell, one after another.
set -u
session=$1 extension=$2 bench=$3 program=$4
shift 4
args=("$1" "$2" "$3")
shift 3
fronts=("$@")
[ ${#fronts[@]} -gt 0 ] || fronts=(fullscreen panel desktop)

out=$(mktemp)
trap 'rm -f "$out"' EXIT
summary=()
for front in "${fronts[@]}"; do
  growth=() highest=()
  for who in none "$program"; do
    "$session" --extension "$extension" -- "$bench" "$who" "${args[@]}" "$front" | tee "$out"
    line=$(grep '^growth over the soak: ' "$out")
    growth+=("$(echo "$line" | sed -n 's/^growth over the soak: \([-+0-9.]*\) MB.*$/\1/p')")
    highest+=("$(echo "$line" | sed -n 's/^.*(highest \([-+0-9.]*\) MB)$/\1/p')")
  done
  if [ -n "${growth[0]}" ] && [ -n "${growth[1]}" ]; then
    summary+=("$(awk -v front="$front" -v alone="${growth[0]}" -v with="${growth[1]}" \
      -v alonehigh="${highest[0]:-0}" -v withhigh="${highest[1]:-0}" 'BEGIN {
      more = with - alone
      printf "%s: the shell grew %+.1f MB with the program (highest %+.1f), %+.1f MB alone (highest %+.1f): %+.1f MB more (goal: at most 20, %s)",
        front, with, withhigh, alone, alonehigh, more, more <= 20 ? "met" : "missed" }')")
  else
    summary+=("$front: no figure (a run failed)")
  fi
done
echo
echo "GNOME Shell's memory over ${args[0]} pairs of chords and ${args[1]} clicks in ${args[2]} s:"
printf '  %s\n' "${summary[@]}"
