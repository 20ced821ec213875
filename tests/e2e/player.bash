# Shared by the end-to-end scripts that run the real program headless in a throwaway directory.
# Source it after setting `binary`; it makes $work, where the music lies, and $state, where the
# player keeps its memory file (its state directory), and takes the player and both away on exit.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VESPERON_SCALE=1

top=$(mktemp -d /tmp/vesperon-e2e.XXXXXX)
work="$top/work"
export XDG_STATE_HOME="$top/state" XDG_CACHE_HOME="$top/cache" HOME="$top"
state="$XDG_STATE_HOME/vesperon"
mkdir -p "$work" "$state"
pid=
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    rm -rf "$top"
}
trap cleanup EXIT

# Says what went wrong, with the memory file and the player's output.
fail() {
    echo "FAIL: $*" >&2
    [ -f "$state/memory.vesp" ] && { echo "memory file:" >&2; od -c "$state/memory.vesp" | head -20 >&2; }
    [ -s "$work/player.log" ] && { echo "player output:" >&2; tail -20 "$work/player.log" >&2; }
    exit 1
}

# A memory file that resumes track $2 of directory $1 (volume byte
# "x", 120), followed by $3 when given (the reader ignores what follows), and the ok marker.
write_memory() {
    printf '%s\n%s\nno\nx\n/tmp/layout.skin\nno\nno\nno\none\n140\nfil\n%s' "$1" "$2" "${3:-}" > "$state/memory.vesp"
    : > "$state/ok.vesp"
}

# A sine tone in $work, made with sox: make_tone FILE RATE CHANNELS SECONDS HZ. The type comes
# from the name; a WAV is plain PCM, which SDL_mixer reads.
make_tone() {
    command -v sox >/dev/null || fail "sox is needed to make the tracks"
    local type=${1##*.}
    [ "$type" = wav ] && type=wavpcm
    sox -n -r "$2" -c "$3" -b 16 -t "$type" "$work/$1" synth "$4" sine "$5" vol 0.3 || fail "sox $1"
}

remembered_track() { sed -n 2p "$state/memory.vesp" 2>/dev/null; }

# The player ends every memory file it writes with this trailer.
player_has_written() { tail -c 10 "$state/memory.vesp" 2>/dev/null | grep -qx traaaalala; }

start_player() {
    "$binary" > "$work/player.log" 2>&1 &
    pid=$!
}

# Waits (at most $1 tenths of a second) until the condition in $2 holds; fails at once when the
# player has ended.
wait_for() {
    local limit=$1 i=0
    while ! eval "$2"; do
        i=$((i + 1))
        [ "$i" -ge "$limit" ] && return 1
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
}

# The player, told to leave by `how`, must be gone within `seconds` with status 0.
await_exit() {
    local seconds=$1 how=$2 i=0
    while kill -0 "$pid" 2>/dev/null; do
        i=$((i + 1))
        [ "$i" -ge $((seconds * 10)) ] && fail "the player did not leave within $seconds s of $how"
        sleep 0.1
    done
    wait "$pid"
    local status=$?
    pid=
    [ "$status" -eq 0 ] || fail "the player left with status $status ($how)"
}

# SIGTERM, then the player must leave within 10 s with status 0.
stop_player() {
    kill -TERM "$pid"
    await_exit 10 SIGTERM
}
