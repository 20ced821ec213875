#!/usr/bin/env bash
# Installs what is missing, builds, and starts the player: in the directory given, or else in
# the demo library (made on first use in build/demo).
#   ./scripts/run.sh [<music-directory>]
# The player keeps its memory file (memory.vesp, ok.vesp) in ~/.local/state/vesperon.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
music_dir=
if [ $# -ge 1 ]; then
  music_dir="$(cd "$1" 2>/dev/null && pwd)" || { echo "run.sh: $1 is not a directory" >&2; exit 1; }
fi
cd "$root"
bash scripts/setup.sh
build="$root/${BUILD_DIR:-build}"
# Only what running needs: the tests and benchmarks are built by the test command.
cmake -S . -B "$build" -DVESPERON_TESTS=OFF -DVESPERON_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target vesperon make_demo
if [ -z "$music_dir" ]; then
  music_dir="$build/demo"
  if [ ! -d "$music_dir" ]; then
    # A half-made library would be used as it is next time: remove it when making fails.
    "$build/make_demo" "$music_dir" "$root/assets/demo" || { rm -rf "$music_dir"; exit 1; }
  fi
fi
cd "$music_dir"
exec "$build/vesperon"
