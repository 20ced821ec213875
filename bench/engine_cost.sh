#!/usr/bin/env bash
# The music engine's CPU per second of audio and its peak heap, format by format, beside libmad
# decoding the same MP3 alone (tools/engine_cost.cpp). Makes the media with sox, lame, oggenc
# and ffmpeg, then runs the given command with the media directory and the seconds appended:
#
#   bash bench/engine_cost.sh [seconds] build/engine_cost
#   bash bench/engine_cost.sh 30 qemu-arm -cpu arm926 -L build-sysroot/armel build-arm-console/engine_cost
#
# Prints the tool's table; the figures are never a pass or a fail.
set -euo pipefail
shopt -s inherit_errexit
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
seconds=30
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    seconds="$1"
    shift
fi
[ $# -gt 0 ] || { echo "usage: engine_cost.sh [seconds] command..." >&2; exit 2; }

work="$(mktemp -d /tmp/vesperon-engine-cost.XXXXXX)"
trap 'rm -rf "$work"' EXIT
# The whole player's row starts the player: on SDL's dummy drivers, its memory and cache files in
# the scratch folder.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VESPERON_SCALE=1
export XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"

# Music rather than a pure tone, so that the encoders and decoders do ordinary work: a chord that
# moves, over a little noise (the recipe of play_cpu.sh), at both rates.
for rate in 44100 48000; do
    sox -n -r "$rate" -c 2 -b 16 "$work/music$rate.wav" synth "$seconds" \
        sine 220-440 sine 330-660 pinknoise remix 1,2v0.2 1v0.2,2,3v0.1 gain -6 2>/dev/null
done
mv "$work/music44100.wav" "$work/music.wav"
lame --quiet -b 128 --cbr "$work/music.wav" "$work/music.mp3"
lame --quiet -b 128 --cbr "$work/music48000.wav" "$work/music48.mp3"
oggenc --quiet -q 4 "$work/music.wav" -o "$work/music.ogg"
sox "$work/music.wav" "$work/music.flac"
sox "$work/music48000.wav" "$work/music48.flac"
rm "$work/music48000.wav"
ffmpeg -nostdin -v error -i "$work/music.wav" -c:a aac -b:a 128k "$work/music.m4a"
ffmpeg -nostdin -v error -i "$work/music.wav" -c:a alac "$work/alac.m4a"
# An hour of MP3 for the resume near its end: frames without a header frame, copied end to end,
# so that nothing but the frames themselves tells where the last minute starts.
lame --quiet -t -b 128 --cbr "$work/music.wav" "$work/frames.mp3"
for _ in $(seq $(((3600 + seconds - 1) / seconds))); do cat "$work/frames.mp3"; done >"$work/hour.mp3"
rm "$work/frames.mp3"
cp "$source_dir/tests/fixtures/libxmp_flowerpower.mod" "$work/module.mod"

"$@" "$work" "$seconds"
