#!/bin/bash
# The real program in a temporary directory: it resumes the remembered track, plays on to the
# next one when it ends, remembers that one, leaves on SIGTERM with the ok marker in place, and
# resumes the remembered track at the next start.
# Usage: bash resume.sh <path-to-vesperon> <source-dir>
set -u

binary=$(readlink -f "$1")
source "$(dirname "$0")/player.bash"

cd "$work" || fail "cannot enter $work"
make_tone a.wav 8000 1 1 440
make_tone b.wav 8000 1 4 660

# The seed already ends with the trailer the player writes, which its reader ignores.
write_memory "$work" a.wav traaaalala

# First run: a.wav resumes, ends after a second, b.wav follows and is remembered; the marker
# comes back once b.wav has played two seconds.
start_player
wait_for 150 '[ "$(remembered_track)" = b.wav ]' || fail "the memory file never named b.wav"
wait_for 100 '[ -f "$state/ok.vesp" ]' || fail "the ok marker was not created"
stop_player
[ -f "$state/ok.vesp" ] || fail "the ok marker is gone after leaving"
player_has_written || fail "the memory file lost its trailer"

# Second run: the trailer is taken off (the reader ignores it), so a rewrite shows.
head -c -10 "$state/memory.vesp" > memory.tmp && mv memory.tmp "$state/memory.vesp"
start_player
wait_for 100 player_has_written || fail "the second run did not start a track"
[ "$(remembered_track)" = b.wav ] || fail "the second run started $(remembered_track), not b.wav"
[ "$(sed -n 1p "$state/memory.vesp")" = "$work" ] || fail "the second run is not in $work"
stop_player
echo "resume: ok"
