#!/usr/bin/env bash
# Runs the demo's scenario logic with qorrun from each place the game can
# start it (a new game, the second route, the replay gallery's scenes, the
# title's extra button) and checks that each run ends where it should: qorrun
# takes no choices, so a menu goes on with the line after it.
set -euo pipefail
qorc="$1" qorrun="$2" demo="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$qorc" -Werror --game "$demo" "$demo/scripts" -o "$work/qorcode.mwb" > /dev/null

# label | lines that must appear in the run, in this order (separated by ;;)
cases=(
  'MAIN|setnameidentifymode(3);;栞「……あ。瀬川くん、おはよう」;;rp.set("RP_OKUJOU");;sel("栞先輩と、しおりの続きを探す", "夏帆の手伝いに、駅前へ行く");;rp.set("RP_TOUDAI");;〜 エンディング「糸の先」 〜;;jumptotitle()'
  'ROUTE_KAHO|夏帆「……見てたんだ」;;sel("走れなくても、夏帆は夏帆だ", "また走れるまで、待ってる");;rp.set("RP_HANABI");;〜 エンディング「夏の終わりの花火」 〜;;jumptotitle()'
  'RP_OKUJOU|setnameidentifymode(3);;bg("rooftop.png", 1500, "wipe_bt.png");;rp.set("RP_OKUJOU");;rp.end()'
  'RP_TOUDAI|setnameidentifymode(3);;ev("ev02.png", 1500, "dissolve.png");;rp.set("RP_TOUDAI");;rp.end()'
  'RP_HANABI|setnameidentifymode(3);;ev("ev03.png", 1000, "circle_out.png");;rp.set("RP_HANABI");;rp.end()'
  'EXTRA_AFTERWORD|setnameidentifymode(3);;栞「『夕凪のしおり』を最後まで読んでくださって、ありがとうございました」;;jumptotitle()'
)
failed=0
for c in "${cases[@]}"; do
  label="${c%%|*}"
  expect="${c#*|}"
  out="$work/$label.txt"
  if ! "$qorrun" --trace-calls --max-steps 20000 --label "$label" "$work/qorcode.mwb" > "$out" 2> "$work/$label.err"; then
    echo "FAIL $label: qorrun stopped early"; cat "$work/$label.err"; failed=$((failed + 1)); continue
  fi
  line=0
  rest="$expect;;"
  while [ -n "$rest" ]; do
    want="${rest%%;;*}"
    rest="${rest#*;;}"
    found="$(tail -n +$((line + 1)) "$out" | grep -n -F -m1 -- "$want" | cut -d: -f1 || true)"
    if [ -z "$found" ]; then
      echo "FAIL $label: '$want' missing (or out of order)"; failed=$((failed + 1)); break
    fi
    line=$((line + found))
  done
done
echo "$(( ${#cases[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
