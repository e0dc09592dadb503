#!/bin/sh
# Makes the deken packages of pdtrio, each with its objects list and checksum, in build-dist/:
# one per target, each a release build of its own (the deken-TARGET presets of
# CMakePresets.json, in build-deken-TARGET/), and one of the sources.
# usage: packaging/deken.sh [DIST_DIR]
set -eu
cd "$(dirname "$0")/.."
dist=${1:-build-dist}
jobs=${JOBS:-2}
mkdir -p "$dist"

# Each deken-ARCH configure preset, one per row of packaging/targets.txt (cmake --list-presets
# lists them); the deken name and the binaries' extension follow from the build. The sources'
# package comes from the first of those builds.
presets=$(cmake --list-presets | sed -n 's/^ *"\(deken-[^"]*\)".*/\1/p')
[ -n "$presets" ] || { echo "deken.sh: no deken presets in CMakePresets.json" >&2; exit 1; }
for preset in $presets; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
    cp build-"$preset"/deken/*.dek build-"$preset"/deken/*.dek.txt build-"$preset"/deken/*.dek.sha256 "$dist"/
done
cmake --build --preset deken-sources
cp build-deken-*/deken/*"(Sources)".dek* "$dist"/
ls -l "$dist"
