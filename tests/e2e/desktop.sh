#!/bin/bash
# The real program in a real X window (Xvfb), played with the keyboard through xdotool as a
# person would: taps and holds move the list, b plays, - turns the volume down, Tab opens the
# OPTIONS menu, a playlist is typed and saved in the editor, L then R locks and the window goes
# dark, L, R, Tab unlocks, Tab then x leaves. Every step is checked on captures of the window
# (xwd) and on the files the player writes.
# Usage: bash desktop.sh <path-to-vesperon> <source-dir>
set -u

binary=$(readlink -f "$1")
src=$(readlink -f "$2")
sheet="$src/assets/default.skin"
checker="$src/tests/e2e/xwd_check.py"

work=$(mktemp -d /tmp/vesperon-desktop.XXXXXX)
music="$work/music"
export XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache" HOME="$work"
state="$XDG_STATE_HOME/vesperon"
pid=
xvfb=
# TERM lets Xvfb take its socket and lock file out of /tmp; KILL is for what does not end.
cleanup() {
    for p in $pid $xvfb; do
        kill -TERM "$p" 2>/dev/null || continue
        for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

step="setting up"
fail() {
    echo "FAIL ($step): $*" >&2
    if [ -n "${VESPERON_E2E_KEEP:-}" ]; then
        mkdir -p "$VESPERON_E2E_KEEP" && cp "$work"/*.xwd "$work"/*.log "$VESPERON_E2E_KEEP"/ 2>/dev/null
    fi
    [ -f "$work/player.log" ] && { echo "player output:" >&2; tail -20 "$work/player.log" >&2; }
    exit 1
}

for tool in Xvfb xdotool xwd python3; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh --tests installs it)"
done

# Twelve silent tracks; t11.wav, the one that is played, lasts long enough for the whole test.
mkdir -p "$music" && music=$(cd "$music" && pwd -P)
python3 - "$music" <<'EOF' || fail "cannot write the tracks"
import sys, wave
for n in range(1, 13):
    with wave.open("%s/t%02d.wav" % (sys.argv[1], n), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(11025)
        w.writeframes(b"\x80" * 11025 * (120 if n == 11 else 2))
EOF

# An X server of our own on a free display.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")"

(cd "$music" && exec env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy VESPERON_SCALE=1 "$binary") >"$work/player.log" 2>&1 &
pid=$!
wid=$(timeout 15 xdotool search --sync --name '^Vesperon$' | head -1)
[ -n "$wid" ] || fail "no window named Vesperon appeared"
xdotool mousemove --window "$wid" 10 10
xdotool windowfocus --sync "$wid" || fail "cannot focus the window"

before="$work/before.xwd"
now="$work/now.xwd"
capture() { xwd -silent -id "$wid" -out "$1" 2>/dev/null; }
# A person's tap lasts about a tenth of a second, well under the 250 ms after which a
# direction counts as held.
hold() { xdotool keydown "$1" && sleep "$2" && xdotool keyup "$1"; }
tap() { hold "$1" 0.1; }
measure() { python3 "$checker" "$@"; }

# What the window shows, on the latest capture ($now) or compared with the one taken before
# the step's keys ($before). Rectangles are x y w h of the 320x240 screen.
count() { local colour=$1; shift; measure count "$now" "$@" "$colour"; }
red_in() { [ "$(count f80000 "$@")" -gt 5 ]; }
green_in() { [ "$(count 00f800 "$@")" -gt 3 ]; }
dark_in() { [ "$(count lit "$@")" -eq 0 ]; }
changed() { [ "$(measure differ "$before" "$now" "$@")" -gt 0 ]; }
# The sheet's rectangle sx sy w h is shown at x y.
sprite_at() { [ "$(measure sprite "$now" "$1" "$2" "$sheet" "$3" "$4" "$5" "$6")" -eq 0 ]; }
# Nothing is drawn over the sheet's background there, or something is.
blank() { sprite_at "$1" "$2" "$1" "$2" "$3" "$4"; }
drawn() { ! blank "$@"; }
seconds_shown() { measure clock "$now" "$sheet"; }

# The list lines (the selected entry is always the first); a band covers the letters of one.
line() { echo "2 $((21 + 15 * ($1 - 1))) 200 10"; }

# The skin line names wherever this user's run wrote the built-in sheet: its bytes must be the sheet's.
memory_ok() {
    python3 - "$music" "$sheet" "$state" <<'EOF'
import sys
music, sheet = sys.argv[1], sys.argv[2]
lines = open(sys.argv[3] + "/memory.vesp", "rb").read().split(b"\n")
want = (music + "\nt11.wav\nno\n" + chr(110) + "\nSKIN\nno\nno\nno\none\n140\nfil\ntraaaalala").encode().split(b"\n")
same = len(lines) == len(want) and all(a == b for a, b in zip(lines, want) if b != b"SKIN")
sys.exit(0 if same and open(lines[4], "rb").read() == open(sheet, "rb").read() else 1)
EOF
}
playlist_ok() {
    [ -f "$music/mix.m3u" ] && [ "$(od -An -c "$music/mix.m3u")" = "$(printf '##EXTM3U:\n#EXTINF:\n%s/t11.wav\r\n' "$music" | od -An -c)" ]
}
clock_start=-1
clock_advanced() { local s; s=$(seconds_shown); [ "$clock_start" -ge 0 ] && [ "$s" -gt "$clock_start" ]; }
player_left() { ! kill -0 "$pid" 2>/dev/null; }

# The steps: what the person does | what must then be seen (polled until it holds) | seconds.
steps=(
    "the list is shown with the parent entry selected|true|red_in \$(line 1) && drawn \$(line 2)|5"
    "tap DOWN: the list moves one line, onto the first file|tap Down|changed \$(line 1) && red_in \$(line 1)|3"
    "hold DOWN: the list scrolls to the last file|hold Down 1.5|red_in \$(line 1) && blank \$(line 2)|3"
    "tap UP: one line back, the last file below it|tap Up|red_in \$(line 1) && drawn \$(line 2) && blank \$(line 3)|3"
    "- lowers the volume|xdotool key minus|changed 210 0 110 9|3"
    "b plays the selected track: the play icon|xdotool key b|sprite_at 3 193 320 140 18 12|5"
    "the memory file names the track and the volume|true|memory_ok|5"
    "the time digits advance|capture \"\$now\" && clock_start=\$(seconds_shown)|clock_advanced|5"
    "the ok marker appears after two seconds of play|true|[ -f \"$state/ok.vesp\" ]|6"
    "Tab opens the OPTIONS menu|xdotool key Tab|sprite_at 201 53 329 0 119 3 && green_in 230 55 80 12|3"
    "b opens the PLAYLIST BROWSER (no playlists yet)|xdotool key b|green_in 212 78 100 20|3"
    "a opens the keyboard for the playlist's name|xdotool key a|sprite_at 41 208 41 303 270 32|3"
    "typing m, i, x on the keyboard|xdotool key --delay 120 Right Right Right y Left y Right Right Right x|[ \$(count ff0000 88 193 100 16) -gt 5 ]|3"
    "Return opens the editor|xdotool key Return|[ \$(count ffffff 0 208 320 32) -gt 100 ]|3"
    "b adds the selected file|xdotool key b|changed 4 118 250 12 && drawn 4 118 250 12|3"
    "Return saves the playlist|xdotool key Return|green_in 265 104 55 12 && playlist_ok|5"
    "Tab leaves the editor|xdotool key Tab|sprite_at 90 230 90 230 110 10|3"
    "Tab, l, r locks: the banner|xdotool key --delay 150 Tab l r|changed 0 212 97 28 && red_in 0 212 97 28|3"
    "while playing, the LCD goes dark after the countdown|true|dark_in 0 0 320 240|15"
    "l, r, Tab unlocks and lights the window|xdotool key --delay 150 l r Tab|[ \$(count lit 0 0 320 240) -gt 1000 ]|5"
    "Tab then x leaves the program|xdotool key --delay 150 Tab x|player_left|5"
)

for entry in "${steps[@]}"; do
    IFS='|' read -r step action expect limit <<<"$entry"
    player_left && [ "$expect" != player_left ] && fail "the player is gone"
    capture "$before" || fail "cannot capture the window"
    eval "$action" || fail "the keys could not be sent"
    deadline=$((SECONDS + limit))
    until { [ "$expect" = player_left ] || capture "$now"; } && eval "$expect"; do
        [ "$SECONDS" -ge "$deadline" ] && fail "not seen within $limit s"
        sleep 0.2
    done
    echo "ok: $step"
done

wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "the player left with status $status"
echo "desktop: ok"
