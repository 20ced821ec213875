#!/bin/bash
# The demo library that ./scripts/run.sh starts the player in: make_demo builds it, its files are
# in the forms the player reads (ID3v1 and ID3v2 tags, MPEG frames, a FLAC with Vorbis comments,
# an Ogg Opus with OpusTags and an M4A with iTunes tags, each with its cover inside, plain PCM, a
# ProTracker module, JPEG covers named after an album and a title, the playlist form with absolute
# paths), and the real program plays every track of it.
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
# Made again, the same bytes (the ARM stage plays the library the build machine made): only the
# playlist differs, as it names its tracks by their paths.
"$make_demo" "$work/again" "$src/assets/demo" >/dev/null || fail "make_demo failed the second time"
diff -r --exclude="Vesperon Demo.m3u" "$demo" "$work/again" >&2 || fail "make_demo made other bytes the second time"
rm -rf "$work/again"

python3 - "$demo" "$src" <<'EOF' || fail "the demo's files are not in the player's forms"
import base64, os, re, struct, sys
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
for name, title in (("R\u00eaverie.mp3", "R\u00eaverie"), ("\u5915\u51ea.mp3", "\u5915\u51ea\u306e\u6e2f")):
    modern = read("Caf\u00e9 Lumi\u00e8re/" + name)
    check(modern[:4] == b"ID3\x04" and b"APIC" in modern[:20000] and modern[-128:-125] != b"TAG",
          name + ": not ID3v2.4 only with its cover")
    check(b"TIT2" in modern[:200] and b"\x03" + title.encode() in modern[:200], name + ": not its UTF-8 title")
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

# The Opus: its first page holds only OpusHead (mono, 48 kHz); OpusTags follows with the texts and
# the cover as a base64 FLAC PICTURE block. Ogg pages are read by their segment tables.
def ogg_packets(data):
    packets, packet, at = [], b"", 0
    while at + 27 <= len(data) and data[at:at + 4] == b"OggS":
        count = data[at + 26]
        lacing = data[at + 27:at + 27 + count]
        at += 27 + count
        for size in lacing:
            packet += data[at:at + size]
            at += size
            if size < 255:
                packets.append(packet)
                packet = b""
    return packets, at == len(data)

packets, whole = ogg_packets(read("Night Ferry/Open Water.opus"))
check(whole and len(packets) > 100, "the Opus is not a whole Ogg stream")
head = packets[0] if packets else b""
check(head[:8] == b"OpusHead" and head[9] == 1 and struct.unpack("<I", head[12:16])[0] == 48000,
      "the Opus has no mono 48 kHz OpusHead")
opus_tags = {}
if len(packets) > 1 and packets[1][:8] == b"OpusTags":
    tags, at = packets[1], 8
    at += 4 + struct.unpack("<I", tags[at:at + 4])[0]  # the vendor string
    count, at = struct.unpack("<I", tags[at:at + 4])[0], at + 4
    for _ in range(count):
        size = struct.unpack("<I", tags[at:at + 4])[0]
        key, _, value = tags[at + 4:at + 4 + size].partition(b"=")
        opus_tags[key.upper()] = value
        at += 4 + size
check(all(opus_tags.get(k) == v for k, v in ((b"TITLE", b"Open Water"), (b"ARTIST", b"The Vesper Trio"),
          (b"ALBUM", b"Night Ferry"), (b"DATE", b"2025"), (b"GENRE", b"Ambient"))) and b"COMMENT" in opus_tags,
      "the Opus's OpusTags comments")
picture = base64.b64decode(opus_tags.get(b"METADATA_BLOCK_PICTURE", b""))
check(picture[:4] == b"\0\0\0\x03" and b"image/jpeg" in picture and b"\xff\xd8" in picture,
      "the Opus has no JPEG front cover in METADATA_BLOCK_PICTURE")

# The M4A: its atoms are walked from the top; the audio is AAC (mp4a with an esds whose object
# type is 0x40, MPEG-4 audio) and the iTunes items hold the texts and a JPEG cover.
m4a = read("Night Ferry/Far Shore.m4a")
def atoms(at, end):
    found = {}
    while at + 8 <= end:
        size = struct.unpack(">I", m4a[at:at + 4])[0]
        if size < 8 or at + size > end:
            break
        found.setdefault(m4a[at + 4:at + 8], (at + 8, at + size))
        at += size
    return found
