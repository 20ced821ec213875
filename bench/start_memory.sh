#!/usr/bin/env bash
# Start-up of the whole process and its peak resident memory, in three working directories:
# an empty one, one of 2000 music files (listed by the start-up scan), and one whose memory
# file resumes a track.
#
#   bash bench/start_memory.sh [path/to/vesperon] [runs]
#
# Start-up is timed from the exec of the program to the return of its first present_screen
# (the first frame shown) and to the entry of its first main_loop_pass (start-up done), with
# uprobes on those two functions and the kernel's exec tracepoint; nothing in the program is
# changed for it. Needs root and perf with uprobes; without them only the memory is measured.
# Peak memory is VmHWM of /proc/PID/status two seconds after the start.
set -euo pipefail

VESPERON="$(realpath "${1:-build-bench/vesperon}")"
RUNS="${2:-5}"
GROUP=vespbench
[ -x "$VESPERON" ] || { echo "no program at $VESPERON (build it first)" >&2; exit 1; }
bash "$(dirname "$0")/../scripts/setup.sh" bench

work="$(mktemp -d /tmp/vesperon-start.XXXXXX)"
probes=0
cleanup() {
    [ "$probes" = 1 ] && perf probe -q -d "$GROUP:*" >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
# The player keeps its memory file in the state directory: a scratch one, never the user's.
export XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_STATE_HOME/vesperon"

mkdir "$work/empty" "$work/full" "$work/resume"
for i in $(seq -w 1 2000); do : > "$work/full/Some Artist - Song Number $i Of The Set.mp3"; done
sox -n -r 44100 -c 2 -b 16 "$work/resume/music.wav" synth 60 sine 440 gain -12
# The player flushes what it writes; the fresh files above must not be flushed on its time.
sync

resume_files() {
    {
        printf '%s\nmusic.wav\nno\n\x64\n' "$work/resume"
        printf '%s\n' /tmp/layout.skin no no no one 140 fil
        printf 'traaaalala'
    } > "$XDG_STATE_HOME/vesperon/memory.vesp"
    : > "$XDG_STATE_HOME/vesperon/ok.vesp"
}

if command -v perf >/dev/null &&
    perf probe -q -x "$VESPERON" -a "$GROUP:first_frame=present_screen%return" -a "$GROUP:loop_pass=main_loop_pass" \
        >/dev/null 2>&1; then
    probes=1
fi

# Prints "ms_to_first_frame ms_to_first_pass" for one start in directory $1.
start_times() {
    local dir="$1" data="$work/perf.data"
    (cd "$dir" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy perf record -q -o "$data" -e "$GROUP:*" \
        -e sched:sched_process_exec -- timeout -s TERM --preserve-status 1 "$VESPERON" >/dev/null 2>&1)
    perf script -i "$data" -F event,time 2>/dev/null | awk -v bin="$VESPERON" '
        /sched_process_exec/ { exec_t = $1 }
        /first_frame/ && !frame { frame = $1 }
        /loop_pass/ && !pass { pass = $1 }
        END { sub(":", "", exec_t); sub(":", "", frame); sub(":", "", pass)
              printf "%.1f %.1f\n", 1000 * (frame - exec_t), 1000 * (pass - exec_t) }'
}

# Prints "VmHWM_kB VmRSS_kB" two seconds after a start in directory $1.
peak_memory() {
    local dir="$1" pid line
    (cd "$dir" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy exec "$VESPERON") &
    pid=$!
    sleep 2
    line="$(awk '/^VmHWM/ { h = $2 } /^VmRSS/ { r = $2 } END { print h, r }' "/proc/$pid/status")"
    kill -TERM "$pid"
    wait "$pid" || { echo "vesperon ended with status $?" >&2; exit 1; }
    echo "$line"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit; if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "Start-up and peak memory, medians of $RUNS runs:"
printf '| %-22s | %14s | %14s | %10s | %10s |\n' "working directory" "first frame ms" "first pass ms" "VmHWM kB" "VmRSS kB"
printf '|%s|%s|%s|%s|%s|\n' "------------------------" "----------------" "----------------" "------------" "------------"
for kind in empty full resume; do
    times="" memory=""
    for ((i = 1; i <= RUNS; ++i)); do
        [ "$kind" = resume ] && resume_files
        [ "$probes" = 1 ] && times+="$(start_times "$work/$kind")"$'\n'
        [ "$kind" = resume ] && resume_files
        memory+="$(peak_memory "$work/$kind")"$'\n'
    done
    case "$kind" in
        empty) label="empty" ;;
        full) label="2000 music files" ;;
        resume) label="resuming a WAV track" ;;
    esac
    frame="n/a" pass="n/a"
    if [ "$probes" = 1 ]; then
        frame="$(printf '%s' "$times" | awk 'NF { print $1 }' | median)"
        pass="$(printf '%s' "$times" | awk 'NF { print $2 }' | median)"
    fi
    printf '| %-22s | %14s | %14s | %10s | %10s |\n' "$label" "$frame" "$pass" \
        "$(printf '%s' "$memory" | awk 'NF { print $1 }' | median)" "$(printf '%s' "$memory" | awk 'NF { print $2 }' | median)"
done
[ "$probes" = 1 ] || echo "(perf uprobes unavailable: start-up times not measured here; see BM_StartToFirstFrame)"
