#!/bin/sh
# Runs every plug-in benchmark once and writes bench/RESULTS.md: each figure beside its floor
# from the same run.  usage: bench/run.sh   (on the native preset's build, build/)
# BENCH_REPETITIONS (default 15) sets the repetitions whose median is kept; they run
# interleaved, so that a figure and its floor meet the same disturbances of the machine.
set -eu
cd "$(dirname "$0")/.."
build=build
reps=${BENCH_REPETITIONS:-15}

# The benchmarks come with the tests, which the native preset turns back on where
# ./build.sh demo turned them off.
cmake --preset native >/dev/null
cmake --build --preset bench -j "$(nproc 2>/dev/null || echo 2)"

out=$build/bench-results
rm -rf "$out"
mkdir -p "$out"
# every benchmark program of the build, one per object that has a folder in bench/
for bench in "$build"/bench/*/*_bench; do
    p=$(basename "$bench" _bench)
    echo "== ${p}_bench"
    "$bench" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
        --benchmark_min_time=0.1 --benchmark_report_aggregates_only=true \
        --benchmark_out="$out/${p}_bench.json" --benchmark_out_format=json
done
# tembril's read, its peak memory on an ordinary file and on 1 GB of digits
python3 bench/tembril_memory.py "$build/cli/pdrun" "$out/tembril_memory.json"
# pdrun's own: the memory of a long run, the time of large spectra
python3 bench/pdrun_bench.py "$build/cli/pdrun" "$out/pdrun_bench.json"
python3 bench/results.py bench/RESULTS.md "$out"/*.json
echo "wrote bench/RESULTS.md"
