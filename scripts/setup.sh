#!/usr/bin/env bash
# Installs the Debian packages a task needs, when they are missing.
#
#   scripts/setup.sh [GROUP...]
#
# Groups: run (building and running the player; always included), tests (the test command),
# fuzz (tests/fuzz/run.sh), bench (bench/run_all.sh). Recommended packages are left out: the
# names below are all that is needed.
set -euo pipefail

run=(build-essential cmake pkg-config
  libsdl1.2-dev libsdl-mixer1.2-dev libsdl-ttf2.0-dev libsdl-image1.2-dev libsdl-gfx1.2-dev libx11-dev libpng-dev libjpeg-dev
  libmpg123-dev libvorbis-dev libsndfile1-dev libxmp-dev libspeexdsp-dev
  libopusfile-dev libavformat-dev libavcodec-dev libavutil-dev libsystemd-dev fonts-wqy-microhei)
# The test command also compiles the benchmarks, so that they keep building, and runs the engine's
# tests against the console's integer decoders too (libmad, Tremor, libmodplug, libswresample).
tests=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool x11-apps sox lame vorbis-tools opus-tools ffmpeg python3 loudgain
  desktop-file-utils playerctl dbus-daemon dbus-bin
  g++-arm-linux-gnueabi qemu-user-static binfmt-support
  libmad0-dev libvorbisidec-dev libmodplug-dev libswresample-dev)
# clang only recommends its runtimes (libFuzzer, the sanitizers).
fuzz=(clang libclang-rt-dev)
bench=(libbenchmark-dev sox lame vorbis-tools mpv mpg123 python3 libmad0-dev)

packages=("${run[@]}")
for group in "$@"; do
  case "${group#--}" in
    run) ;;
    tests) packages+=("${tests[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    *) echo "setup.sh: no group $group (run, tests, fuzz, bench)" >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
packages_are="packages are" package_s="packages"
[ ${#missing[@]} -gt 1 ] || packages_are="package is" package_s="package"

install=(apt-get install -y --no-install-recommends "${missing[@]}")
# Says what root must run, and why this user cannot, then stops.
ask_root() {
  cat >&2 <<EOF
setup.sh: ${#missing[@]} Debian $packages_are missing: ${missing[*]}
Only root can install them, and $1. As root, run:

    apt-get update && ${install[*]}

then start this command again.
EOF
  exit 1
}
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || ask_root "there is no sudo here"
  # sudo may ask for a password only where someone can type it.
  if ! sudo -n true 2>/dev/null; then
    # Asked to validate without a password, sudo says whether this user may use it at all.
    [[ "$(LC_ALL=C sudo -n -v 2>&1)" != *"may not run sudo"* ]] || ask_root "this user may not use sudo"
    if [ -t 0 ] && [ -t 2 ]; then
      echo "setup.sh: ${#missing[@]} Debian $packages_are missing; installing needs sudo." >&2
      sudo -v || ask_root "sudo refused"
    else
      ask_root "sudo needs a password, which cannot be typed here"
    fi
  fi
  sudo_cmd=(sudo)
fi

# apt says little that matters when it works: its output is shown only when it fails.
quietly() {
  local out
  if ! out=$("$@" 2>&1); then
    printf '%s\n' "$out" >&2
    return 1
  fi
}

# On a machine just booted an unattended upgrade may hold apt's lock for minutes, and a second
# terminal may too: apt-get is tried at once, and when the lock is taken it waits for it (saying
# so once), instead of failing with "Could not get lock".
LOCK_WAIT=600
lock_told=
apt_get() {
  local out
  out=$("${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=0 "$@" 2>&1) && return 0
  if ! grep -qE "Could not get lock|Unable to acquire|Unable to lock" <<<"$out"; then
    printf '%s\n' "$out" >&2
    return 1
  fi
  if [ -z "$lock_told" ]; then
    echo "setup.sh: another apt holds the package lock (an automatic upgrade, or another terminal); waiting for it, at most $((LOCK_WAIT / 60)) minutes..." >&2
    lock_told=1
  fi
  quietly "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=$LOCK_WAIT "$@"
}

export DEBIAN_FRONTEND=noninteractive
echo "Installing ${#missing[@]} missing Debian $package_s with apt-get: ${missing[*]}"
apt_get update ||
  echo "setup.sh: apt-get update failed (above); trying with the package lists there are" >&2
# A simulated install counts what comes with them.
count=$(apt-get install -s --no-install-recommends "${missing[@]}" 2>/dev/null | grep -c '^Inst ' || true)
echo "With what they need, that is ${count} packages; downloading and unpacking them may take a few minutes..."
start=$SECONDS
if ! apt_get install -y --no-install-recommends "${missing[@]}"; then
  echo "setup.sh: apt-get could not install the packages (its output is above)." >&2
  exit 1
fi
echo "Installed in $((SECONDS - start)) s."
