#!/usr/bin/env bash
# Plays the demo from the start of its scenario through one route (栞's,
# or 夏帆's with --route kaho; --route debug opens the debug screen and
# starts a label from it) to its ending, headless at a fixed step,
# driven by the scripted input of playthrough.py (clicks, and a plate at
# each choice), and checks the screenshots taken on the way region by region
# against the goldens; then checks the run itself: no error in the log, and
# the route's scenes and pictures recorded in the permanent data.
#   playthrough.sh ENGINE QORC GXCONTENT DEMO_DIR [--route R] [--update]
set -euo pipefail
engine="$1" qorc="$2" gxcontent="$3" demo="$4"
shift 4
route=shiori mode=check
while [ "$#" -gt 0 ]; do
  case "$1" in
    --route) route="$2"; shift 2 ;;
    --update) mode=--update; shift ;;
    *) echo "usage: playthrough.sh ENGINE QORC GXCONTENT DEMO_DIR [--route R] [--update]" >&2; exit 2 ;;
  esac
done
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$demo" "$work/game"
rm -rf "$work/game/bincode"
"$qorc" --game "$work/game" "$work/game/scripts" -o "$work/game/bincode/qorcode.mwb"

pt=(python3 "$here/playthrough.py" --route "$route")
setting="$("${pt[@]}" setting)"
if [ -n "$setting" ]; then printf '%s\n' "$setting" > "$work/game/setting.ini"; fi
frames="$("${pt[@]}" frames)"
mkdir -p "$work/shots"
"${pt[@]}" input "$work/input.txt" "$work/shots"
export HOME="$work/home"
mkdir -p "$HOME"
"$engine" --game "$work/game" --headless --frames "$frames" --fixed-step --seed 1 --save-dir "$work/save" \
  --input "$work/input.txt"

# PLAYTHROUGH_SHOTS=DIR keeps the full screenshots there (to look at them)
if [ -n "${PLAYTHROUGH_SHOTS:-}" ]; then mkdir -p "$PLAYTHROUGH_SHOTS" && cp "$work"/shots/*.png "$PLAYTHROUGH_SHOTS/"; fi
if [ "$mode" = "--update" ]; then
  "${pt[@]}" update "$work/shots"
  echo "goldens written to $here/golden"
  exit 0
fi
"${pt[@]}" check "$work/shots"

# the route went where it should: its replay scenes passed and the ending's
# event picture seen, as the permanent data records them
"$gxcontent" dump "$work/save/permanent.dat" > "$work/permanent.txt"
while read -r want; do
  grep -q "$want" "$work/permanent.txt" || {
    echo "FAIL: the permanent data does not record $want after the $route route" >&2
    exit 1
  }
done < <("${pt[@]}" records)
errors=""
if [ -e "$work/save/error.log" ]; then errors="$(iconv -f UTF-16 -t UTF-8 "$work/save/error.log")"; fi
if [ -n "$errors" ]; then
  echo "FAIL: errors while playing:" >&2
  echo "$errors" >&2
  exit 1
fi
echo "demo: the $route route played to its ending; every shot shows what it should"
