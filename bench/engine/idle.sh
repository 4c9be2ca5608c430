#!/usr/bin/env bash
# Runs the real engine on the demo game, headless and with real pacing (no
# --fixed-step), clicks it through to a still scene (a background, a
# character and a message waiting for its click), and reports:
#   * idle CPU: CPU-seconds per second summed over all threads of the
#     process (/proc/<pid>/stat and /proc/<pid>/task/*/stat), over the run
#     after a short settling time, with a per-thread breakdown;
#   * frame-time jitter: the spread of the frame timer's tick intervals
#     against the period (from --frame-log);
#   * start-up wall time: from launching the process to its first presented
#     frame.
# Usage: bench/engine/idle.sh [BUILD_DIR] [SECONDS]   (defaults: build, 10)
# The target on a static screen is at most 0.03 CPU-s/s and a jitter within
# 1 ms.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
seconds="${2:-10}"
engine="$build/bin/tessaloom"
qorc="$build/bin/qorc"
[ -x "$engine" ] && [ -x "$qorc" ] || { echo "idle.sh: build tessaloom and qorc first ($build/bin)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$root/games/demo" "$work/game"
# a title of its own: the engine runs once per title on a machine, and other
# runs of the demo (tests, other checkouts) must not make this one refuse
sed -i "s/^APP_TITLE = .*/&-bench-$$/" "$work/game/system/sysconf.ini"
"$qorc" --game "$work/game" "$work/game/scripts" -o "$work/game/bincode/qorcode.mwb" > /dev/null
export HOME="$work/home"
mkdir -p "$HOME"
# the screen to measure: the opening skipped, the title's start button, then
# one click every two seconds (each line is whole by then, so every click
# moves on one line however the machine keeps pace) to the library, with
# 真壁先生, her name plate and a message waiting for its click; still from
# about frame 1600 (27 s at 60 fps; measured from 36 s on). The wait icon is held still in this copy
# (its eight pictures a second would redraw the screen); IDLE_KEEP_ICON=1
# keeps it moving.
if [ "${IDLE_KEEP_ICON:-0}" != 1 ]; then
  table="$work/game/data/db_uimodule.txt"
  awk -F'\t' -v OFS='\t' '$3 == "icon_wait" { $NF = 0 } { print }' "$table" > "$table.new"
  mv "$table.new" "$table"
fi
{
  for f in 40 60 80; do echo "$f click 512 243"; done
  for f in 160 180 200 220; do echo "$f click 176 453"; done
  for k in $(seq 0 9); do echo "$((430 + 120 * k)) click 512 470"; done
} > "$work/input.txt"
exec python3 "$root/bench/engine/idle.py" "$engine" "$work" "$seconds" "$work/input.txt" 36
