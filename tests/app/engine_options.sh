#!/usr/bin/env bash
# The engine's command line on hostile and newcomer runs: no display, bad
# --input files, save folders that cannot be made, relative folders, and a
# screenshot that cannot be written. Each case checks the exit status and
# what the user is told.
set -euo pipefail
engine="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME" "$work/game/system"
printf 'APP_TITLE = options-test-%s\nAPP_SAVEDIR = SAVE\n' "$$" > "$work/game/system/sysconf.ini"
fail() { echo "engine_options: $*" >&2; exit 1; }
run() {  # run <expected status> <stderr file> args...
  local want="$1" err="$2"; shift 2
  set +e
  "$engine" "$@" 2> "$err" > /dev/null
  local got=$?
  set -e
  [ "$got" -eq "$want" ] || { cat "$err" >&2; fail "expected status $want, got $got: $*"; }
}

# no display and no --headless: say so, exit 1 at once
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$engine" --game "$work/game" --frames 1 2> "$work/nodisplay.txt"
status=$?
set -e
[ "$status" -eq 1 ] || fail "no display: status $status"
grep -q "no display found" "$work/nodisplay.txt" || fail "no display: no message"
grep -q -- "--headless" "$work/nodisplay.txt" || fail "no display: no hint"

common=(--game "$work/game" --headless --frames 3 --fixed-step)

# without a sound card the sound libraries stay quiet on the terminal; the
# device log says that sound goes on silently
set +e
SDL_AUDIODRIVER=alsa ALSOFT_DRIVERS=alsa ALSA_CARD=tess_no_such_card SDL_VIDEODRIVER=offscreen \
  "$engine" --game "$work/game" --frames 3 --save-dir "$work/nocard" > /dev/null 2> "$work/nocard.txt"
status=$?
set -e
[ "$status" -eq 0 ] || fail "no sound card: status $status"
if grep -q -e "ALSA lib" -e "AL lib" "$work/nocard.txt"; then cat "$work/nocard.txt" >&2; fail "sound libraries printed to stderr"; fi
iconv -f UTF-16 -t UTF-8 "$work/nocard/device.log" | grep -q "出力デバイスが無いため" || fail "no device-log line for the silent output"

# --input: a folder and an endless device are refused with a message
run 2 "$work/in1.txt" "${common[@]}" --save-dir "$work/s1" --input "$work"
grep -q "not a regular file" "$work/in1.txt" || fail "--input folder"
run 2 "$work/in2.txt" "${common[@]}" --save-dir "$work/s1" --input /dev/zero
grep -q "not a regular file" "$work/in2.txt" || fail "--input /dev/zero"

# an explicit save folder that cannot be made ends the start with status 1
: > "$work/blocker"
run 1 "$work/save.txt" "${common[@]}" --save-dir "$work/blocker/saves"
grep -q "セーブフォルダの作成に失敗しました" "$work/save.txt" || fail "--save-dir message"
[ ! -e "$work/game/device.log" ] || fail "--save-dir fell back to the game folder"

# a relative save folder and screenshot are relative to the start folder
(cd "$work" && run 0 "$work/rel.txt" "${common[@]}" --save-dir rel-save --screenshot rel-shot.png)
[ -s "$work/rel-save/device.log" ] || fail "relative --save-dir not under the start folder"
[ ! -e "$work/game/rel-save" ] || fail "relative --save-dir resolved against the game folder"
head -c 8 "$work/rel-shot.png" | grep -q PNG || fail "relative --screenshot"

# a screenshot that cannot be written: said on stderr, non-zero status
run 3 "$work/shot.txt" "${common[@]}" --save-dir "$work/s2" --screenshot "$work/no/such/folder/shot.png"
grep -q "screenshot could not be written" "$work/shot.txt" || fail "--screenshot message"

# the frame log has a tick line per frame and a present line per present
# (frames that change nothing are not presented)
run 0 "$work/log.txt" "${common[@]}" --save-dir "$work/s3" --frame-log "$work/frames.txt"
[ "$(grep -c '^tick ' "$work/frames.txt")" -eq 3 ] || fail "--frame-log ticks"
presents="$(grep -c '^present ' "$work/frames.txt")"
[ "$presents" -ge 1 ] && [ "$presents" -le 3 ] || fail "--frame-log presents ($presents)"
# broken start-up files (a font, the code file, a table) fail the same way
# whether those steps run beside the graphics device or one after the other:
# the start completes (status 0) and the logs say the same, in the same order
mkdir -p "$work/broken/system" "$work/broken/fonts" "$work/broken/bincode" "$work/broken/data"
printf 'APP_TITLE = options-broken-%s\nAPP_SAVEDIR = SAVE\n' "$$" > "$work/broken/system/sysconf.ini"
printf 'not a png' > "$work/broken/fonts/FONT16SYS.png"
printf 'X not a code file' > "$work/broken/bincode/qorcode.mwb"
printf '99999999\tbroken\n' > "$work/broken/data/db_avgchar.txt"
broken=(--game "$work/broken" --headless --frames 3 --fixed-step)
run 0 "$work/b1.txt" "${broken[@]}" --save-dir "$work/b-beside"
run 0 "$work/b2.txt" "${broken[@]}" --save-dir "$work/b-serial" --serial-start
for f in error.log debug.log device.log; do
  [ -e "$work/b-beside/$f" ] || [ -e "$work/b-serial/$f" ] || continue
  cmp -s "$work/b-beside/$f" "$work/b-serial/$f" || fail "broken files: $f differs between the overlapped and the serial start"
done
iconv -f UTF-16 -t UTF-8 "$work/b-beside/error.log" | grep -q "BINCODE" || fail "broken files: no code-file message"
iconv -f UTF-16 -t UTF-8 "$work/b-beside/error.log" | grep -q "db_avgchar" || fail "broken files: no table message"
echo "engine options: all cases behave"
