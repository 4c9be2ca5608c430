#!/usr/bin/env bash
# Plays the demo from the start of its scenario through 栞's route to its
# ending, headless at a fixed step, driven by the scripted input of
# playthrough.py (clicks, and the first plate at both choices), and checks
# the screenshots taken on the way region by region against the goldens;
# then checks the run itself: no error in the log but the missing boot
# screens, and the route's scenes and pictures recorded in the permanent
# data.
#   playthrough.sh ENGINE QORC GXCONTENT DEMO_DIR [--update]
set -euo pipefail
engine="$1" qorc="$2" gxcontent="$3" demo="$4" mode="${5:-check}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$demo" "$work/game"
rm -rf "$work/game/bincode"
"$qorc" --game "$work/game" "$work/game/scripts" -o "$work/game/bincode/qorcode.mwb"

frames="$(python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import playthrough; print(playthrough.LAST_FRAME)' "$here")"
mkdir -p "$work/shots"
python3 "$here/playthrough.py" input "$work/input.txt" "$work/shots"
export HOME="$work/home"
mkdir -p "$HOME"
"$engine" --game "$work/game" --headless --frames "$frames" --fixed-step --seed 1 --save-dir "$work/save" \
  --input "$work/input.txt"

# PLAYTHROUGH_SHOTS=DIR keeps the full screenshots there (to look at them)
if [ -n "${PLAYTHROUGH_SHOTS:-}" ]; then mkdir -p "$PLAYTHROUGH_SHOTS" && cp "$work"/shots/*.png "$PLAYTHROUGH_SHOTS/"; fi
if [ "$mode" = "--update" ]; then
  python3 "$here/playthrough.py" update "$work/shots"
  echo "goldens written to $here/golden"
  exit 0
fi
python3 "$here/playthrough.py" check "$work/shots"

# the route went where it should: its replay scenes passed and the ending's
# event picture seen, as the permanent data records them
"$gxcontent" dump "$work/save/permanent.dat" > "$work/permanent.txt"
for want in '"RP_OKUJOU"' '"RP_TOUDAI"' '"ev02"' '"ev04a"'; do
  grep -q "$want" "$work/permanent.txt" || {
    echo "FAIL: the permanent data does not record $want after 栞's route" >&2
    exit 1
  }
done
errors=""
if [ -e "$work/save/error.log" ]; then errors="$(iconv -f UTF-16 -t UTF-8 "$work/save/error.log")"; fi
if [ -n "$errors" ]; then
  echo "FAIL: errors while playing:" >&2
  echo "$errors" >&2
  exit 1
fi
echo "demo: 栞's route played to its ending; every shot shows what it should"
