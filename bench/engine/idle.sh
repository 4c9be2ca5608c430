#!/usr/bin/env bash
# Runs the real engine on the demo game, headless and with real pacing (no
# --fixed-step), and reports:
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
exec python3 "$root/bench/engine/idle.py" "$engine" "$work" "$seconds"