# Atoms whose children follow fields of their own: meta (version and flags), stsd (version, flags
# and the entry count), mp4a (the audio sample entry's 28 bytes).
CHILDREN_AFTER = {b"meta": 4, b"stsd": 8, b"mp4a": 28}
def atom(path):
    start, end = 0, len(m4a)
    for depth, name in enumerate(path):
        span = atoms(start, end).get(name)
        if span is None:
            return b""
        start, end = span
        if depth + 1 < len(path):
            start += CHILDREN_AFTER.get(name, 0)
    return m4a[start:end]
check(m4a[4:12] == b"ftypM4A ", "the M4A's ftyp is not M4A")
entry = [b"moov", b"trak", b"mdia", b"minf", b"stbl", b"stsd", b"mp4a"]
mp4a = atom(entry)
check(struct.unpack(">H", mp4a[24:26])[0] == 44100, "the M4A's mp4a entry is not at 44.1 kHz")
# In the esds: a decoder configuration (tag 4) for MPEG-4 audio (0x40) in an audio stream (0x15),
# whose decoder-specific information (tag 5) names AAC-LC (object type 2), 44.1 kHz (rate index 4)
# and one channel.
esds = atom(entry + [b"esds"])
config = re.search(rb"\x04[\x80-\xff]{0,3}[\x00-\x7f]\x40\x15", esds)
specific = re.search(rb"\x05[\x80-\xff]{0,3}[\x00-\x7f](..)", esds, re.S)
audio = specific.group(1) if specific else b"\0\0"
check(config and (audio[0] >> 3, (audio[0] & 7) << 1 | audio[1] >> 7, audio[1] >> 3 & 15) == (2, 4, 1) and atom([b"mdat"]) != b"",
      "the M4A holds no mono AAC-LC audio at 44.1 kHz")
items = [b"moov", b"udta", b"meta", b"ilst"]
for name, want in ((b"\xa9nam", b"Far Shore"), (b"\xa9ART", b"The Vesper Trio"), (b"\xa9alb", b"Night Ferry"),
                   (b"\xa9day", b"2025"), (b"\xa9gen", b"Ambient"), (b"\xa9cmt", b"AAC-LC in M4A, iTunes tags")):
    check(atom(items + [name, b"data"])[8:] == want, "the M4A's iTunes item " + name.decode("latin-1"))
check(atom(items + [b"covr", b"data"])[8:10] == b"\xff\xd8", "the M4A has no JPEG cover atom")

wav = read("Morning Bell.wav")
check(wav[:4] == b"RIFF" and wav[8:16] == b"WAVEfmt " and struct.unpack("<H", wav[20:22])[0] == 1, "the WAV is not plain PCM")
check(read("Pebble Dance.mod")[1080:1084] == b"M.K.", "the module is not a ProTracker M.K. module")
for name in ("Evening Set/Evening Set.jpg", "Evening Set/Firefly Waltz.jpg"):
    check(read(name)[:2] == b"\xff\xd8", name + ": not JPEG")
if os.path.exists(os.path.join(src, "assets/sample.skin")):
    check(read("sample.skin") == open(os.path.join(src, "assets/sample.skin"), "rb").read(), "sample.skin differs")
entries = ["Evening Set/Firefly Waltz.mp3", "Morning Bell.wav", "Tidepool/Glass Shells.ogg",
           "Night Ferry/Harbour Lights.flac", "Night Ferry/Far Shore.m4a", "Evening Set/Lanterns.mp3",
           "Night Ferry/Open Water.opus", "Pebble Dance.mod"]
want = b"##EXTM3U:\n" + b"".join(b"#EXTINF:\n" + (demo + "/" + e).encode() + b"\r\n" for e in entries)
check(read("Vesperon Demo.m3u") == want, "the playlist's bytes")
size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(demo) for f in fs)
check(size < 2100000, "the demo takes %d bytes" % size)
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
    rm -f "$state/memory.vesp" "$state/ok.vesp"
}

play "$demo/Evening Set" "Lanterns.mp3"
play "$demo/Evening Set" "Slow River.mp3"
play "$demo/Evening Set" "Firefly Waltz.mp3"
play "$demo/Tidepool" "Glass Shells.ogg"
play "$demo/Tidepool" "Low Tide.ogg"
play "$demo/Café Lumière" "Rêverie.mp3"
play "$demo/Café Lumière" "夕凪.mp3"
play "$demo/Night Ferry" "Harbour Lights.flac"
play "$demo/Night Ferry" "Open Water.opus"
play "$demo/Night Ferry" "Far Shore.m4a"
play "$demo" "Morning Bell.wav"
play "$demo" "Pebble Dance.mod"
echo "demo: ok"
