#!/bin/sh
# Makes the deken packages of pdtrio, each with its objects list and checksum, in build-dist/:
# one per target (a release build of its own, in build-deken-TARGET/) and one of the sources.
# usage: packaging/deken.sh [DIST_DIR]
set -eu
cd "$(dirname "$0")/.."
dist=${1:-build-dist}
jobs=${JOBS:-2}
mkdir -p "$dist"

# package TARGET CMAKE_ARGS...: configures build-deken-TARGET with the arguments that name
# the target (float size, toolchain file), builds it and copies its package to $dist. The
# deken name (Linux-amd64-32, ...) and the binaries' extension follow from the build.
package() {
    dir=build-deken-$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@"
    cmake --build "$dir" -j "$jobs" --target deken
    cp "$dir"/deken/*.dek "$dir"/deken/*.dek.txt "$dir"/deken/*.dek.sha256 "$dist"/
}

package amd64-32 -DPD_FLOATSIZE=32
package amd64-64 -DPD_FLOATSIZE=64
# ARM with Debian's cross compilers: Linux-arm64-32/-64 and Linux-armv7-32/-64.
for target in aarch64-linux-gnu:arm64 arm-linux-gnueabihf:armv7; do
    for floatsize in 32 64; do
        package "${target#*:}-$floatsize" -DPD_FLOATSIZE=$floatsize \
            -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/${target%%:*}.cmake"
    done
done
# Windows amd64, cross-built with MinGW-w64 (Debian's g++-mingw-w64-x86-64-posix).
win=-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
package windows-amd64-32 $win -DPD_FLOATSIZE=32
package windows-amd64-64 $win -DPD_FLOATSIZE=64
cmake --build build-deken-amd64-32 --target deken-sources
cp build-deken-amd64-32/deken/*"(Sources)".dek* "$dist"/
ls -l "$dist"
