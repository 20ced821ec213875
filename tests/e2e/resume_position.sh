#!/bin/bash
# The real program, in a real X window (Xvfb), plays a long tone whose pitch rises with time and
# is stopped in turn by each way out: SIGTERM, Ctrl-C (SIGINT), X in the OPTIONS menu and the
# window's close. During each run the volume, shuffle and the screen view are changed. At every
# next start the captured sound (SDL's disk audio driver) and the clock go on within a second of
# where the last run stopped, and the settings are those of the last run.
# Usage: bash resume_position.sh <path-to-vesperon> <source-dir>
set -u

binary=$(readlink -f "$1")
src=$(readlink -f "$2")
sheet="$src/assets/default.skin"
checker="$src/tests/e2e/xwd_check.py"
source "$(dirname "$0")/player.bash"

for tool in Xvfb xdotool xwd sox python3; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh --tests installs it)"
done

xvfb=
stop_x() {
    [ -n "$xvfb" ] || return
    kill -TERM "$xvfb" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$xvfb" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
}
trap 'stop_x; cleanup' EXIT

music=$(cd "$work" && pwd -P)
cd "$music" || fail "cannot enter $music"
# 150 s rising from 200 Hz by 18 Hz a second: the pitch of any tenth of a second tells its second.
sox -n -r 44100 -c 1 -b 16 -t wavpcm long.wav synth 150 sine 200:2900 vol 0.3 || fail "sox long.wav"
make_tone other.wav 44100 1 3 440
write_memory "$music" long.wav

Xvfb -displayfd 3 -noreset -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")"

now="$work/now.xwd"
clock() { xwd -silent -id "$wid" -out "$now" 2>/dev/null && python3 "$checker" clock "$now" "$sheet"; }
position_line() { sed -n "$1p" "$state/position.vesp" 2>/dev/null; }
memory_line() { sed -n "$1p" "$state/memory.vesp" 2>/dev/null; }

# The second where the sound of a capture starts: the mean pitch of its first half second is
# that of its quarter second.
sound_starts_at() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
left = struct.unpack("<%dh" % (len(data) // 4 * 2), data[: len(data) // 4 * 4])[0::2]
start = next((i for i, v in enumerate(left) if abs(v) > 50), None)
if start is None:
    print(-1)
    sys.exit()
window = left[start: start + 22050]
crossings = sum(1 for a, b in zip(window, window[1:]) if a < 0 <= b)
print(round((crossings * 2 - 200) / 18.0 - 0.25, 1))
PY
}

# The window manager's close: WM_DELETE_WINDOW sent to the window, as a title bar's button does.
close_window() {
    python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
e = Event()
e.xclient.type = 33  # ClientMessage
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
ok = x.XSendEvent(d, int(sys.argv[1]), 0, 0, ctypes.byref(e))
x.XFlush(d)
x.XCloseDisplay(d)
sys.exit(0 if ok else 1)
PY
}

leave() {
    case $1 in
        SIGTERM) kill -TERM "$pid" ;;
        SIGINT) kill -INT "$pid" ;;
        options) xdotool key --delay 200 Tab x ;;
        close) close_window "$wid" || fail "cannot send the close to the window" ;;
    esac
    await_exit 15 "$1"
}

# After each way out: the volume byte (120 less 10 a run), shuffle and the screen view.
ways=(SIGTERM SIGINT options close "")
volumes=(110 100 90 80)
shuffles=(yes no yes no)
views=(gfx min fil gfx)
stopped_at=0
stops=()
for run in "${!ways[@]}"; do
    way=${ways[$run]}
    capture="$work/run$run.raw"
    started=$SECONDS
    (exec env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$capture" SDL_DISKAUDIODELAY=10 \
        VESPERON_SCALE=1 "$binary") >"$work/player.log" 2>&1 &
    pid=$!
    wid=$(timeout 30 xdotool search --sync --name '^Vesperon$' | head -1)
    [ -n "$wid" ] || fail "no window named Vesperon appeared"
    xdotool mousemove --window "$wid" 10 10
    xdotool windowfocus --sync "$wid" || fail "cannot focus the window"
    wait_for 300 'shown=$(clock) && [ "$shown" -ge 0 ]' || fail "run $run: no clock on the window"

    if [ "$run" -gt 0 ]; then
        # The clock goes on from the second where the last run stopped, not from 0:00.
        elapsed=$((SECONDS - started))
        [ "$shown" -ge $((stopped_at - 1)) ] && [ "$shown" -le $((stopped_at + elapsed + 1)) ] ||
            fail "run $run: the clock shows $shown s at start, the last run stopped at $stopped_at s"
        # The track start rewrites the memory file with the settings the last run left.
        wait_for 100 '[ "$(memory_line 2)" = long.wav ]' || fail "run $run: long.wav was not resumed"
        [ "$(memory_line 3)" = "${shuffles[$((run - 1))]}" ] || fail "run $run: shuffle is $(memory_line 3)"
        [ "$(memory_line 4 | od -An -tu1 | awk '{print $1}')" = "${volumes[$((run - 1))]}" ] ||
            fail "run $run: the volume is $(memory_line 4 | od -An -tu1)"
        [ "$(memory_line 11)" = "${views[$((run - 1))]}" ] || fail "run $run: the view is $(memory_line 11)"
    fi
    [ -z "$way" ] && break

    # Some seconds of play, then the settings change during the track.
    wait_for 300 '[ "$(clock)" -ge $((shown + 4)) ]' || fail "run $run: the clock did not run"
    xdotool key --delay 200 minus y Tab a y Tab || fail "cannot send the keys"
    # The screen view covers the clock but for the digits: wait until they move again.
    wait_for 100 'read_at=$SECONDS && last=$(clock) && [ "$last" -ge $((shown + 5)) ]' ||
        fail "run $run: no clock after the keys"
    leave "$way"

    [ "$(position_line 1)" = "$music/long.wav" ] || fail "run $run: the position file names $(position_line 1)"
    stopped_at=$(position_line 3)
    # The track plays on until the player has gone, which a loaded machine can make seconds.
    played_on=$((SECONDS - read_at))
    [ "$stopped_at" -ge "$last" ] && [ "$stopped_at" -le $((last + played_on + 2)) ] ||
        fail "run $run ($way): $stopped_at s remembered, the clock showed $last s $played_on s before"
    stops[$run]=$stopped_at
    echo "ok: run $run left by $way at $stopped_at s"
done

# The sound of every run after the first starts where the one before was stopped.
for run in 1 2 3 4; do
    previous=${stops[$((run - 1))]}
    heard=$(sound_starts_at "$work/run$run.raw")
    python3 -c "import sys; sys.exit(0 if abs($heard - $previous) <= 1.0 else 1)" ||
        fail "run $run: the sound starts at $heard s, the last run stopped at $previous s"
    echo "ok: run $run sounds from $heard s (stopped at $previous s)"
done
echo "resume_position: ok"
