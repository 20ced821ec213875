#!/bin/bash
# The real program from the command line: --help and --version, a wrong folder refused, a folder
# or a song named on the command line, the player's files in the state directory (an old memory
# file in the start folder taken over once), and what `cmake --install` puts in place.
# Usage: bash command_line.sh <path-to-vesperon> <source-dir>
set -u

binary=$(readlink -f "$1")
src=$(readlink -f "$2")
build=$(dirname "$binary")
source "$(dirname "$0")/player.bash"

cd "$work" || fail "cannot enter $work"
mkdir -p album other
make_tone album/a.wav 8000 1 30 440
make_tone other/b.wav 8000 1 30 660
album="$work/album"

"$binary" --help > "$work/help.log" 2>&1 || fail "--help ended with an error"
grep -q "^Usage: vesperon \[FOLDER | SONG\]" "$work/help.log" || fail "--help said: $(head -3 "$work/help.log")"
[ "$("$binary" --version)" = "vesperon 1.0" ] || fail "--version said: $("$binary" --version)"
for bad in "$work/missing" "$work/album/a.wav/x" "--loud"; do
    "$binary" "$bad" > "$work/bad.log" 2>&1 && fail "$bad was accepted"
    grep -q "^vesperon: " "$work/bad.log" || fail "no message for $bad: $(cat "$work/bad.log")"
done

# A song named on the command line plays in its folder; the files go to the state directory,
# which the player makes private to the user, none into the folder it was started from or the
# music's.
rm -rf "$XDG_STATE_HOME"
"$binary" album/a.wav > "$work/player.log" 2>&1 &
pid=$!
wait_for 100 player_has_written || fail "the named song did not play"
[ "$(sed -n 1,2p "$state/memory.vesp")" = "$album
a.wav" ] || fail "the memory file names $(sed -n 1,2p "$state/memory.vesp")"
wait_for 100 '[ -f "$state/ok.vesp" ]' || fail "no marker in the state directory"
stop_player
[ -f "$state/position.vesp" ] || fail "no position file in the state directory"
leftover=$(find "$work" -name '*.vesp')
[ -z "$leftover" ] || fail "files written beside the music: $leftover"
[ "$(stat -c %a "$state")" = 700 ] || fail "the state directory is open to others: $(stat -c %a "$state")"

# A folder named on the command line is browsed, not the remembered one (which would resume
# a.wav): at the way out the memory file names the named folder.
# The player takes the marker away once it has read the memory file.
start_and_stop() {
    : > "$state/ok.vesp"
    "$binary" "$@" > "$work/player.log" 2>&1 &
    pid=$!
    wait_for 100 '[ ! -f "$state/ok.vesp" ]' || fail "the player did not read its memory file"
    stop_player
}
start_and_stop "$work/other"
[ "$(sed -n 1p "$state/memory.vesp")" = "$work/other" ] || fail "started in $(sed -n 1p "$state/memory.vesp")"

# An old memory file in the start folder, with its marker, is taken over when the state
# directory has none, and only then.
rm -rf "$state"
cd "$work/other" || fail "no folder other"
write_old_memory() {
    printf '%s\n%s\nno\nx\n/tmp/layout.skin\nno\nno\nno\none\n140\nfil\n' "$album" a.wav > memory.vesp
    : > ok.vesp
}
write_old_memory
start_player
wait_for 100 '[ "$(remembered_track)" = a.wav ]' || fail "the old memory file did not resume a.wav"
stop_player
[ ! -f ok.vesp ] || fail "the old marker is still there"
write_old_memory
printf '%s\n' "$work/other" > "$state/memory.vesp"
start_and_stop
[ "$(sed -n 1p "$state/memory.vesp")" = "$work/other" ] || fail "an old memory file was taken over a second time"
cd "$work" || fail "cannot enter $work"

# The install: the program, the menu's entry (which desktop-file-validate accepts) and the icon,
# which tools/make_icon draws again byte for byte.
cmake --install "$build" --prefix "$work/prefix" > "$work/install.log" 2>&1 || fail "cmake --install: $(tail -3 "$work/install.log")"
for f in bin/vesperon share/applications/vesperon.desktop share/icons/hicolor/128x128/apps/vesperon.png; do
    [ -f "$work/prefix/$f" ] || fail "the install lacks $f"
done
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$work/prefix/share/applications/vesperon.desktop" || fail "the desktop entry is not valid"
else
    fail "desktop-file-validate is missing (scripts/setup.sh tests installs it)"
fi
"$build/make_icon" "$work/icon.png" 128 || fail "make_icon failed"
cmp -s "$work/icon.png" "$src/assets/vesperon.png" || fail "assets/vesperon.png is not what make_icon draws"
echo "command_line: ok"
