#!/usr/bin/env bash
# Renders the demo library's masters with make_demo and encodes them into the small files kept
# in assets/demo (MP3 at 56 kbps CBR, Ogg Vorbis, JPEG covers). Run it after changing a song or
# a cover; make_demo then copies these files into every demo library it builds.
#   usage: tools/make_demo_media.sh [<build-dir>]   (needs lame, oggenc and ImageMagick's convert)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
out="$root/assets/demo"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target make_demo >/dev/null
"$build/make_demo" --masters "$work"
mkdir -p "$out"
for wav in "$work"/mp3/*.wav; do
  # Plain CBR frames at 44.1 kHz, no encoder header frame: the player reads the bit rate from the
  # first frame and the length from the size.
  lame --quiet -m m -b 56 --cbr --resample 44.1 -t "$wav" "$out/$(basename "$wav" .wav).mp3"
done
for wav in "$work"/ogg/*.wav; do
  oggenc --quiet -q 1 -o "$out/$(basename "$wav" .wav).ogg" "$wav"
done
for bmp in "$work"/jpg/*.bmp; do
  convert "$bmp" -strip -quality 85 "$out/$(basename "$bmp" .bmp).jpg"
done
ls -l "$out"
