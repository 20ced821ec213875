#!/bin/bash
# What the real program says at start where something is missing, run as a person would start it
# (no SDL_VIDEODRIVER): without a display, or with one that cannot be reached, one line says so
# and the program fails instead of drawing text art on the terminal; a driver chosen on purpose
# still runs without a display; a display that is there gets its window. Without a sound card
# the player's own notice is the only word about it: none of ALSA's lines for the card it
# could not find. A bare X server (no -noreset), whose only client the player is, resets when
# its last connection closes: every one of 16 starts on such a server still gets its window.
# Usage: bash messages.sh <path-to-vesperon> <source-dir>
set -u

binary=$(readlink -f "$1")
source "$(dirname "$0")/player.bash"
no_display="vesperon: no display: run it in a desktop session, or set DISPLAY"

xvfb=
stop_xvfb() {
    [ -n "$xvfb" ] && kill -TERM "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    xvfb=
}
# A fresh Xvfb with the options given; DISPLAY names it.
start_xvfb() {
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp "$@" 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -1 "$work/display")"
}
trap 'stop_xvfb; cleanup' EXIT

cd "$work" || fail "cannot enter $work"
make_tone a.wav 44100 2 10 440

# Runs the player as a person would, with the extra environment given; it must end by itself.
run_unchosen() {
    timeout 60 env -u SDL_VIDEODRIVER "$@" "$binary" >"$work/out.log" 2>"$work/err.log"
}
for display in "" ":65000"; do
    what="DISPLAY=${display:-(unset)}"
    if [ -z "$display" ]; then run_unchosen -u DISPLAY; else run_unchosen DISPLAY="$display"; fi
    status=$?
    [ "$status" -ne 0 ] || fail "$what: the player ended with status 0"
    [ "$status" -ne 124 ] || fail "$what: the player did not end (it found a video driver to draw with)"
    [ "$(cat "$work/err.log")" = "$no_display" ] || fail "$what: it said: $(cat "$work/err.log")"
    [ ! -s "$work/out.log" ] || fail "$what: it wrote on the terminal: $(head -c 200 "$work/out.log" | od -c | head -5)"
done

# A driver chosen on purpose runs with no display; ALSA cannot open a card that is not there.
write_memory "$work" a.wav
(unset DISPLAY; export SDL_AUDIODRIVER=alsa AUDIODEV=hw:99; exec "$binary") >"$work/player.log" 2>&1 &
pid=$!
wait_for 300 player_has_written || fail "with SDL_VIDEODRIVER=dummy the player did not play"
stop_player
grep -q "no audio device" "$work/player.log" || fail "no word about the missing sound card"
if grep -q "ALSA lib" "$work/player.log"; then fail "ALSA's own lines reached the terminal"; fi
grep -q "no display" "$work/player.log" && fail "a chosen driver was refused"

# A display that is there: the window appears.
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || fail "Xvfb and xdotool are needed"
start_xvfb -noreset
rm -f "$state/ok.vesp" "$state/memory.vesp"
(unset SDL_VIDEODRIVER; exec "$binary") >"$work/player.log" 2>&1 &
pid=$!
timeout 60 xdotool search --sync --name '^Vesperon$' >/dev/null || fail "no window named Vesperon appeared"
stop_player
stop_xvfb

# A bare server, fresh each time so that the player is the first client it meets: nothing else
# connects until the player plays, which it does only once its window is open.
for n in $(seq 16); do
    start_xvfb
    write_memory "$work" a.wav
    (unset SDL_VIDEODRIVER; exec "$binary") >"$work/player.log" 2>&1 &
    pid=$!
    wait_for 600 player_has_written || fail "start $n on a bare X server did not play"
    stop_player
    stop_xvfb
done
echo "messages: no display said in one line, a chosen driver plays, a display gets its window, 16 starts on a bare server; ok"
