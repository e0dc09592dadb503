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

# Linux amd64, arm64, armv7 and i386 (Debian's cross compilers), Windows amd64 and i386
# (MinGW-w64), and macOS x86_64, arm64 and universal (clang and lld), each for 32- and 64-bit
# floats; the deken name and the binaries' extension follow from the build
# (packaging/targets.txt).
for target in amd64-32 amd64-64 arm64-32 arm64-64 armv7-32 armv7-64 i386-32 i386-64 \
    windows-amd64-32 windows-amd64-64 windows-i386-32 windows-i386-64 \
    darwin-amd64-32 darwin-amd64-64 darwin-arm64-32 darwin-arm64-64 darwin-fat-32 darwin-fat-64; do
    cmake --preset "deken-$target"
    cmake --build --preset "deken-$target" -j "$jobs"
    cp build-deken-"$target"/deken/*.dek build-deken-"$target"/deken/*.dek.txt \
        build-deken-"$target"/deken/*.dek.sha256 "$dist"/
done
cmake --build --preset deken-sources
cp build-deken-amd64-32/deken/*"(Sources)".dek* "$dist"/
ls -l "$dist"
