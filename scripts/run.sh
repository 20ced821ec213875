#!/usr/bin/env bash
# Installs what is missing, builds, and starts the player: in the directory given, or else
# in the demo library (made on first use).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh
if [ $# -ge 1 ]; then
  music_dir="$(cd "$1" && pwd)"
else
  music_dir="$root/build/demo"
  [ -d "$music_dir" ] || "$root/build/make_demo" "$music_dir"
fi
cd "$music_dir"
exec "$root/build/vesperon"
