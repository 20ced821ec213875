#!/bin/bash
# The demo library that ./scripts/run.sh starts the player in: make_demo builds it, its files are
# in the forms the player reads (ID3v1 and ID3v2 tags, MPEG frames, a FLAC with Vorbis comments
# and its cover inside, plain PCM, a ProTracker module, JPEG covers named after an album and a
# title, the playlist form with absolute paths), and the real program plays every track of it.
# Usage: bash demo.sh <path-to-vesperon> <source-dir>   (make_demo is beside vesperon)
set -u

binary=$(readlink -f "$1")
src=$(readlink -f "$2")
# VESPERON_MAKE_DEMO names another make_demo: an emulated CPU takes minutes to synthesise the music.
make_demo="${VESPERON_MAKE_DEMO:-$(dirname "$binary")/make_demo}"
source "$(dirname "$0")/player.bash"

[ -x "$make_demo" ] || fail "no make_demo at $make_demo"
"$make_demo" "$work/demo" "$src/assets/demo" >/dev/null || fail "make_demo failed"
demo=$(cd "$work/demo" && pwd -P)

python3 - "$demo" "$src" <<'EOF' || fail "the demo's files are not in the player's forms"
import os, struct, sys
demo, src = sys.argv[1], sys.argv[2]
problems = []

def check(ok, what):
    if not ok:
        problems.append(what)

def read(name):
    return open(os.path.join(demo, name), "rb").read()

# Title, artist, album and genre of the tagged MP3s; every MP3 starts with a 56 kbps frame.
tags = {
    "Evening Set/Lanterns.mp3": (b"Lanterns", b"The Vesper Trio", b"Evening Set", 10),
    "Evening Set/Slow River.mp3": (b"Slow River", b"The Vesper Trio", b"Evening Set", 8),
    "Evening Set/Firefly Waltz.mp3": (b"Firefly Waltz", b"The Vesper Trio", b"Evening Set", 32),
}
for name, (title, artist, album, genre) in tags.items():
    data = read(name)
    tag = data[-128:]
    field = lambda at: tag[at:at + 30].rstrip(b"\0")
    check(tag[:3] == b"TAG", name + ": no ID3v1 tag")
    check((field(3), field(33), field(63), tag[127]) == (title, artist, album, genre), name + ": tag fields")
    check(data[0] == 0xFF and data[1] >> 4 == 0xF and data[2] >> 4 == 4, name + ": first bytes are not a 56 kbps frame")
modern = read("Caf\u00e9 Lumi\u00e8re/R\u00eaverie.mp3")
check(modern[:4] == b"ID3\x04" and b"APIC" in modern[:20000] and modern[-128:-125] != b"TAG",
      "the UTF-8 track: not ID3v2.4 only with its cover")
for name in ("Tidepool/Glass Shells.ogg", "Tidepool/Low Tide.ogg"):
    check(read(name)[:4] == b"OggS", name + ": not Ogg")
flac = read("Night Ferry/Harbour Lights.flac")
check(flac[:4] == b"fLaC" and struct.unpack(">I", flac[18:22])[0] >> 12 == 48000,
      "the FLAC is not a 48 kHz FLAC stream")
blocks, at, last = [], 4, False
while not last and at + 4 <= len(flac):
    last, kind, length = flac[at] & 0x80, flac[at] & 0x7F, int.from_bytes(flac[at + 1:at + 4], "big")
    blocks.append((kind, flac[at + 4:at + 4 + length]))
    at += 4 + length
pictures = [body for kind, body in blocks if kind == 6]
comments = b"".join(body for kind, body in blocks if kind == 4).lower()
check(len(pictures) == 1 and b"image/jpeg" in pictures[0] and b"\xff\xd8" in pictures[0], "the FLAC has no JPEG cover inside")
check(all(c in comments for c in (b"title=harbour lights", b"artist=the vesper trio", b"album=night ferry")),
      "the FLAC's Vorbis comments")
wav = read("Morning Bell.wav")
check(wav[:4] == b"RIFF" and wav[8:16] == b"WAVEfmt " and struct.unpack("<H", wav[20:22])[0] == 1, "the WAV is not plain PCM")
check(read("Pebble Dance.mod")[1080:1084] == b"M.K.", "the module is not a ProTracker M.K. module")
for name in ("Evening Set/Evening Set.jpg", "Evening Set/Firefly Waltz.jpg"):
    check(read(name)[:2] == b"\xff\xd8", name + ": not JPEG")
if os.path.exists(os.path.join(src, "assets/sample.skin")):
    check(read("sample.skin") == open(os.path.join(src, "assets/sample.skin"), "rb").read(), "sample.skin differs")
entries = ["Evening Set/Firefly Waltz.mp3", "Morning Bell.wav", "Tidepool/Glass Shells.ogg",
           "Night Ferry/Harbour Lights.flac", "Evening Set/Lanterns.mp3", "Pebble Dance.mod"]
want = b"##EXTM3U:\n" + b"".join(b"#EXTINF:\n" + (demo + "/" + e).encode() + b"\r\n" for e in entries)
check(read("Vesperon Demo.m3u") == want, "the playlist's bytes")
size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(demo) for f in fs)
check(size < 2000000, "the demo takes %d bytes" % size)
for p in problems:
    print(p, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF

# Each track, as the remembered one, is started by the real program: the memory file it writes
# back names that track (a file the mixer cannot load would be passed over for the next one).
play() {
    local dir=$1 track=$2
    cd "$dir" || fail "no directory $dir"
    write_memory "$dir" "$track"
    start_player
    wait_for 100 player_has_written || fail "$track was not started"
    [ "$(remembered_track)" = "$track" ] || fail "$track did not play: the player went on to $(remembered_track)"
    stop_player
    rm -f memory.vesp ok.vesp
}

play "$demo/Evening Set" "Lanterns.mp3"
play "$demo/Evening Set" "Slow River.mp3"
play "$demo/Evening Set" "Firefly Waltz.mp3"
play "$demo/Tidepool" "Glass Shells.ogg"
play "$demo/Tidepool" "Low Tide.ogg"
play "$demo/Café Lumière" "Rêverie.mp3"
play "$demo/Night Ferry" "Harbour Lights.flac"
play "$demo" "Morning Bell.wav"
play "$demo" "Pebble Dance.mod"
echo "demo: ok"
