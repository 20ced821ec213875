#!/usr/bin/env bash
# Unpacks an armel root of the console build's -dev packages into $1 (default build-sysroot/armel),
# taken from the Debian archive this machine installs from. apt-get downloads them with a private
# state of its own beside the root (armel, nothing installed) and dpkg-deb unpacks them: no
# package is configured, the host's own package set is untouched, and no privilege, chroot or
# user namespace is needed, so any user can make it. The root is kept between runs and made
# again only when the package list below changes.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(realpath -m "${1:-build-sysroot/armel}")"

# Headers and libraries the console build and its tests link against (libsystemd-dev: the desktop
# variant's remote control, built for ARM too).
packages=(libc6-dev libstdc++-12-dev libsystemd-dev
  libsdl1.2-dev libsdl-mixer1.2-dev libsdl-ttf2.0-dev libsdl-image1.2-dev libsdl-gfx1.2-dev libx11-dev
  libpng-dev libgtest-dev libgmock-dev
  libmpg123-dev libvorbis-dev libsndfile1-dev libxmp-dev libspeexdsp-dev libjpeg62-turbo-dev
  libmad0-dev libvorbisidec-dev libmodplug-dev libswresample-dev
  libopusfile-dev libavformat-dev libavcodec-dev libavutil-dev)

# qemu-arm's -L looks up every absolute path in the root first: an empty tmp/ there would hide the
# host's /tmp from the programs under test.
rm -rf "$root/tmp"

stamp="$root/.vesperon-packages"
wanted="$(printf '%s\n' "${packages[@]}")"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  exit 0
fi

apt_dir="$root.apt"
rm -rf "$root" "$apt_dir"
mkdir -p "$apt_dir"/{lists/partial,archives/partial,sources.list.d,preferences.d}
: > "$apt_dir/status"
# The Debian sources of this machine; its proxy and keyrings serve as they are, its pins do not.
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  if [ -s "$f" ] && grep -q 'debian' "$f"; then cp "$f" "$apt_dir/sources.list.d/"; fi
done
apt_armel=(apt-get -q -o APT::Architecture=armel -o APT::Architectures::=armel
  -o Dir::State::Lists="$apt_dir/lists" -o Dir::State::status="$apt_dir/status"
  -o Dir::State::extended_states="$apt_dir/extended_states" -o Dir::Cache="$apt_dir"
  -o Dir::Cache::Archives="$apt_dir/archives"
  -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
  -o Dir::Etc::Preferences="$apt_dir/preferences" -o Dir::Etc::PreferencesParts="$apt_dir/preferences.d"
  -o APT::Install-Recommends=false)
# root's apt would download as the _apt user, who cannot reach a checkout in a private home.
[ "$(id -u)" -ne 0 ] || apt_armel+=(-o APT::Sandbox::User=root)

# apt says little that matters when it works: its output is shown only when it fails.
quietly() {
  local out
  if ! out=$("$@" 2>&1); then
    printf '%s\n' "$out" >&2
    echo "console-sysroot.sh: apt-get could not download the armel packages from this machine's" \
      "Debian sources (its output is above)." >&2
    exit 1
  fi
}
echo "Downloading the armel packages of the console build into $apt_dir..."
quietly "${apt_armel[@]}" --error-on=any update
quietly "${apt_armel[@]}" --yes --download-only install "${packages[@]}"

# The layout of a Debian 12 system: /bin, /lib and /sbin are links into /usr, and the packages'
# files under them land there.
mkdir -p "$root/usr/bin" "$root/usr/lib" "$root/usr/sbin"
for d in bin lib sbin; do ln -s "usr/$d" "$root/$d"; done
debs=("$apt_dir"/archives/*.deb)
for deb in "${debs[@]}"; do
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$root" --keep-directory-symlink --no-same-owner
done
echo "Unpacked ${#debs[@]} armel packages ($(du -sm "$apt_dir/archives" | cut -f1) MB) into $root."
rm -rf "$apt_dir"

# Some -dev packages link their .so names with absolute paths, which would lead the linker to the
# host's own libraries: point them inside the root instead.
find "$root" -type l -lname '/*' | while read -r link; do
  target="$(readlink "$link")"
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$root$target")" "$link"
done
rm -rf "$root/tmp"
echo "$wanted" > "$stamp"
