#!/usr/bin/env bash
# Unpacks an armel root of the console build's -dev packages into $1 (default build-sysroot/armel),
# taken from the Debian archive this machine installs from. The packages are only extracted, never
# configured, so nothing of the host's own package set is touched. The root is kept between runs
# and made again only when the package list below changes.
set -euo pipefail
cd "$(dirname "$0")/.."
root="${1:-build-sysroot/armel}"

# Headers and libraries the console build and its tests link against.
packages=(libc6-dev libstdc++-12-dev
  libsdl1.2-dev libsdl-mixer1.2-dev libsdl-ttf2.0-dev libsdl-image1.2-dev libsdl-gfx1.2-dev
  libpng-dev libgtest-dev libgmock-dev
  libmpg123-dev libvorbis-dev libsndfile1-dev libxmp-dev libspeexdsp-dev libjpeg62-turbo-dev
  libmad0-dev)

# qemu-arm's -L looks up every absolute path in the root first: an empty tmp/ there would hide the
# host's /tmp from the programs under test.
rm -rf "$root/tmp"

stamp="$root/.vesperon-packages"
wanted="$(printf '%s\n' "${packages[@]}")"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  exit 0
fi

suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$f" ] || continue
  grep -q 'debian' "$f" && sources+=("$f")
done

rm -rf "$root"
mkdir -p "$(dirname "$root")"
include="$(IFS=,; echo "${packages[*]}")"
mmdebstrap --quiet --variant=extract --arch=armel --include="$include" "$suite" "$root" "${sources[@]}"

# Some -dev packages link their .so names with absolute paths, which would lead the linker to the
# host's own libraries: point them inside the root instead.
find "$root" -type l -lname '/*' | while read -r link; do
  target="$(readlink "$link")"
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$root$target")" "$link"
done
rm -rf "$root/tmp"
echo "$wanted" > "$stamp"
