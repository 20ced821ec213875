#!/bin/bash
# The real program in a temporary directory: it resumes the remembered track, plays on to the
# next one when it ends, remembers that one, leaves on SIGTERM with the ok marker in place, and
# resumes the remembered track at the next start.
# Usage: bash resume.sh <path-to-vesperon> <source-dir>
set -u

binary=$(readlink -f "$1")
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VESPERON_SCALE=1

work=$(mktemp -d /tmp/vesperon-e2e.XXXXXX)
pid=
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/memory.vesp" ] && { echo "memory file:" >&2; od -c "$work/memory.vesp" | head -20 >&2; }
    exit 1
}

command -v sox >/dev/null || fail "sox is needed to make the tracks"
cd "$work" || fail "cannot enter $work"
sox -n -r 8000 -c 1 -b 16 -t wavpcm a.wav synth 1 sine 440 vol 0.3 || fail "sox a.wav"
sox -n -r 8000 -c 1 -b 16 -t wavpcm b.wav synth 4 sine 660 vol 0.3 || fail "sox b.wav"

# Line 4 is the raw volume byte (120, "x") and its newline; the trailer is not read.
printf '%s\na.wav\nno\nx\n/tmp/layout.skin\nno\nno\nno\none\n140\nfil\ntraaaalala' "$work" > memory.vesp
: > ok.vesp

remembered_track() { sed -n 2p memory.vesp 2>/dev/null; }

# Waits (at most $1 tenths of a second) until the condition in $2 holds.
wait_for() {
    local limit=$1 i=0
    while ! eval "$2"; do
        i=$((i + 1))
        [ "$i" -ge "$limit" ] && return 1
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
}

stop_player() {
    kill -TERM "$pid"
    local i=0
    while kill -0 "$pid" 2>/dev/null; do
        i=$((i + 1))
        [ "$i" -ge 100 ] && fail "the player did not leave within 10 s of SIGTERM"
        sleep 0.1
    done
    wait "$pid"
    local status=$?
    pid=
    [ "$status" -eq 0 ] || fail "the player left with status $status"
}

# First run: a.wav resumes, ends after a second, b.wav follows and is remembered; the marker
# comes back once b.wav has played two seconds.
"$binary" > stdout1.txt 2>&1 &
pid=$!
wait_for 150 '[ "$(remembered_track)" = b.wav ]' || fail "the memory file never named b.wav"
wait_for 100 '[ -f ok.vesp ]' || fail "the ok marker was not created"
stop_player
[ -f ok.vesp ] || fail "the ok marker is gone after leaving"
tail -c 10 memory.vesp | grep -qx traaaalala || fail "the memory file lost its trailer"

# Second run: the trailer is taken off (the reader ignores it), so a rewrite shows.
head -c -10 memory.vesp > memory.tmp && mv memory.tmp memory.vesp
"$binary" > stdout2.txt 2>&1 &
pid=$!
wait_for 100 'tail -c 10 memory.vesp | grep -qx traaaalala' || fail "the second run did not start a track"
[ "$(remembered_track)" = b.wav ] || fail "the second run started $(remembered_track), not b.wav"
[ "$(sed -n 1p memory.vesp)" = "$work" ] || fail "the second run is not in $work"
stop_player
echo "resume: ok"
