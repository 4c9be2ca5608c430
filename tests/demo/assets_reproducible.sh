#!/usr/bin/env bash
# The demo's asset build is incremental (a second run makes nothing, a
# removed output is made again alone) and deterministic (a build from scratch
# in another folder gives the same bytes as the game folder's).
set -euo pipefail
demo="$1" work="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
build=("$demo/assets/build.py" --work "$work")

out="$(python3 "${build[@]}")"
echo "$out" | tail -1 | grep -q "^demo assets: 0 built" || { echo "FAIL: a second run built something: $out"; exit 1; }

rm "$demo/cg/tr/dissolve.png"
out="$(python3 "${build[@]}")"
echo "$out" | tail -1 | grep -q "^demo assets: 1 built" || { echo "FAIL: a removed mask was not rebuilt alone: $out"; exit 1; }

mkdir -p "$tmp/game"
cp -r "$demo/scripts" "$demo/data" "$demo/system" "$tmp/game/"
python3 "$demo/assets/build.py" --out "$tmp/game" --work "$tmp/work" -q
count=0
while IFS= read -r rel; do
  cmp -s "$demo/$rel" "$tmp/game/$rel" || { echo "FAIL: $rel differs between two builds"; exit 1; }
  count=$((count + 1))
done < <(python3 "${build[@]}" --list)
[ "$count" -gt 300 ] || { echo "FAIL: only $count outputs listed"; exit 1; }
echo "demo assets: incremental, and $count outputs identical in two builds"
