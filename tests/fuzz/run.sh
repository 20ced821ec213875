#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a given number of seconds.
#
#   tests/fuzz/run.sh SECONDS [TARGET...]
#
# SECONDS 0 only builds. Without targets every one runs, one after the other. The build goes to
# $FUZZ_BUILD_DIR (default /tmp/vesperon-fuzz); new inputs collect in its corpus/ folder, next to
# the few seeds of tests/fuzz/corpus, and crashers in its crashes/ folder. A crasher worth
# keeping goes to tests/fuzz/regressions/TARGET/, where the test suite replays it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:?usage: run.sh SECONDS [TARGET...]}"
shift
build="${FUZZ_BUILD_DIR:-/tmp/vesperon-fuzz}"
bash "$root/scripts/setup.sh" fuzz
all_targets=(music_file track_file playlist memory_file no_case sort skin_colours tags picture opus mp4)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
cmake -S "$root" -B "$build/core" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS="$sanitize -fsanitize=fuzzer-no-link" \
  -DVESPERON_TESTS=OFF -DVESPERON_BENCH=OFF >/dev/null
cmake --build "$build/core" --target vesperon_core -j 2 >/dev/null
libs="$(pkg-config --libs sdl x11 libsystemd libmpg123 vorbisfile sndfile libxmp speexdsp opusfile) -lSDL_mixer -lSDL_ttf -lSDL_image -lSDL_gfx -lpng -ljpeg"
for t in "${targets[@]}"; do
  source="$root/tests/fuzz/fuzz_$t.cpp"
  [ -f "$source" ] || { echo "no fuzz target $t" >&2; exit 2; }
  if [ ! -x "$build/fuzz_$t" ] || [ "$source" -nt "$build/fuzz_$t" ] ||
     [ "$root/tests/fuzz/targets.h" -nt "$build/fuzz_$t" ] ||
     [ "$build/core/libvesperon_core.a" -nt "$build/fuzz_$t" ]; then
    # shellcheck disable=SC2086
    clang++ -std=c++17 $sanitize -fsanitize=fuzzer -I "$root" "$source" \
      "$build/core/libvesperon_core.a" $libs -o "$build/fuzz_$t"
  fi
done
[ "$seconds" -gt 0 ] || exit 0

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VESPERON_SCALE=1
# Leak reports would come from the system's SDL libraries. A damaged image header can ask for
# an absurd allocation: the library gets null back, as it would from malloc without ASan.
export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}"
status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  crashes="$build/crashes/$t"
  mkdir -p "$corpus" "$crashes"
  seeds=()
  for d in "$root/tests/fuzz/corpus/$t" "$root/tests/fuzz/regressions/$t"; do
    [ -d "$d" ] && seeds+=("$d")
  done
  echo "== $t: $seconds s"
  if ! nice "$build/fuzz_$t" -max_total_time="$seconds" -max_len=8192 -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" "${seeds[@]}" 2>"$build/$t.log"; then
    echo "   $t FAILED: see $build/$t.log and $crashes" >&2
    status=1
  fi
  grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$t.log" | sed 's/^/   /' || true
  echo "   corpus: $(find "$corpus" -type f | wc -l) inputs"
done
exit $status
