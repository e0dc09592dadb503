#!/bin/sh
# Line and branch coverage of the plug-in sources reached by each fuzz target's corpus, with
# llvm-cov: the targets are rebuilt in build-cov/ (the coverage preset) with the plug-ins
# instrumented, each replays its corpus once, and the report covers the plug-in's own source
# files.
# usage: tools/fuzz_coverage.sh [CORPUS_ROOT]   (default fuzz/corpus, one folder per target)
set -eu
cd "$(dirname "$0")/.."
root=${1:-fuzz/corpus}
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset coverage >/dev/null
cmake --build --preset coverage -j "$jobs"
out=build-cov/coverage
rm -rf "$out"
mkdir -p "$out"
for bin in build-cov/fuzz/fuzz_*; do
    [ -x "$bin" ] || continue
    name=$(basename "$bin")
    plugin=$(echo "$name" | sed 's/^fuzz_//; s/_.*//')
    [ -d "$root/$name" ] || continue
    binary=$(echo "build-cov/$plugin/$plugin".*)   # beside NAME-help.pd, the one NAME.*
    # every instrumented module (the plug-in) writes its own profile: %m tells them apart
    LLVM_PROFILE_FILE="$out/$name-%p-%m.profraw" "$bin" -runs=0 "$root/$name" >"$out/$name.log" 2>&1
    llvm-profdata-14 merge -o "$out/$name.profdata" "$out/$name"-*.profraw
    echo "== $name: $(ls "$root/$name" | wc -l) inputs, coverage of $plugin/"
    llvm-cov-14 report "$binary" -instr-profile="$out/$name.profdata" \
        "$PWD/$plugin" | sed -n '1,2p;/^-/d;/\.cpp/p;/^TOTAL/p'
    llvm-cov-14 show "$binary" -instr-profile="$out/$name.profdata" \
        "$PWD/$plugin" >"$out/$name.lines.txt"
done
echo "line by line: $out/*.lines.txt"
