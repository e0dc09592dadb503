#!/bin/sh
# Runs every plug-in benchmark once and writes bench/RESULTS.md: each figure beside its floor
# from the same run.  usage: bench/run.sh [BUILD_DIR]   (default: build, configured if needed)
# BENCH_REPETITIONS (default 15) sets the repetitions whose median is kept; they run
# interleaved, so that a figure and its floor meet the same disturbances of the machine.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
reps=${BENCH_REPETITIONS:-15}
programs="vorlix tembril zarvel"

# The benchmarks come with the tests (BUILD_TESTING), which ./build.sh demo turns off.
if [ -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DBUILD_TESTING=ON >/dev/null
else
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
fi
targets=""
for p in $programs; do targets="$targets ${p}_bench"; done
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target $targets pdrun tembril

out=$build/bench-results
rm -rf "$out"
mkdir -p "$out"
for p in $programs; do
    echo "== ${p}_bench"
    "$build/bench/$p/${p}_bench" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
        --benchmark_min_time=0.1 --benchmark_report_aggregates_only=true \
        --benchmark_out="$out/${p}_bench.json" --benchmark_out_format=json
done
# tembril's read, its peak memory on an ordinary file and on 1 GB of digits
python3 bench/tembril_memory.py "$build/cli/pdrun" "$out/tembril_memory.json"
python3 bench/results.py bench/RESULTS.md "$out"/*.json
echo "wrote bench/RESULTS.md"
