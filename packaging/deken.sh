#!/bin/sh
# Builds pdtrio for the usual Pd (32-bit floats) and for a double-precision Pd (64-bit floats)
# and makes both deken packages, with their objects lists and checksums, in build-dist/.
# usage: packaging/deken.sh [DIST_DIR]
set -eu
cd "$(dirname "$0")/.."
dist=${1:-build-dist}
jobs=${JOBS:-2}
mkdir -p "$dist"
for floatsize in 32 64; do
    dir=build-deken-$floatsize
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPD_FLOATSIZE=$floatsize
    cmake --build "$dir" -j "$jobs" --target deken
    cp "$dir"/deken/*.dek "$dir"/deken/*.dek.txt "$dir"/deken/*.dek.sha256 "$dist"/
done
ls -l "$dist"
