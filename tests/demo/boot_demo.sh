#!/usr/bin/env bash
# Copies the demo game (its assets already built), compiles its scripts
# (warnings are errors, so every picture, sound and voice they name must
# exist), runs the scenario's logic (the adventure commands, which qorrun
# cannot execute, are only traced), then boots the engine headless for 120
# fixed frames and checks the run: exit status 0, a fresh device.log, no
# error, and no second instance accepted while the first one runs.
set -euo pipefail
engine="$1" qorc="$2" qorrun="$3" demo="$4"
work="$(mktemp -d)"
trap 'kill "${first:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$demo" "$work/game"
rm -rf "$work/game/bincode"

"$qorc" -Werror --game "$work/game" "$work/game/scripts" -o "$work/game/bincode/qorcode.mwb"
"$qorrun" --trace-calls "$work/game/bincode/qorcode.mwb" > "$work/run.txt"
grep -q "栞「……あ。瀬川くん、おはよう」" "$work/run.txt"

export HOME="$work/home"
mkdir -p "$HOME"
"$engine" --game "$work/game" --headless --frames 120 --fixed-step --save-dir "$work/save" --screenshot "$work/shot.png"
head -c 8 "$work/shot.png" | grep -q PNG
test -s "$work/save/device.log"
test -s "$work/save/userconf.dat"

# a clean start logs no error
errors=""
if [ -e "$work/save/error.log" ]; then errors="$(iconv -f UTF-16 -t UTF-8 "$work/save/error.log")"; fi
expected=""
if [ "$errors" != "$expected" ]; then
  echo "unexpected errors on a clean start:" >&2
  echo "$errors" >&2
  exit 1
fi

# a second start while the first runs is refused and writes nothing
"$engine" --game "$work/game" --headless --save-dir "$work/save1" &
first=$!
for _ in $(seq 1 200); do [ -s "$work/save1/device.log" ] && break; sleep 0.05; done
set +e
"$engine" --game "$work/game" --headless --frames 1 --save-dir "$work/save2" 2> "$work/second.txt"
status=$?
set -e
kill "$first"
wait "$first" 2>/dev/null || true
test "$status" -ne 0
grep -q "既に起動中です" "$work/second.txt"
test ! -e "$work/save2"
echo "demo: compiled, ran, booted; second instance refused"
