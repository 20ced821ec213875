#!/usr/bin/env bash
# Configures and builds into build/ (extra arguments go to cmake; BUILD_TARGET builds that target
# instead of all). What the compiler says (warnings, errors) shows; the progress lines do not.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${BUILD_DIR:-build}"
cmake -S . -B "$dir" "$@" >/dev/null
start=$SECONDS
progress='^\[ *[0-9]+%\] |^(Scanning dependencies|Consolidate compiler generated dependencies) of target '
if ! cmake --build "$dir" -j "$(nproc)" ${BUILD_TARGET:+--target "$BUILD_TARGET"} 2>&1 |
  { grep --line-buffered -Ev "$progress" || true; }; then
  echo "build.sh: building $dir failed (the compiler's output is above)" >&2
  exit 1
fi
echo "Built $dir${BUILD_TARGET:+ ($BUILD_TARGET)} in $((SECONDS - start)) s."
