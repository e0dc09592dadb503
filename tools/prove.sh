#!/bin/sh
# Proves the plug-ins survive: the whole suite under AddressSanitizer and UndefinedBehavior-
# Sanitizer (a GCC build and a clang build), the suite under valgrind's memcheck, and each
# fuzz target for a bounded time. Any report fails the run.
# usage: tools/prove.sh [sanitize|valgrind|fuzz|all]...   (default: all)
# FUZZ_SECONDS (default 60) bounds each fuzz target. The builds are presets of
# CMakePresets.json: native (build/), asan (build-asan/) and fuzz (build-fuzz/).
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
fuzz_seconds=${FUZZ_SECONDS:-60}

# The sanitizers' options, the ones the sanitizer presets' test runs set, for the fuzz runs.
set -a
. cmake/sanitizer.env
set +a

say() { printf '\n==== %s\n' "$*"; }

# What each stage needs beyond build.sh's packages, by the Debian package that brings it.
require() {
    missing=""
    for want; do
        case "$want" in
            clang) command -v clang++-14 >/dev/null 2>&1 || missing="$missing clang-14" ;;
            runtimes) [ -f "$(clang-14 -print-resource-dir 2>/dev/null)/lib/linux/libclang_rt.fuzzer-x86_64.a" ] ||
                          missing="$missing libclang-rt-14-dev" ;;
            symbolizer) command -v llvm-symbolizer >/dev/null 2>&1 || command -v llvm-symbolizer-14 >/dev/null 2>&1 ||
                            missing="$missing llvm-14" ;;
            valgrind) command -v valgrind >/dev/null 2>&1 || missing="$missing valgrind" ;;
        esac
    done
    if [ -n "$missing" ]; then
        echo "tools/prove.sh: missing Debian packages:$missing" >&2
        exit 1
    fi
}

# The suite in a sanitized build: GCC's, then clang's (whose UBSan checks more, and which
# is the build the fuzz targets come from).
sanitize() {
    require clang runtimes symbolizer
    say "suite under ASan + UBSan, GCC (build-asan/)"
    cmake --preset asan >/dev/null
    cmake --build --preset asan -j "$jobs"
    ctest --preset asan -j "$jobs"
    fuzz_build
    say "suite under ASan + UBSan, clang (build-fuzz/)"
    ctest --preset fuzz -j "$jobs"
}

fuzz_build() {
    [ -n "${fuzz_built:-}" ] && return
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "$jobs"
    fuzz_built=1
}

# The suite of the normal build, every test program under memcheck. valgrind replaces malloc
# in the executable too unless told not to: the host counts the plug-ins' allocations there,
# so it is left to pass them on to libc's, which valgrind watches.
valgrind_suite() {
    require valgrind
    say "suite under valgrind memcheck (build/)"
    # the native preset turns the suite back on where ./build.sh demo turned it off in build/
    cmake --preset native >/dev/null
    cmake --build --preset native -j "$jobs"
    # (ctest's dashboard mode, -T, does not take its test folder from a preset)
    ctest --test-dir build -T memcheck -j "$jobs" --output-on-failure \
        --overwrite MemoryCheckCommand="$(command -v valgrind)" \
        --overwrite MemoryCheckSuppressionFile="$PWD/tools/valgrind.supp" \
        --overwrite "MemoryCheckCommandOptions=--error-exitcode=97 --leak-check=full --errors-for-leak-kinds=definite --show-leak-kinds=definite --soname-synonyms=somalloc=nouserintercepts --trace-children=yes --trace-children-skip=/usr/*,/bin/*"
}

# Each target for fuzz_seconds, from a copy of its committed corpus (the repository's corpus
# is not changed). A crash, a sanitizer report or a failed check stops the run, and leaves
# the input under build-fuzz/fuzz-runs/TARGET/ with the target's log.
fuzz_runs() {
    require clang runtimes symbolizer
    fuzz_build
    summary=""
    for bin in build-fuzz/fuzz/fuzz_*; do
        [ -x "$bin" ] || continue
        name=$(basename "$bin")
        work=build-fuzz/fuzz-runs/$name
        rm -rf "$work"
        mkdir -p "$work/corpus" "$work/found"
        cp fuzz/corpus/"$name"/* "$work/corpus/"
        say "fuzzing $name for ${fuzz_seconds}s"
        if ! "$bin" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 \
                -artifact_prefix="$work/found/" "$work/corpus" >"$work/log" 2>&1; then
            tail -n 60 "$work/log"
            echo "$name failed: the input is in $work/found/ (replay it: FUZZ_VERBOSE=1 $bin $work/found/*)" >&2
            return 1
        fi
        done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -n 1)
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
        rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log")
        cov=$(echo "$done_line" | sed -n 's/.*cov: \([0-9]*\).*/\1/p')
        ft=$(echo "$done_line" | sed -n 's/.*ft: \([0-9]*\).*/\1/p')
        corpus=$(echo "$done_line" | sed -n 's/.*corp: \([0-9]*\).*/\1/p')
        summary="$summary$(printf '%-18s %10s %8s %6s %6s %7s' "$name" "$runs" "$rate" "$cov" "$ft" "$corpus")
"
    done
    say "fuzz runs: ${fuzz_seconds}s each, no failure"
    printf '%-18s %10s %8s %6s %6s %7s\n' target executions exec/s cov ft corpus
    printf '%s' "$summary"
}

[ $# -gt 0 ] || set -- all
for what; do
    case "$what" in
        sanitize) sanitize ;;
        valgrind) valgrind_suite ;;
        fuzz) fuzz_runs ;;
        all) sanitize; valgrind_suite; fuzz_runs ;;
        *) echo "usage: $0 [sanitize|valgrind|fuzz|all]..." >&2; exit 2 ;;
    esac
done
say "proved: $*"
