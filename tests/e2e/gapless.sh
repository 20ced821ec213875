#!/bin/bash
# The real program plays the halves of one tone, split at a sample that is no frame boundary,
# as one: its output, captured through SDL's disk audio driver, holds the whole tone's length
# within 5 ms, without a silent sample or a step beyond the tone's own slope at the join (for
# MP3, beyond what its coding gives), in WAV, FLAC, Ogg Vorbis and MP3.
# Usage: bash gapless.sh <path-to-vesperon> <source-dir>
set -u

binary=$(readlink -f "$1")
source "$(dirname "$0")/player.bash"

for tool in sox lame oggenc python3; do
    command -v "$tool" >/dev/null || fail "$tool is needed to make the tracks"
done
cd "$work" || fail "cannot enter $work"

# 3 s and 2 s: time enough for a slow machine to open the next track before each join, and
# both long enough to be remembered (a track is, once it has played a second).
split=132337
sox -n -r 44100 -c 2 -b 16 -t wavpcm whole.wav synth 5.0 sine 440 vol 0.5 || fail "sox whole.wav"
sox whole.wav -t wavpcm a.wav trim 0 "${split}s" && sox whole.wav -t wavpcm b.wav trim "${split}s" || fail "sox halves"
# After the halves: silence, which ends the tone in the capture.
sox -n -r 44100 -c 2 -b 16 -t wavpcm z.wav trim 0 1.5 || fail "sox z.wav"

# format | how a half is made from its WAV ($1 in, $2 out) | the largest step at the join:
# "slope N" (N times the tone's own) or "noise N" (N times the largest step away from the join).
# MP3 halves are encoded apart, each encoder seeing silence past its edge: their coding error is
# about four times larger at the join than in the middle, and ffmpeg's gapless decoding of the
# same halves makes a step as large.
formats=(
    "wav|cp \$1 \$2|slope 1.05"
    "flac|sox \$1 \$2|slope 1.05"
    "ogg|oggenc -Q -q 6 \$1 -o \$2|noise 1.5"
    "mp3|lame --quiet -b 192 \$1 \$2|noise 4"
)

for entry in "${formats[@]}"; do
    IFS='|' read -r ext make limit <<<"$entry"
    dir="$work/$ext"
    mkdir -p "$dir" && cp z.wav "$dir/z.wav"
    for half in a b; do
        bash -c "$make" _ "$half.wav" "$dir/$half.$ext" >/dev/null 2>&1 || fail "cannot make $half.$ext"
    done
    cd "$dir" || fail "no $dir"
    write_memory "$dir" "a.$ext"
    # The disk driver writes each buffer of 512 frames (11.6 ms) after a pause of 10 ms: about the
    # device's pace.
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$ext.raw" SDL_DISKAUDIODELAY=10 start_player
    wait_for 300 '[ "$(remembered_track)" = z.wav ]' || fail "$ext: the player never went on to z.wav"
    wait_for 300 '[ "$(remembered_track)" = "a.$ext" ]' || fail "$ext: z.wav never ended"
    stop_player
    python3 - "$work/$ext.raw" "$split" "$limit" <<'PY' || fail "$ext: the halves did not play as one"
import math, struct, sys
data = open(sys.argv[1], "rb").read()
left = struct.unpack("<%dh" % (len(data) // 4 * 2), data[: len(data) // 4 * 4])[0::2]
split, (kind, factor) = int(sys.argv[2]), sys.argv[3].split()
start = next(i for i, v in enumerate(left) if abs(v) > 4)
quiet, end = 0, None
for i in range(start, len(left)):
    quiet = quiet + 1 if abs(left[i]) <= 4 else 0
    if quiet >= 441:
        end = i - quiet + 1
        break
problems = []
frames = end - start
if abs(frames - 220500) > 220:
    problems.append("%d frames of tone, not 220500 (within 220)" % frames)
tone = left[start:end]
runs, quiet = 0, 0
for v in tone:
    quiet = quiet + 1 if abs(v) <= 4 else 0
    runs = max(runs, quiet)
if runs > 1:
    problems.append("a run of %d silent samples inside the tone" % runs)
step = lambda s: max(abs(s[i] - s[i - 1]) for i in range(1, len(s)))
at_join = step(tone[split - 64: split + 64])
# The remembered volume is 120 of 128.
level = 0.5 * 32767 * 120 / 128
slope = 2 * math.pi * 440 / 44100 * level
# The second half lies where the whole tone has it: no sample lost or added at the join.
error = lambda at: max(abs(tone[n] - level * math.sin(2 * math.pi * 440 * n / 44100)) for n in range(at, at + 2000))
if error(split + 20000) > 1.5 * error(split // 2) + 0.01 * level:
    problems.append("the second half is shifted: error %d, %d in the first" % (error(split + 20000), error(split // 2)))
allowed = slope * float(factor) + 2 if kind == "slope" else step(tone[4410: split - 2000]) * float(factor)
if at_join > allowed:
    problems.append("a step of %d at the join (at most %d)" % (at_join, allowed))
print("%d frames of tone, step %d at the join (at most %d)" % (frames, at_join, allowed))
for p in problems:
    print(p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
    cd "$work" || fail "cannot enter $work"
done
echo "gapless: ok"
