#!/usr/bin/env bash
# The console's CPU: builds both variants for 32-bit ARM (Debian's armel) against an armel root
# of the project's -dev packages and runs their tests under qemu-arm, emulating an ARMv5TE
# (arm926). Needs build/embed_asset and build/make_demo from the normal build (scripts/build.sh).
# Extra arguments go to both ctest runs.
set -euo pipefail
cd "$(dirname "$0")/.."
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VESPERON_SCALE=1
jobs="$(nproc)"
root="$PWD/build-sysroot/armel"
cpu=arm926

start=$SECONDS
bash scripts/console-sysroot.sh "$root"
sysroot_time=$((SECONDS - start))

start=$SECONDS
cross=(-DCMAKE_TOOLCHAIN_FILE=cmake/console-toolchain.cmake -DCONSOLE_SYSROOT="$root" -DCONSOLE_QEMU_CPU="$cpu"
  -DEMBED_ASSET_EXECUTABLE="$PWD/build/embed_asset" -DVESPERON_BENCH=OFF -DVESPERON_TEST_TIMEOUT=1200)
BUILD_DIR=build-arm bash scripts/build.sh "${cross[@]}"
BUILD_DIR=build-arm-console bash scripts/build.sh "${cross[@]}" -DVESPERON_CONSOLE=ON
BUILD_DIR=build-arm-console BUILD_TARGET=console-package bash scripts/build.sh
build_time=$((SECONDS - start))

# ARM programs started by other programs (the end-to-end scripts, gtest's re-executed death-test
# children) need the kernel to hand them to qemu: binfmt_misc, with qemu-user-static's entry.
# The emulated CPU and the root of the ARM libraries then come from the environment.
export QEMU_CPU="$cpu" QEMU_LD_PREFIX="$root"
# The demo library is the same bytes whoever makes it; the build machine's make_demo makes it in
# seconds where the emulated one takes minutes of soft-float synthesis.
export VESPERON_MAKE_DEMO="$PWD/build/make_demo"
binfmt_ready() { build-arm/vesperon_tests --gtest_list_tests >/dev/null 2>&1; }
register_binfmt() {
  local as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo -n)
  [ -e /proc/sys/fs/binfmt_misc/register ] ||
    "${as_root[@]}" mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null || return 1
  "${as_root[@]}" update-binfmts --enable qemu-arm >/dev/null 2>&1
}
# desktop.sh times its key holds and steps by the wall clock (a held DOWN must reach the last file
# and stop there); the emulated player is several times slower and fails those steps. It runs in
# the x86 stages.
skip=(-E '^e2e_desktop$')
if ! binfmt_ready && ! { register_binfmt && binfmt_ready; }; then
  echo "binfmt_misc cannot start ARM programs here: the end-to-end scripts and the death test that" \
    "re-executes the test program are skipped; every other test runs directly through qemu-arm." \
    "Registering qemu-arm with the kernel needs root (or sudo without a password); as root, run:"
  echo
  echo "    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null; update-binfmts --enable qemu-arm"
  echo
  skip=(-E '^e2e_|ExitInOptionsEndsTheProgram')
fi

start=$SECONDS
bash scripts/ctest.sh build-arm -j "$jobs" "${skip[@]}" "$@"
bash scripts/ctest.sh build-arm-console -j "$jobs" "${skip[@]}" "$@"
test_time=$((SECONDS - start))

# What the console variant's engine costs per second of audio, format by format, beside libmad
# alone on the same MP3, on the same emulated CPU: figures to read, not a verdict. The tool runs
# the engine, and the player's loop in-process on the stand-ins the tests use (the register
# window in memory, no button device); the console program itself never runs here.
start=$SECONDS
qemu="$(command -v qemu-arm || command -v qemu-arm-static)"
echo "The console engine's cost under qemu-arm -cpu $cpu (CPU per second of audio; ratios to libmad alone):"
bash bench/engine_cost.sh 30 "$qemu" -cpu "$cpu" -L "$root" build-arm-console/engine_cost
bench_time=$((SECONDS - start))
echo "ARM stage: armel root ${sysroot_time}s, cross builds ${build_time}s, tests under qemu-arm ${test_time}s," \
  "engine cost ${bench_time}s"
