#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a compile of the console variant.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh tests
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VESPERON_SCALE=1
jobs="$(nproc)"

# The run command configures the same build without them.
bash scripts/build.sh -DVESPERON_TESTS=ON -DVESPERON_BENCH=ON
(cd build && ctest --output-on-failure -j "$jobs")

BUILD_DIR=build-sanitize bash scripts/build.sh -DVESPERON_SANITIZE=ON -DVESPERON_BENCH=OFF
# Leak reports would come from the system's SDL and X libraries; errors of our own still fail.
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")

# The console variant (its button device, register window and launcher) must keep compiling.
# scripts/test-arm.sh builds both variants for the console's ARM and runs their tests under
# qemu-arm; it joins this command once its whole run is green here.
BUILD_DIR=build-console bash scripts/build.sh -DVESPERON_CONSOLE=ON -DVESPERON_TESTS=OFF -DVESPERON_BENCH=OFF
echo "All tests passed; the console variant compiles."
