#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and both variants built for the console's
# 32-bit ARM with their tests under emulation.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh tests
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VESPERON_SCALE=1
jobs="$(nproc)"

# The run command configures the same build without them.
bash scripts/build.sh -DVESPERON_TESTS=ON -DVESPERON_BENCH=ON
bash scripts/ctest.sh build -j "$jobs"

BUILD_DIR=build-sanitize bash scripts/build.sh -DVESPERON_SANITIZE=ON -DVESPERON_BENCH=OFF
# Leak reports would come from the system's SDL and X libraries; errors of our own still fail.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 bash scripts/ctest.sh build-sanitize -j "$jobs"

# The console's CPU: both variants cross-built for 32-bit ARM, their tests (the end-to-end scripts
# too) under qemu-arm; the console variant's build also lays out the card's package.
bash scripts/test-arm.sh
echo "All tests passed, on x86-64 and under ARM emulation."
