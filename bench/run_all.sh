#!/usr/bin/env bash
# Builds Release and runs every measurement: the in-process benchmarks (Google Benchmark), the
# CPU cost of playing against mpv and mpg123, start-up time with peak memory, and the music
# engine's cost per format beside libmad (natively, and under qemu-arm when the ARM stage has
# built the console variant in build-arm-console). Prints one table for each.
#
#   bash bench/run_all.sh            # BUILD_DIR (default build-bench), RUNS (default 5)
#   BENCH_FILTER=Search bash bench/run_all.sh   # only the benchmarks matching a pattern
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build-bench}"
RUNS="${RUNS:-5}"

bash scripts/setup.sh bench
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DVESPERON_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target vesperon vesperon_bench engine_cost >/dev/null

echo "== Paths of the program (Google Benchmark, $(nproc) cores, load: $(cut -d' ' -f1-3 /proc/loadavg)) =="
json="$(mktemp /tmp/vesperon-bench.XXXXXX.json)"
trap 'rm -f "$json"' EXIT
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$BUILD_DIR/vesperon_bench" \
    --benchmark_filter="${BENCH_FILTER:-.}" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$json" --benchmark_out_format=json >/dev/null
python3 - "$json" <<'EOF'
import json, sys

runs = json.load(open(sys.argv[1]))["benchmarks"]
skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations", "real_time",
        "cpu_time", "time_unit", "family_index", "per_family_instance_index", "aggregate_name", "aggregate_unit",
        "label", "error_occurred", "error_message", "big_o", "rms"}
fits = {}
print("| benchmark | real time | CPU time | details |")
print("|---|---:|---:|---|")
for r in runs:
    if r.get("aggregate_name") == "median":
        name = r["run_name"].replace("/min_time:2.000", "")
        unit = r["time_unit"]
        details = [r.get("label", "")] + ["%s=%.6g" % (k, v) for k, v in r.items() if k not in skip]
        print("| %s | %.3g %s | %.3g %s | %s |" % (name, r["real_time"], unit, r["cpu_time"], unit,
                                                 " ".join(d for d in details if d)))
    elif r.get("aggregate_name") == "BigO":
        fits[r["run_name"]] = "grows as %s: %.3g %s per item (CPU)" % (r["big_o"], r["cpu_coefficient"], r["time_unit"])
    elif r.get("aggregate_name") == "RMS":
        print("| %s | | | %s, fit within %.0f%% RMS |" % (r["run_name"], fits[r["run_name"]], 100 * r["rms"]))
EOF

echo
echo "== Playing: whole-process CPU against mpv and mpg123 =="
bash bench/play_cpu.sh "$BUILD_DIR/vesperon" "$RUNS" | sed -n '/^Medians/,$p'

echo
echo "== Start-up and peak memory of the whole process =="
bash bench/start_memory.sh "$BUILD_DIR/vesperon" "$RUNS"

echo
echo "== The music engine per format, beside libmad alone on the same MP3 (this machine) =="
bash bench/engine_cost.sh 30 "$BUILD_DIR/engine_cost"
qemu="$(command -v qemu-arm || command -v qemu-arm-static || true)"
if [ -x build-arm-console/engine_cost ] && [ -n "$qemu" ] && [ -d build-sysroot/armel ]; then
    echo
    echo "== The same for the console variant, under qemu-arm -cpu arm926 =="
    bash bench/engine_cost.sh 30 "$qemu" -cpu arm926 -L build-sysroot/armel build-arm-console/engine_cost
fi
