#!/bin/bash
# The real program plays an M4A and an Opus file to their ends: real files of other programs'
# test data (AAC-LC of 3.7 s, Opus of 11.4 s after its pre-skip) are listed, the M4A is resumed,
# and each gives way to the next only once it has played its length. A file the player refused
# would be passed over at once.
# Usage: bash opus_m4a.sh <path-to-vesperon> <source-dir>
set -u

binary=$(readlink -f "$1")
fixtures=$(readlink -f "$2")/tests/fixtures
source "$(dirname "$0")/player.bash"

cd "$work" || fail "cannot enter $work"
cp "$fixtures/mutagen_has-tags.m4a" a.m4a || fail "no M4A fixture"
cp "$fixtures/mutagen_example.opus" b.opus || fail "no Opus fixture"
make_tone c.wav 8000 1 4 660

write_memory "$work" a.m4a
now() { date +%s%N; }

start_player
wait_for 100 player_has_written || fail "a.m4a was not started"
started=$(now)
[ "$(remembered_track)" = a.m4a ] || fail "a.m4a did not play: the player went on to $(remembered_track)"
# An emulated CPU may play slower than real time, never faster.
wait_for 600 '[ "$(remembered_track)" = b.opus ]' || fail "the player never went on from a.m4a to b.opus"
m4a_ms=$((($(now) - started) / 1000000))
[ "$m4a_ms" -ge 3200 ] || fail "a.m4a gave way to b.opus after $m4a_ms ms, before its 3.7 s were played"
started=$(now)
wait_for 1500 '[ "$(remembered_track)" = c.wav ]' || fail "the player never went on from b.opus to c.wav"
opus_ms=$((($(now) - started) / 1000000))
[ "$opus_ms" -ge 10800 ] || fail "b.opus gave way to c.wav after $opus_ms ms, before its 11.4 s were played"
stop_player
echo "opus_m4a: a.m4a played for $m4a_ms ms, b.opus for $opus_ms ms, then c.wav; ok"
