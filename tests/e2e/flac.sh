#!/bin/bash
# The real program plays a FLAC to its end: a 3 s, 48 kHz stereo FLAC (resampled for the device)
# is resumed, and only once it has played its length does the player go on to the next track and
# remember that one. A FLAC the player refused would be passed over at once.
# Usage: bash flac.sh <path-to-vesperon> <source-dir>
set -u

binary=$(readlink -f "$1")
source "$(dirname "$0")/player.bash"

cd "$work" || fail "cannot enter $work"
make_tone a.flac 48000 2 3 440
make_tone b.wav 8000 1 4 660
[ "$(head -c 4 a.flac)" = fLaC ] || fail "sox did not write a FLAC stream"

write_memory "$work" a.flac
now() { date +%s%N; }

start_player
wait_for 100 player_has_written || fail "a.flac was not started"
started=$(now)
[ "$(remembered_track)" = a.flac ] || fail "a.flac did not play: the player went on to $(remembered_track)"
# An emulated CPU may play slower than real time, never faster.
wait_for 600 '[ "$(remembered_track)" = b.wav ]' || fail "the player never went on from a.flac to b.wav"
played_ms=$((($(now) - started) / 1000000))
[ "$played_ms" -ge 2500 ] || fail "a.flac gave way to b.wav after $played_ms ms, before its 3 s were played"
stop_player
echo "flac: a.flac played for $played_ms ms, then b.wav; ok"
