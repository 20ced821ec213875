#!/bin/bash
# The desktop's remote control, proved with clients no one here wrote: on a session bus of its
# own (dbus-run-session) the real player, in a real X window (Xvfb), is listed by playerctl,
# which reads its status, metadata and position and drives it (play-pause, next, previous,
# position, volume, loop, shuffle); dbus-monitor sees the change signals; the window and the
# memory file show each result. A second player on the same bus takes a name of its own, and
# with no bus at all the player plays as ever and says nothing.
# Usage: bash mpris.sh <path-to-vesperon> <source-dir>
set -u

for tool in dbus-run-session dbus-monitor dbus-send playerctl Xvfb xdotool xwd python3 lame sox; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh tests installs it)" >&2; exit 1; }
done
# The whole script runs on a session bus of its own, which ends with it.
if [ -z "${VESPERON_OWN_BUS:-}" ]; then
    VESPERON_OWN_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

binary=$(readlink -f "$1")
src=$(readlink -f "$2")
sheet="$src/assets/default.skin"
checker="$src/tests/e2e/xwd_check.py"
source "$(dirname "$0")/player.bash"
unset SDL_VIDEODRIVER
xvfb=
monitor=
second=
stop_helpers() {
    for p in $second $monitor $xvfb; do
        kill -TERM "$p" 2>/dev/null || continue
        for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
}
trap 'stop_helpers; cleanup' EXIT

cd "$work" || fail "cannot enter $work"
# Three tagged MP3s of a minute; the folder's cover picture beside them.
for n in 1 2 3; do
    make_tone "t$n.wav" 22050 1 60 $((300 + 100 * n))
    lame --quiet -b 64 --tt "Song $n" --ta "The Players" --tl "Remote Album" "t$n.wav" "t$n.mp3" || fail "lame t$n"
    rm "t$n.wav"
done
cp "$src/tests/fixtures/picture_120x90.jpg" cover.jpg

Xvfb -displayfd 3 -noreset -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")"

pc() { playerctl -p vesperon "$@" 2>/dev/null; }
shows() {  # the icon at the panel's status place: play, pause or stop (sheet rows 140, 164, 152)
    local row
    case $1 in play) row=140 ;; pause) row=164 ;; stop) row=152 ;; esac
    xwd -silent -id "$wid" -out "$work/now.xwd" 2>/dev/null &&
        [ "$(python3 "$checker" sprite "$work/now.xwd" 3 193 "$sheet" 320 "$row" 18 12)" = 0 ]
}
window_clock() { xwd -silent -id "$wid" -out "$work/now.xwd" 2>/dev/null && python3 "$checker" clock "$work/now.xwd" "$sheet"; }
signals() { grep -c "$1" "$work/monitor.log"; }
position_line() { sed -n "$1p" "$state/position.vesp" 2>/dev/null; }

write_memory "$work" t1.mp3
start_player
wid=$(timeout 30 xdotool search --sync --name '^Vesperon$' | head -1)
[ -n "$wid" ] || fail "no window named Vesperon appeared"
wait_for 100 '[ "$(pc status)" = Playing ]' || fail "playerctl does not see it playing: $(playerctl -l 2>&1)"
playerctl -l | grep -qx vesperon || fail "playerctl lists $(playerctl -l)"
dbus-monitor --session "type='signal',path='/org/mpris/MediaPlayer2'" > "$work/monitor.log" 2>&1 &
monitor=$!

metadata="$(pc metadata --format '{{title}}|{{artist}}|{{album}}|{{mpris:length}}|{{mpris:artUrl}}|{{xesam:url}}')"
[ "$metadata" = "Song 1|The Players|Remote Album|$(pc metadata mpris:length)|file://$work/cover.jpg|file://$work/t1.mp3" ] ||
    fail "metadata: $metadata"
