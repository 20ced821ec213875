#!/usr/bin/env bash
# CPU seconds (user + system) of playing one 30-second piece of music in real time to a silent
# output, as MP3, Ogg Vorbis and FLAC: Vesperon on SDL's dummy drivers against mpv on its null
# output, side by side in one run, and mpg123 decoding the MP3 only. Also Vesperon playing the
# same music as WAV, where decoding is nearly free. For each Vesperon run, the CPU time between
# the 2nd and the last second of its main thread alone (the main loop's own share) and of all its
# threads (the whole player's share while it plays, start-up left out).
# When Xvfb is there, also Vesperon in a real X window on a 1920x1080 desktop (scaled three
# times), as on a laptop; the X server's own work is not counted.
#
#   bash bench/play_cpu.sh [path/to/vesperon] [runs]
#
# Prints one line per run and a table of medians. Needs sox, lame, oggenc, mpv and mpg123.
set -euo pipefail
shopt -s inherit_errexit

VESPERON="$(realpath "${1:-build-bench/vesperon}")"
RUNS="${2:-5}"
PLAY_SECONDS=30
WARMUP_SECONDS=2

bash "$(dirname "$0")/../scripts/setup.sh" bench
[ -x "$VESPERON" ] || { echo "no program at $VESPERON (build it first)" >&2; exit 1; }

# Debian's interpreter when there is one: a version manager's shim would run extra processes.
PYTHON="$(command -v /usr/bin/python3 || command -v python3)"

work="$(mktemp -d /tmp/vesperon-play-cpu.XXXXXX)"
trap 'rm -rf "$work"' EXIT
# The player keeps its memory file in the state directory: a scratch one, never the user's.
export XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
state="$XDG_STATE_HOME/vesperon"
mkdir -p "$state"

# Music rather than a pure tone, so that the encoder and the decoders do ordinary work: a chord
# that moves, over a little noise.
sox -n -r 44100 -c 2 -b 16 "$work/music.wav" synth "$PLAY_SECONDS" \
    sine 220-440 sine 330-660 pinknoise remix 1,2v0.2 1v0.2,2,3v0.1 gain -6 2>/dev/null
lame --quiet -b 128 --cbr "$work/music.wav" "$work/music.mp3"
oggenc --quiet -q 4 "$work/music.wav" -o "$work/music.ogg"
sox "$work/music.wav" "$work/music.flac"

# The player's working directory, and a memory file that resumes `track` at start.
player_dir() {
    local dir="$work/$1" track="$2"
    rm -rf "$dir"
    mkdir -p "$dir"
    cp "$work/$track" "$dir/"
    {
        printf '%s\n%s\nno\n' "$dir" "$track"
        printf '\x64\n'
        printf '%s\n' /tmp/layout.skin no no no one 140 fil
        printf 'traaaalala'
    } > "$state/memory.vesp"
    : > "$state/ok.vesp"
    echo "$dir"
}

# Runs a command as a child and writes "cpu_seconds wall_seconds max_rss_kb exit_status" to
# file $1: user + system time of the child and its descendants, to the microsecond. Replaces
# the calling shell, so call it in a subshell.
exec_measured() {
    exec "$PYTHON" -c '
import os, sys, time
out, argv = sys.argv[1], sys.argv[2:]
start = time.monotonic()
pid = os.fork()
if pid == 0:
    os.execvp(argv[0], argv)
_, status, usage = os.wait4(pid, 0)
with open(out, "w") as f:
    f.write("%.4f %.3f %d %d\n" % (usage.ru_utime + usage.ru_stime, time.monotonic() - start,
                                  usage.ru_maxrss, os.waitstatus_to_exitcode(status)))
' "$@"
}