length=$(pc metadata mpris:length)
[ "$length" -gt 59000000 ] && [ "$length" -lt 61000000 ] || fail "a length of $length us"
position=$(pc position)
python3 -c "import sys; sys.exit(0 if 0 <= float('$position') < 60 else 1)" || fail "position $position"

pc play-pause
wait_for 100 '[ "$(pc status)" = Paused ]' || fail "play-pause did not pause"
wait_for 100 'shows pause' || fail "the window does not show the pause"
[ "$(position_line 1)" = "$work/t1.mp3" ] || fail "the pause did not write the position file"
pc play-pause
wait_for 100 '[ "$(pc status)" = Playing ] && shows play' || fail "play-pause did not resume"

pc next
wait_for 100 '[ "$(pc metadata title)" = "Song 2" ]' || fail "next: $(pc metadata title)"
wait_for 100 '[ "$(remembered_track)" = t2.mp3 ]' || fail "the memory file did not follow next"
wait_for 50 '[ "$(signals Metadata)" -gt 0 ]' || fail "no PropertiesChanged of the metadata after next"
pc previous
wait_for 100 '[ "$(pc metadata title)" = "Song 1" ]' || fail "previous: $(pc metadata title)"
wait_for 100 '[ "$(remembered_track)" = t1.mp3 ]' || fail "the memory file did not follow previous"

pc position 30
wait_for 100 '[ "$(signals Seeked)" -gt 0 ]' || fail "no Seeked signal after a seek"
position=$(pc position)
python3 -c "import sys; sys.exit(0 if 30 <= float('$position') < 40 else 1)" || fail "after position 30: $position"
clock=$(window_clock)
[ "$clock" -ge 30 ] && [ "$clock" -lt 40 ] || fail "the window's clock shows $clock s after position 30"

pc volume 0.5
wait_for 50 '[ "$(pc volume)" = 0.500000 ]' || fail "volume: $(pc volume)"
pc loop Track
wait_for 50 '[ "$(pc loop)" = Track ]' || fail "loop: $(pc loop)"
pc shuffle On
wait_for 50 '[ "$(pc shuffle)" = On ]' || fail "shuffle: $(pc shuffle)"
wait_for 50 '[ "$(signals Shuffle)" -gt 0 ]' || fail "no PropertiesChanged of the shuffle"

# A second player on the same bus takes a name of its own and says so.
mkdir -p "$work/other"
(cd "$work/other" && exec "$binary") > "$work/second.log" 2>&1 &
second=$!
wait_for 100 'playerctl -l 2>/dev/null | grep -qx "vesperon.instance$second"' || fail "the second player is not listed: $(playerctl -l 2>&1)"
grep -q "another Vesperon" "$work/second.log" || fail "the second player did not say so: $(cat "$work/second.log")"
kill -TERM "$second"
wait "$second" || fail "the second player left with an error"
second=

# Quit from the desktop: the player leaves as by EXIT, and remembers the volume and shuffle.
dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.vesperon /org/mpris/MediaPlayer2 \
    org.mpris.MediaPlayer2.Quit || fail "Quit could not be sent"
await_exit 15 Quit
[ "$(sed -n 3p "$state/memory.vesp")" = yes ] || fail "shuffle is not remembered"
[ "$(sed -n 4p "$state/memory.vesp" | od -An -tu1 | awk '{print $1}')" = 60 ] || fail "volume 0.5 is not remembered as 60"

# No session bus at all: the player plays as ever and says nothing.
stop_helpers
monitor= xvfb=
write_memory "$work" t3.mp3
(unset DBUS_SESSION_BUS_ADDRESS; export XDG_RUNTIME_DIR="$work/no-runtime" SDL_VIDEODRIVER=dummy; exec "$binary") > "$work/player.log" 2>&1 &
pid=$!
wait_for 100 '[ "$(remembered_track)" = t3.mp3 ] && player_has_written' || fail "without a bus the player did not play"
stop_player
[ ! -s "$work/player.log" ] || fail "without a bus the player said: $(cat "$work/player.log")"
echo "mpris: ok"