# The process under $1 (itself or a descendant) that runs the program $2.
process_running() {
    local p
    [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$2" ] && { echo "$1"; return; }
    for p in $(cat /proc/"$1"/task/*/children 2>/dev/null); do process_running "$p" "$2"; done
}

# Sum of the CPU time of one thread so far, in nanoseconds (first field of its schedstat).
thread_ns() { cut -d' ' -f1 "/proc/$1/task/$1/schedstat"; }
# The same for all the threads of a process.
process_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%d\n", s }'; }

# Prints "cpu_seconds wall_seconds main_thread_share_percent max_rss_kb player_share_percent"
# for one run of track $1 on the video driver $2 (dummy or x11).
run_vesperon() {
    local track="$1" video="$2" dir out pid child t0 t1 n0 n1 p0 p1 status
    dir="$(player_dir "run-$track" "$track")"
    out="$work/time.out"
    (cd "$dir" && SDL_VIDEODRIVER="$video" SDL_AUDIODRIVER=dummy exec_measured "$out" "$VESPERON") &
    pid=$!
    child=""
    while [ -z "$child" ]; do
        sleep 0.01
        kill -0 "$pid" 2>/dev/null || { echo "vesperon did not start ($video)" >&2; exit 1; }
        child="$(process_running "$pid" "$VESPERON")"
    done
    sleep "$WARMUP_SECONDS"
    t0="$(date +%s%N)"; n0="$(thread_ns "$child")"; p0="$(process_ns "$child")"
    sleep "$((PLAY_SECONDS - WARMUP_SECONDS))"
    t1="$(date +%s%N)"; n1="$(thread_ns "$child")"; p1="$(process_ns "$child")"
    kill -TERM "$child"
    wait "$pid"
    status="$(awk '{ print $4 }' "$out")"
    if [ "$status" != 0 ]; then
        echo "vesperon ended with status $status" >&2
        exit 1
    fi
    grep -q "^$track\$" <(sed -n 2p "$state/memory.vesp") || { echo "vesperon did not play $track" >&2; exit 1; }
    awk -v n0="$n0" -v n1="$n1" -v p0="$p0" -v p1="$p1" -v t0="$t0" -v t1="$t1" '{
        printf "%.3f %.2f %.3f %d %.3f\n", $1, $2, 100 * (n1 - n0) / (t1 - t0), $3, 100 * (p1 - p0) / (t1 - t0) }' "$out"
}

# Prints "cpu_seconds wall_seconds - max_rss_kb -" for one run of another player.
run_other() {
    local out="$work/time.out"
    (exec_measured "$out" "$@" >/dev/null 2>&1)
    awk '{ printf "%.3f %.2f - %d -\n", $1, $2, $3 }' "$out"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit; if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A results
record() {
    local name="$1" line="$2"
    [ -n "$line" ] || { echo "$name: no measurement" >&2; exit 1; }
    echo "$name run: cpu_s wall_s main_thread_% max_rss_kb player_% = $line"
    results[$name]+="$line"$'\n'
}

# The windowed runs each have an X server of their own, on a display that no other server on
# the machine holds (other programs' servers may have lost their lock files), tried again on
# another display when the program cannot connect.
xvfb=""
stop_x() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    xvfb=""
}
start_x() {
    local n=$((100 + RANDOM % 400))
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || grep -q "X11-unix/X$n\$" /proc/net/unix; do
        n=$((n + 1))
    done
    rm -f "$work/display"
    Xvfb ":$n" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$n"
}
run_windowed() {
    local line attempt
    trap stop_x EXIT
    for attempt in 1 2 3; do
        start_x
        if line="$(run_vesperon music.mp3 x11)"; then
            stop_x
            echo "$line"
            return
        fi
        stop_x
        echo "windowed run $attempt failed; trying another display" >&2
    done
    return 1
}
trap 'stop_x; rm -rf "$work"' EXIT

players=(vesperon_mp3 mpv_mp3 mpg123_decode vesperon_ogg mpv_ogg vesperon_flac mpv_flac vesperon_wav mpv_wav)
command -v Xvfb >/dev/null && players+=(vesperon_mp3_x11)
for ((i = 1; i <= RUNS; ++i)); do
    record vesperon_mp3 "$(run_vesperon music.mp3 dummy)"
    record mpv_mp3 "$(run_other mpv --no-config --no-video --ao=null "$work/music.mp3")"
    record mpg123_decode "$(run_other mpg123 -q -t "$work/music.mp3")"
    for format in ogg flac; do
        record "vesperon_$format" "$(run_vesperon "music.$format" dummy)"
        record "mpv_$format" "$(run_other mpv --no-config --no-video --ao=null "$work/music.$format")"
    done
    record vesperon_wav "$(run_vesperon music.wav dummy)"
    record mpv_wav "$(run_other mpv --no-config --no-video --ao=null "$work/music.wav")"
    command -v Xvfb >/dev/null && record vesperon_mp3_x11 "$(run_windowed)"
done

column_median() { printf '%s' "${results[$1]}" | awk -v c="$2" 'NF && $c != "-" { print $c }' | median; }

echo
echo "Medians of $RUNS runs, ${PLAY_SECONDS}-second track, 44.1 kHz stereo (MP3 at 128 kbps CBR, Ogg at quality 4, FLAC):"
printf '| %-16s | %8s | %7s | %14s | %9s | %10s |\n' player "CPU s" "wall s" "main thread %" "player %" "max RSS kB"
printf '|%s|%s|%s|%s|%s|%s|\n' "------------------" "----------" "---------" "----------------" "-----------" "------------"
for name in "${players[@]}"; do
    share="$(column_median "$name" 3)"
    whole="$(column_median "$name" 5)"
    printf '| %-16s | %8s | %7s | %14s | %9s | %10s |\n' "$name" "$(column_median "$name" 1)" \
        "$(column_median "$name" 2)" "${share:--}" "${whole:--}" "$(column_median "$name" 4)"
done
echo
for format in mp3 ogg flac; do
    awk -v f="$format" -v v="$(column_median "vesperon_$format" 1)" -v m="$(column_median "mpv_$format" 1)" \
        'BEGIN { printf "Vesperon / mpv CPU while playing the %s: %.2f (goal: at most 1.5)\n", toupper(f), v / m }'
done
awk -v s="$(column_median vesperon_wav 3)" \
    'BEGIN { printf "Main loop share of a core while playing the WAV: %.2f%% (goal: under 1%%)\n", s }'
awk -v s="$(column_median vesperon_wav 5)" \
    'BEGIN { printf "Whole player share of a core while playing the WAV: %.2f%% (goal: under 0.5%%)\n", s }'
